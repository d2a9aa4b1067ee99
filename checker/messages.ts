// The English message templates of the checker: one per rule id of the rules pass
// (`rule.<id>`) and one per schema-pass code (`ajv.<name>`). Placeholders are {name}.

export const RULE_MESSAGES = {
  // records and localized lists
  'not-object': 'expected an object, found {type}',
  'missing-field': "missing required field '{key}'",
  'unknown-field': "unknown field '{key}' (the format allows no extra fields)",
  'localized-list': '{label} must be a non-empty list of {lang, text} objects',
  'localized-entry': "each entry must be an object with 'lang' and 'text'",
  'unknown-fields': 'unknown field(s) {fields}',
  'lang-code-example': "invalid language code {value} (expected e.g. 'pt', 'en', 'pt-BR')",
  'lang-twice': "language '{lang}' appears twice",
  'lang-undeclared': "language '{lang}' is not declared in info",
  'text-string': "'text' must be a string",
  'text-empty': 'empty {label}',
  'source-missing': "missing the source language '{lang}'",
  // info and the root
  'lang-code': 'invalid language code {value}',
  'other-languages-list': 'must be a list (use [] when there are no translations)',
  'lang-is-source': "'{lang}' is the source language and must not be repeated here",
  'lang-repeated': "'{lang}' appears twice",
  uuid: 'must be a UUID, found {value}',
  'non-empty-string': 'must be a non-empty string',
  version: 'must be MAJOR.MINOR.PATCH, found {value}',
  'date-format': 'must be YYYY-MM-DD, found {value}',
  'date-real': 'must be a real date, found {value}',
  'start-id': 'invalid node id {value}',
  list: 'must be a list',
  'section-number': "'number' must be an integer >= 1, found {value}",
  'section-twice': 'section number {number} is declared twice',
  'schema-string': 'must be a string (the address of the schema)',
  'non-empty-list': 'must be a non-empty list',
  // nodes
  'node-object': 'each node must be an object',
  'node-type': 'invalid type {value} (one of {allowed})',
  'node-id': 'invalid id {value}',
  'node-id-twice': 'two nodes use this id',
  'node-prefix': "id does not match type '{type}' (expected prefix '{prefix}')",
  'node-section': "'section' must be an integer >= 1, found {value}",
  'section-undeclared': 'section {number} is not declared in info.sections',
  'node-position': "'{axis}' must be a number, found {value}",
  // edges and conditions
  'edge-from': "'from' points to {value}, which is not a node",
  'edge-to': "'to' points to {value}, which is not a node",
  'condition-deep': 'condition nested too deeply',
  'when-object': "'when' must be an object",
  'group-only': "an '{joiner}' condition must contain only '{joiner}', found {fields}",
  'group-list': 'must be a list of at least two conditions',
  'condition-unknown': 'unknown field(s) {fields} in condition',
  'condition-missing': "condition is missing '{field}'",
  'condition-key': "invalid key {value} (expected '<node-id>.<name>', e.g. 'q1.percent')",
  'condition-operator': 'invalid operator {value} (one of {allowed})',
  'condition-value': "'value' must be a string, number or boolean",
  // node contents
  'from-id': 'must be the id of a choice, score or noul node, found {value}',
  'quiz-empty': 'a quiz needs at least one question',
  'key-name': "invalid 'key' {value} (lowercase letters, digits and hyphens)",
  'quiz-key-reserved': "'key' cannot be '{key}' — the quiz already produces it",
  'quiz-key-twice': "key '{key}' is used twice in this quiz",
  'question-options': 'a question needs at least two options',
  'value-name': "invalid 'value' {value} (lowercase letters, digits and hyphens)",
  'question-value-twice': "option value '{value}' is used twice in this question",
  'correct-bool': "'correct' must be true or false",
  'one-correct': 'exactly one option must be correct, found {count}',
  'form-empty': 'a form needs at least one field',
  'form-key-twice': "field key '{key}' is used twice in this form",
  'field-type': 'invalid field type {value} (one of {allowed})',
  'required-bool': "'required' must be true or false",
  'words-not-counted': "a '{type}' field counts no words, so it takes no '{bound}'",
  'words-whole': "'{bound}' must be a whole number >= 1, found {value}",
  'words-crossed': "'max-words' ({max}) is below 'min-words' ({min}): no answer can satisfy both",
  'field-options': "a '{type}' field needs at least two options",
  'value-invalid': "invalid 'value' {value}",
  'field-value-twice': "option value '{value}' is used twice in this field",
  'field-no-options': "a '{type}' field must not have options",
  'true-false': 'must be true or false',
  'state-object':
    'the state the AI judges must be an object of named fields, e.g. {"task": "...", "answer": "{{STORAGE: f1.text}}"}',
  'state-field-name': 'a field name is lowercase letters, digits and hyphens',
  text: 'must be a text',
  'text-or-list': 'must be a text, or a list of texts',
  'judge-empty': 'a judgement node needs at least one question',
  'judge-key': "must be a name like 'track': lowercase letters, digits and -",
  'judge-key-suffix': "cannot end in '{suffix}': the node produces that key on its own",
  'judge-key-reserved': "'{key}' is what a score node produces for the whole node; name the question after what it judges",
  'judge-key-twice': "'{key}' is used twice in the same node",
  'judge-instructions': 'the question the AI answers must be a non-empty string',
  'choice-criteria': 'must be a map of the name of each option to what it covers',
  'choice-few': 'a choice needs at least two options',
  'choice-many': 'a choice takes at most 255 options, got {count}',
  'choice-option-name': "the option '{name}' must be a name the edges can compare to: lowercase letters, digits and -",
  'choice-option-text': 'must be a text saying what the option covers, or null',
  'score-criteria': 'must be the levels of the scale, in order, from the low end to the high end',
  'score-levels': 'a scale has between 2 and 10 levels, got {count}',
  'score-level-text': 'each level must say what it means',
  'noul-criteria': "must say what 'true' and what 'false' cover",
  'noul-criteria-field': "'{name}' is not a field here: only 'true' and 'false' are",
  'non-empty-text': 'must be a non-empty text',
  'points-list': "must be a list of numbers, one per level of 'criteria'",
  number: 'must be a number, found {value}',
  'non-negative': 'must be 0 or more, found {value}',
  'points-count': '{points} point value(s) for {levels} level(s): there must be exactly one per level, in the same order',
  // graph and data flow
  'from-not-judge': "writes from '{from}', which is a {type} node and makes no judgement",
  'from-missing': "writes from '{from}', which is not a node",
  'judge-no-fallback':
    'every outgoing edge is conditional; a judgement the AI could not make leaves the student with nowhere to go — add an unconditional fallback edge last',
  'no-fallback':
    'every outgoing edge is conditional; a student matching none of them gets stuck — add an unconditional fallback edge last',
  fallbacks: '{count} unconditional edges; only the first can ever be taken',
  'fallback-not-last': 'the unconditional edge is not last: the following {count} edge(s) are unreachable',
  'fallback-to-feedback':
    'its unconditional edge leads to {target}, which writes from this very judgement -- that edge is the path taken when no judgement was made, so {target} would have nothing to write from; send the fallback elsewhere',
  unreachable: 'no path from the start node reaches: {nodes} (usually a missing edge into them)',
  'start-missing': "start node '{start}' does not exist",
  endings: 'several nodes end the course: {nodes} — branches should reunite unless every one of these is a real ending',
  'from-bypassed':
    'writes from the judgement of {judge}, but there is a path to it that never passes through {judge}: a student taking that path would reach a node with no judgement to write from',
  'key-unproduced': "condition reads '{key}', which no node produces",
  'key-not-upstream': "'{key}' is produced by {producer}, which is not on any path to {reader}; this condition can never hold",
  'storage-invalid': "{{STORAGE: {key}}} is not a valid key ('<node-id>.<name>')",
  'storage-unproduced': '{{STORAGE: {key}}} reads a key no node produces',
  'storage-not-upstream':
    '{{STORAGE: {key}}} is produced by {producer}, which the student may not have reached before {node}; the value will be empty',
  'data-unused': 'stores data no edge and no prompt ever reads — branch on it or use it in a prompt',
  // authoring quality
  'system-prompt-language': "does not mention the student's language; add 'Answer in the student's language.'",
  'content-short': 'content is very short ({count} words) for a teaching node',
  'dynamic-static':
    'dynamic node whose prompt reads no {{STORAGE: key}} — nothing personalises it, consider making it static',
  'from-judging':
    "writes from the judgement of {judge} but its prompt says '{word}': the level is already settled, and a feedback that judges again can contradict the number that routed the student -- tell it how to write, not what to decide",
  'form-assignment':
    "a single text-area and no 'instructions': a writing task needs its assignment -- what to write, how long, and what will be judged",
  'spread-all': 'the correct answer is option {letter} in every question of {scope} — shuffle the options',
  'spread-most': 'the correct answer is option {letter} in {hits} of {total} questions of {scope} — spread it out',
  'points-order':
    'the points do not rise with the levels ({points}): a higher level worth less than a lower one is almost always a typo',
  'state-no-storage':
    'the state reads no {{STORAGE: key}}, so the AI judges the same thing for every student and the node always takes the same edge',
  'state-reads-mark':
    "the state field '{name}' reads '{key}', a mark already given: the AI would anchor on it instead of judging for itself -- give the judgement the work and the task, not an earlier verdict",
  'key-levels':
    "'{key}' runs from 0 to {top}, over the levels of its own question, so comparing it against {value} never holds. For a grade out of 100 give the question 'points' and test {owner}.percent",
  translations: "{count} text(s) have no '{lang}' version ({sample})",
  'translations-more': "{count} text(s) have no '{lang}' version ({sample} and {more} more)",
} as const;

