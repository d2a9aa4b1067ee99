// Node content checks: each node type's content record, checked after the common
// node checks, handing back produced key names, placeholder texts, score levels
// and the position of each quiz question's correct option.

import {
  FEEDBACK_FROM_RE,
  FORM_FIELD_TYPES,
  isObject,
  NAME_RE,
  OPTION_FIELD_TYPES,
  RESERVED_JUDGE_KEYS,
  RESERVED_JUDGE_SUFFIXES,
  RESERVED_QUIZ_KEYS,
  TEXT_FIELD_TYPES,
  type NodeType,
} from '../course/model';
import { render, renderNames } from './notation';
import {
  contentShort,
  dynamicStatic,
  formAssignment,
  fromJudging,
  pointsOrder,
  promptTexts,
  spread,
  stateNoStorage,
} from './quality';
import { checkLocalized, has, isBlank, isWhole, objectFields, type Registered, type Run } from './run';

const isName = (v: unknown): v is string => typeof v === 'string' && NAME_RE.test(v);

/** The content fields of each type: required, then optional. */
export const CONTENT_FIELDS: Readonly<Record<NodeType, readonly [readonly string[], readonly string[]]>> = {
  'static-md': [['item'], []],
  'static-html': [['item'], []],
  'dynamic-md': [['prompt'], ['from']],
  'dynamic-html': [['prompt'], ['from']],
  quiz: [['items'], []],
  form: [['items'], ['instructions']],
  bool: [['question'], ['yes-label', 'no-label', 'default']],
  choice: [['state', 'items'], []],
  score: [['state', 'items'], []],
  noul: [['state', 'items'], []],
};

/** Checks the content of a registered-to-be node; fills `reg` with what the later checks need. */
export function checkContent(run: Run, reg: Registered, content: Record<string, unknown>): void {
  switch (reg.type) {
    case 'static-md':
    case 'static-html':
      return teaching(run, reg, content);
    case 'dynamic-md':
    case 'dynamic-html':
      return dynamic(run, reg, content);
    case 'quiz':
      return quiz(run, reg, content);
    case 'form':
      return form(run, reg, content);
    case 'bool':
      return bool(run, reg, content);
    default:
      return judgement(run, reg, content);
  }
}

function teaching(run: Run, reg: Registered, content: Record<string, unknown>): void {
  checkLocalized(run, content.item, `node ${reg.id}.content.item`, 'content', run.languages, run.languages);
  contentShort(run, reg.id, content.item);
}

function dynamic(run: Run, reg: Registered, content: Record<string, unknown>): void {
  const C = `node ${reg.id}.content`;
  checkLocalized(run, content.prompt, `${C}.prompt`, 'prompt', [], []);
  reg.placeholderTexts.push(...promptTexts(content.prompt));
  let from: string | undefined;
  if (has(content, 'from') && content.from !== null) {
    if (typeof content.from === 'string' && FEEDBACK_FROM_RE.test(content.from)) from = content.from;
    else run.out.error(`${C}.from`, 'from-id', { value: render(content.from) });
  }
  if (from !== undefined) fromJudging(run, reg.id, from, content.prompt);
  else dynamicStatic(run, reg.id, content.prompt);
  reg.produced.push('text');
}

function quiz(run: Run, reg: Registered, content: Record<string, unknown>): void {
  const C = `node ${reg.id}.content`;
  reg.produced.push('score', 'total', 'percent');
  const items = content.items;
  if (!Array.isArray(items) || items.length === 0) {
    run.out.error(`${C}.items`, 'quiz-empty');
    return;
  }
  const keys = new Set<string>();
  items.forEach((q, j) => {
    const Q = `${C}.items[${j}]`;
    if (!objectFields(run, q, Q, ['question', 'options'], ['key', 'feedback'])) return;
    if (has(q, 'key') && q.key !== null) {
      const key = q.key;
      if (!isName(key)) run.out.error(Q, 'key-name', { value: render(key) });
      else if (RESERVED_QUIZ_KEYS.has(key)) run.out.error(Q, 'quiz-key-reserved', { key });
      else if (keys.has(key)) run.out.error(Q, 'quiz-key-twice', { key });
      else {
        keys.add(key);
        reg.produced.push(key);
      }
    }
    checkLocalized(run, q.question, `${Q}.question`, 'question', run.languages, run.languages);
    if (has(q, 'feedback')) checkLocalized(run, q.feedback, `${Q}.feedback`, 'feedback', run.languages, run.languages);
    const options = q.options;
    if (!Array.isArray(options) || options.length < 2) {
      run.out.error(`${Q}.options`, 'question-options');
      return;
    }
    const values = new Set<string>();
    let correct = 0;
    let first = -1;
    options.forEach((o, m) => {
      const O = `${Q}.options[${m}]`;
      if (!objectFields(run, o, O, ['value', 'label', 'correct'])) return;
      if (!isName(o.value)) run.out.error(O, 'value-name', { value: render(o.value) });
      else if (values.has(o.value)) run.out.error(O, 'question-value-twice', { value: o.value });
      else values.add(o.value);
      checkLocalized(run, o.label, `${O}.label`, 'option label', run.languages, run.languages);
      if (o.correct === true) {
        correct++;
        if (first < 0) first = m;
      } else if (typeof o.correct !== 'boolean') {
        run.out.error(O, 'correct-bool');
      }
    });
    if (correct === 1) reg.correctSlots.push(first);
    else run.out.error(`${Q}.options`, 'one-correct', { count: correct });
  });
  spread(run, reg.correctSlots, C, 'this quiz');
}

const FIELD_TYPES_RENDERED = renderNames(FORM_FIELD_TYPES);

function form(run: Run, reg: Registered, content: Record<string, unknown>): void {
  const C = `node ${reg.id}.content`;
  if (has(content, 'instructions')) {
    checkLocalized(run, content.instructions, `${C}.instructions`, 'instructions', run.languages, run.languages);
  }
  const items = content.items;
  if (!Array.isArray(items) || items.length === 0) {
    run.out.error(`${C}.items`, 'form-empty');
    return;
  }
  formAssignment(run, reg.id, content, items);
  const keys = new Set<string>();
  items.forEach((f, j) => {
    const F = `${C}.items[${j}]`;
    if (!objectFields(run, f, F, ['key', 'type', 'label'], ['required', 'options', 'min-words', 'max-words'])) return;
    if (!isName(f.key)) run.out.error(F, 'key-name', { value: render(f.key) });
    else if (keys.has(f.key)) run.out.error(F, 'form-key-twice', { key: f.key });
    else {
      keys.add(f.key);
      reg.produced.push(f.key);
    }
    const type =
      typeof f.type === 'string' && (FORM_FIELD_TYPES as readonly string[]).includes(f.type) ? f.type : undefined;
    if (type === undefined) run.out.error(F, 'field-type', { value: render(f.type), allowed: FIELD_TYPES_RENDERED });
    checkLocalized(run, f.label, `${F}.label`, 'field label', run.languages, run.languages);
    if (has(f, 'required') && typeof f.required !== 'boolean') run.out.error(F, 'required-bool');
    const bounds: Record<string, number> = {};
    for (const bound of ['min-words', 'max-words']) {
      if (!has(f, bound)) continue;
      const v = f[bound];
      if (type !== undefined && !TEXT_FIELD_TYPES.has(type)) run.out.error(F, 'words-not-counted', { type, bound });
      else if (!isWhole(v) || v < 1) run.out.error(F, 'words-whole', { bound, value: render(v) });
      else bounds[bound] = v;
    }
    const min = bounds['min-words'];
    const max = bounds['max-words'];
    if (min !== undefined && max !== undefined && max < min) run.out.error(F, 'words-crossed', { max, min });
    if (type !== undefined && OPTION_FIELD_TYPES.has(type)) {
      const options = f.options;
      if (!Array.isArray(options) || options.length < 2) {
        run.out.error(`${F}.options`, 'field-options', { type });
        return;
      }
      const values = new Set<string>();
      options.forEach((o, m) => {
        const O = `${F}.options[${m}]`;
        if (!objectFields(run, o, O, ['value', 'label'])) return;
        if (!isName(o.value)) run.out.error(O, 'value-invalid', { value: render(o.value) });
        else if (values.has(o.value)) run.out.error(O, 'field-value-twice', { value: o.value });
        else values.add(o.value);
        checkLocalized(run, o.label, `${O}.label`, 'option label', run.languages, run.languages);
      });
    } else if (type !== undefined && has(f, 'options') && f.options !== null) {
      run.out.error(`${F}.options`, 'field-no-options', { type });
    }
  });
}

function bool(run: Run, reg: Registered, content: Record<string, unknown>): void {
  const C = `node ${reg.id}.content`;
  checkLocalized(run, content.question, `${C}.question`, 'question', run.languages, run.languages);
  for (const field of ['yes-label', 'no-label']) {
    if (has(content, field)) checkLocalized(run, content[field], `${C}.${field}`, field, run.languages, run.languages);
  }
  if (has(content, 'default') && typeof content.default !== 'boolean') run.out.error(`${C}.default`, 'true-false');
  reg.produced.push('answer');
}