export type RuleId = keyof typeof RULE_MESSAGES;

/** The words that stand in the `label` and `scope` params, translated for display as `rule.word.*`. */
export const RULE_WORDS = [
  'content',
  'description',
  'feedback',
  'field label',
  'instructions',
  'no-label',
  'option label',
  'prompt',
  'question',
  'section title',
  'text',
  'the whole course',
  'this quiz',
  'title',
  'yes-label',
] as const;

export const AJV_MESSAGES = {
  required: "missing required field '{field}'",
  additional: "unknown field '{field}' (the format allows no extra fields)",
  start: 'the start cannot be a choice, score or noul node: at the start there is nothing to judge',
  pattern: 'does not match the pattern {pattern}',
  type: 'should be of type {type}',
  enum: 'should be one of: {values}',
  const: 'should be {value}',
  minItems: 'needs at least {limit} items',
  maxItems: 'takes at most {limit} items',
  minProperties: 'needs at least {limit} entries',
  maxProperties: 'takes at most {limit} entries',
  minLength: 'must not be empty',
  minimum: 'should be at least {limit}',
  format: 'is not a valid {format}',
  unique: 'has repeated items',
  oneCorrect: 'exactly one option must have correct: true',
  condition:
    'invalid condition: use a comparison {key, operator, value} or an and/or group with two or more conditions',
  not: 'value not allowed here (a reserved name, or a field that does not fit this type)',
  propertyName: 'invalid name: lowercase letters, digits and hyphens',
  other: "does not follow the schema's '{keyword}' rule",
} as const;

export type AjvName = keyof typeof AJV_MESSAGES;

/** The English template of a problem code (`rule.…` or `ajv.…`), if the checker has one. */
export function englishTemplate(code: string): string | undefined {
  if (code.startsWith('rule.')) {
    const id = code.slice(5);
    return Object.prototype.hasOwnProperty.call(RULE_MESSAGES, id) ? RULE_MESSAGES[id as RuleId] : undefined;
  }
  if (code.startsWith('ajv.')) {
    const id = code.slice(4);
    return Object.prototype.hasOwnProperty.call(AJV_MESSAGES, id) ? AJV_MESSAGES[id as AjvName] : undefined;
  }
  return undefined;
}