function judgement(run: Run, reg: Registered, content: Record<string, unknown>): void {
  const N = `node ${reg.id}`;
  const C = `${N}.content`;
  const state = content.state;
  if (!isObject(state) || Object.keys(state).length === 0) {
    run.out.error(`${C}.state`, 'state-object');
  } else {
    const texts: string[] = [];
    for (const [name, value] of Object.entries(state)) {
      const S = `${C}.state.${name}`;
      if (!NAME_RE.test(name)) run.out.error(S, 'state-field-name');
      if (typeof value === 'string') texts.push(value);
      else if (Array.isArray(value)) {
        value.forEach((e, i) => {
          if (typeof e === 'string') texts.push(e);
          else run.out.error(`${S}[${i}]`, 'text');
        });
      } else run.out.error(S, 'text-or-list');
    }
    reg.placeholderTexts.push(...texts);
    stateNoStorage(run, reg.id, texts);
  }
  const items = content.items;
  if (!Array.isArray(items) || items.length === 0) {
    run.out.error(`${C}.items`, 'judge-empty');
    return;
  }
  const required = reg.type === 'noul' ? ['key', 'instructions'] : ['key', 'instructions', 'criteria'];
  const optional = reg.type === 'noul' ? ['criteria'] : reg.type === 'score' ? ['points'] : [];
  const keys = new Set<string>();
  let hasPoints = false;
  items.forEach((q, j) => {
    const Q = `${C}.items[${j}]`;
    if (!objectFields(run, q, Q, required, optional)) return;
    const key = q.key;
    if (!isName(key)) return run.out.error(`${Q}.key`, 'judge-key');
    const suffix = RESERVED_JUDGE_SUFFIXES.find((s) => key.endsWith(s));
    if (suffix !== undefined) return run.out.error(`${Q}.key`, 'judge-key-suffix', { suffix });
    if (RESERVED_JUDGE_KEYS.has(key)) return run.out.error(`${Q}.key`, 'judge-key-reserved', { key });
    if (keys.has(key)) return run.out.error(`${Q}.key`, 'judge-key-twice', { key });
    keys.add(key);
    if (typeof q.instructions !== 'string' || isBlank(q.instructions)) {
      run.out.error(`${Q}.instructions`, 'judge-instructions');
    } else reg.placeholderTexts.push(q.instructions);
    criteria(run, reg.type, Q, q.criteria, has(q, 'criteria'));
    reg.produced.push(key);
    if (reg.type !== 'noul') reg.produced.push(`${key}-confidence`);
    if (reg.type === 'score') {
      if (Array.isArray(q.criteria)) reg.scoreLevels.set(key, q.criteria.length);
      if (has(q, 'points')) {
        points(run, Q, q.points, q.criteria);
        reg.produced.push(`${key}-points`);
        hasPoints = true;
      }
    }
  });
  if (hasPoints) reg.produced.push('total', 'percent');
}

function criteria(run: Run, type: NodeType, Q: string, value: unknown, present: boolean): void {
  const W = `${Q}.criteria`;
  if (type === 'choice') {
    if (!isObject(value)) return run.out.error(W, 'choice-criteria');
    const names = Object.keys(value);
    if (names.length < 2) run.out.error(W, 'choice-few');
    else if (names.length > 255) run.out.error(W, 'choice-many', { count: names.length });
    for (const name of names) {
      if (!NAME_RE.test(name)) run.out.error(W, 'choice-option-name', { name });
      const v = value[name];
      if (v !== null && typeof v !== 'string') run.out.error(`${W}.${name}`, 'choice-option-text');
    }
  } else if (type === 'score') {
    if (!Array.isArray(value)) return run.out.error(W, 'score-criteria');
    if (value.length < 2 || value.length > 10) run.out.error(W, 'score-levels', { count: value.length });
    value.forEach((level, i) => {
      if (typeof level !== 'string' || isBlank(level)) run.out.error(`${W}[${i}]`, 'score-level-text');
    });
  } else {
    if (!present || value === null) return;
    if (!isObject(value)) return run.out.error(W, 'noul-criteria');
    for (const [name, v] of Object.entries(value)) {
      if (name !== 'true' && name !== 'false') run.out.error(W, 'noul-criteria-field', { name });
      else if (typeof v !== 'string' || isBlank(v)) run.out.error(`${W}.${name}`, 'non-empty-text');
    }
  }
}

function points(run: Run, Q: string, value: unknown, levels: unknown): void {
  if (!Array.isArray(value)) return run.out.error(`${Q}.points`, 'points-list');
  for (let i = 0; i < value.length; i++) {
    const p = value[i];
    if (typeof p !== 'number') return run.out.error(`${Q}.points[${i}]`, 'number', { value: render(p) });
    if (p < 0) return run.out.error(`${Q}.points[${i}]`, 'non-negative', { value: render(p) });
  }
  if (Array.isArray(levels) && levels.length !== value.length) {
    return run.out.error(`${Q}.points`, 'points-count', { points: value.length, levels: levels.length });
  }
  pointsOrder(run, Q, value as number[]);
}
