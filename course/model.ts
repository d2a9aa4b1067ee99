// The course format: the course model, its text form, the progress record with its
// conditions, placeholders and judgement keys, and the editing operations on a course.
// Here: the course types, node type tables and groups, languages, localized texts, display title.

// ---------------------------------------------------------------------------
// JSON values and tolerant readers. A course is whatever JSON was read; every
// reader here accepts missing fields, wrong types and unknown fields.

export type JsonPrimitive = null | boolean | number | string;
export type Json = JsonPrimitive | Json[] | { [key: string]: Json };
export type JsonObject = { [key: string]: Json };

/** A plain (non-list) object. */
export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A text, or undefined. */
export function asString(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

/** A list, or the empty list. */
export function asArray(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

/** A member of an object, undefined when the holder is not an object. */
export function member(holder: unknown, name: string): unknown {
  return isObject(holder) && Object.prototype.hasOwnProperty.call(holder, name) ? holder[name] : undefined;
}

// ---------------------------------------------------------------------------
// Patterns of the format.

export const LANG_CODE_RE = /^[a-z]{2}(-[A-Z]{2})?$/;
export const NODE_ID_RE = /^(sm|sh|dm|dh|q|f|b|c|s|n)[0-9]+$/;
export const START_ID_RE = /^(sm|sh|dm|dh|q|f|b)[0-9]+$/;
export const FEEDBACK_FROM_RE = /^(c|s|n)[0-9]+$/;
/** Names that authors choose: question keys, field keys, option values, state fields. */
export const NAME_RE = /^[a-z][a-z0-9-]*$/;
/** Keys of the progress record that conditions and placeholders may address. */
export const PROGRESS_KEY_RE = /^(dm|dh|q|f|b|c|s|n)[0-9]+\.[a-z][a-z0-9-]*$/;
export const VERSION_RE = /^[0-9]+\.[0-9]+\.[0-9]+$/;
export const DATE_RE = /^[0-9]{4}-[0-9]{2}-[0-9]{2}$/;

// ---------------------------------------------------------------------------
// Node types.

export const NODE_TYPES = [
  'static-md',
  'static-html',
  'dynamic-md',
  'dynamic-html',
  'quiz',
  'form',
  'bool',
  'choice',
  'score',
  'noul',
] as const;

export type NodeType = (typeof NODE_TYPES)[number];

export const TYPE_PREFIX: Readonly<Record<NodeType, string>> = {
  'static-md': 'sm',
  'static-html': 'sh',
  'dynamic-md': 'dm',
  'dynamic-html': 'dh',
  quiz: 'q',
  form: 'f',
  bool: 'b',
  choice: 'c',
  score: 's',
  noul: 'n',
};

/** Name of each type's content record in the course schema. */
export const CONTENT_RECORD: Readonly<Record<NodeType, string>> = {
  'static-md': 'staticMdContent',
  'static-html': 'staticHtmlContent',
  'dynamic-md': 'dynamicMdContent',
  'dynamic-html': 'dynamicHtmlContent',
  quiz: 'quizContent',
  form: 'formContent',
  bool: 'boolContent',
  choice: 'choiceContent',
  score: 'scoreContent',
  noul: 'noulContent',
};

/** English labels of the types (the interface catalogue holds the translations under `type.<type>`). */
export const TYPE_LABEL_EN: Readonly<Record<NodeType, string>> = {
  'static-md': 'Text',
  'static-html': 'HTML',
  'dynamic-md': 'AI text',
  'dynamic-html': 'AI HTML',
  quiz: 'Quiz',
  form: 'Form',
  bool: 'Yes/no',
  choice: 'Choice (AI)',
  score: 'Score (AI)',
  noul: 'Probability (AI)',
};

/** The help texts of the type picker, also the schema's `x-enumDescriptions` of `nodeType`. */
export const NODE_TYPE_DESCRIPTIONS: Readonly<Record<NodeType, string>> = {
  'static-md': 'Markdown content written in advance and shown to the student as written.',
  'static-html': 'Web content built in advance and shown to the student as built.',
  'dynamic-md':
    "A prompt the AI runs during the course; the markdown it returns is shown to the student. With 'from' it is the node that writes the feedback of a judgement.",
  'dynamic-html':
    "A prompt the AI runs during the course; the web content it returns is shown to the student. With 'from' it is the node that writes the feedback of a judgement.",
  quiz: 'A set of objective questions the student answers.',
  form: "A form the student fills in. With 'instructions' and a 'text-area' field it is also how a writing task is set, to be judged by a score node.",
  bool: 'A yes/no question the student answers; the answer is stored and is typically used to branch the course into a longer or a shorter path.',
  choice:
    'A question the AI answers by picking one of the options the author listed, and never anything outside that list. The answer is stored and read by the edges leaving the node, which is how the course sends the student down one track rather than another.',
  score:
    'A question the AI answers by placing the student on a scale of levels the author wrote, from the lowest to the highest. The level reached is stored and read by the edges leaving the node.',
  noul: 'A yes/no question the AI answers with the probability that the answer is yes, from 0 to 1. The probability is stored and read by the edges leaving the node, which compare it against a threshold the author chooses.',
};

export const TEACHING_TYPES: ReadonlySet<NodeType> = new Set<NodeType>(['static-md', 'static-html']);
export const DYNAMIC_TYPES: ReadonlySet<NodeType> = new Set<NodeType>(['dynamic-md', 'dynamic-html']);
export const ACTIVITY_TYPES: ReadonlySet<NodeType> = new Set<NodeType>(['quiz', 'form', 'bool']);
export const JUDGEMENT_TYPES: ReadonlySet<NodeType> = new Set<NodeType>(['choice', 'score', 'noul']);

export type NodeGroup = 'teaching' | 'dynamic' | 'activity' | 'judgement';

export function isNodeType(value: unknown): value is NodeType {
  return typeof value === 'string' && (NODE_TYPES as readonly string[]).includes(value);
}

/** The group of a type; undefined for anything that is not one of the ten types. */
export function nodeGroup(type: unknown): NodeGroup | undefined {
  if (!isNodeType(type)) return undefined;
  if (TEACHING_TYPES.has(type)) return 'teaching';
  if (DYNAMIC_TYPES.has(type)) return 'dynamic';
  if (ACTIVITY_TYPES.has(type)) return 'activity';
  return 'judgement';
}

export const isTeachingType = (type: unknown): boolean => isNodeType(type) && TEACHING_TYPES.has(type);
export const isDynamicType = (type: unknown): boolean => isNodeType(type) && DYNAMIC_TYPES.has(type);
export const isActivityType = (type: unknown): boolean => isNodeType(type) && ACTIVITY_TYPES.has(type);
export const isJudgementType = (type: unknown): boolean => isNodeType(type) && JUDGEMENT_TYPES.has(type);

const PREFIX_TYPE = new Map<string, NodeType>(NODE_TYPES.map((t) => [TYPE_PREFIX[t], t]));

/** The type whose prefix an id carries (`q12` → quiz), or undefined when the id is not a node id. */
export function typeOfId(id: unknown): NodeType | undefined {
  if (typeof id !== 'string') return undefined;
  const m = /^([a-z]+)[0-9]+$/.exec(id);
  return m ? PREFIX_TYPE.get(m[1]) : undefined;
}

/** Whether an id is the prefix of the given type followed by digits. */
export function idMatchesType(id: unknown, type: NodeType): boolean {
  return typeof id === 'string' && new RegExp(`^${TYPE_PREFIX[type]}[0-9]+$`).test(id);
}

// ---------------------------------------------------------------------------
// Form fields and operators.

export const FORM_FIELD_TYPES = ['text-line', 'text-area', 'radio', 'check', 'select'] as const;
export type FormFieldType = (typeof FORM_FIELD_TYPES)[number];
export const OPTION_FIELD_TYPES: ReadonlySet<string> = new Set(['radio', 'check', 'select']);
export const TEXT_FIELD_TYPES: ReadonlySet<string> = new Set(['text-line', 'text-area']);

export const FORM_FIELD_TYPE_DESCRIPTIONS: Readonly<Record<FormFieldType, string>> = {
  'text-line': 'A single line of free text.',
  'text-area': 'A multi-line block of free text.',
  radio: 'A list of options, of which the student picks one.',
  check: 'A list of options, of which the student may pick several.',
  select: 'A drop-down list, of which the student picks one.',
};

export const OPERATORS = ['eq', 'ne', 'gt', 'gte', 'lt', 'lte', 'contains', 'not-contains'] as const;
export type Operator = (typeof OPERATORS)[number];

export function isOperator(value: unknown): value is Operator {
  return typeof value === 'string' && (OPERATORS as readonly string[]).includes(value);
}

export const OPERATOR_DESCRIPTIONS: Readonly<Record<Operator, string>> = {
  eq: "The stored value is equal to 'value'. For the answer of a bool node, compare it to true or false; for the answer of a choice node, to the name of one of the options that question lists.",
  ne: "The stored value is different from 'value'.",
  gt: "The stored value is greater than 'value'. For numbers.",
  gte: "The stored value is greater than or equal to 'value'. For numbers.",
  lt: "The stored value is less than 'value'. For numbers.",
  lte: "The stored value is less than or equal to 'value'. For numbers.",
  contains: "The stored value contains 'value'. For texts and for lists of answers, such as a 'check' field.",
  'not-contains': "The stored value does not contain 'value'. For texts and for lists of answers, such as a 'check' field.",
};

/** Keys a quiz question may not take (the node's own keys). */
export const RESERVED_QUIZ_KEYS: ReadonlySet<string> = new Set(['score', 'total', 'percent']);
/** Keys a judgement question may not take. */
export const RESERVED_JUDGE_KEYS: ReadonlySet<string> = new Set(['total', 'percent']);
/** Suffixes a judgement key may not end in. */
export const RESERVED_JUDGE_SUFFIXES: readonly string[] = ['-confidence', '-points'];

// ---------------------------------------------------------------------------
// Record types of a well-formed course. Readers must not trust them: a course
// that was read may hold anything (see the tolerant readers above).

export interface LocalizedText {
  lang: string;
  text: string;
}
export type LocalizedTextList = LocalizedText[];

export interface Section {
  number: number;
  title: LocalizedTextList;
}

export interface CourseInfo {
  'course-id': string;
  'source-language': string;
  'other-languages': string[];
  title: LocalizedTextList;
  description?: LocalizedTextList;
  author: string;
  version: string;
  date: string;
  start: string;
  sections?: Section[];
  'system-prompt'?: string;
}

export interface NodePosition {
  x: number;
  y: number;
}

export interface StaticContent {
  item: LocalizedTextList;
}

export interface DynamicContent {
  prompt: LocalizedTextList;
  from?: string;
}

export interface QuizOption {
  value: string;
  label: LocalizedTextList;
  correct: boolean;
}

export interface QuizQuestion {
  key?: string;
  question: LocalizedTextList;
  options: QuizOption[];
  feedback?: LocalizedTextList;
}

export interface QuizContent {
  items: QuizQuestion[];
}

export interface FormOption {
  value: string;
  label: LocalizedTextList;
}

export interface FormField {
  key: string;
  type: FormFieldType;
  label: LocalizedTextList;
  required?: boolean;
  options?: FormOption[];
  'min-words'?: number;
  'max-words'?: number;
}

export interface FormContent {
  instructions?: LocalizedTextList;
  items: FormField[];
}

export interface BoolContent {
  question: LocalizedTextList;
  'yes-label'?: LocalizedTextList;
  'no-label'?: LocalizedTextList;
  default?: boolean;
}

/** What the AI is given to judge: named pieces of text, or lists of texts. */
export type JudgeState = Record<string, string | string[]>;

export interface ChoiceQuestion {
  key: string;
  instructions: string;
  criteria: Record<string, string | null>;
}

export interface ScoreQuestion {
  key: string;
  instructions: string;
  criteria: string[];
  points?: number[];
}

export interface NoulQuestion {
  key: string;
  instructions: string;
  criteria?: { true?: string; false?: string };
}

export interface ChoiceContent {
  state: JudgeState;
  items: ChoiceQuestion[];
}
export interface ScoreContent {
  state: JudgeState;
  items: ScoreQuestion[];
}
export interface NoulContent {
  state: JudgeState;
  items: NoulQuestion[];
}

export interface ContentByType {
  'static-md': StaticContent;
  'static-html': StaticContent;
  'dynamic-md': DynamicContent;
  'dynamic-html': DynamicContent;
  quiz: QuizContent;
  form: FormContent;
  bool: BoolContent;
  choice: ChoiceContent;
  score: ScoreContent;
  noul: NoulContent;
}

export type NodeOf<T extends NodeType> = {
  id: string;
  type: T;
  section?: number;
  position?: NodePosition;
  title: LocalizedTextList;
  content: ContentByType[T];
};

export type CourseNode = { [T in NodeType]: NodeOf<T> }[NodeType];

export type Comparison = {
  key: string;
  operator: Operator;
  value: string | number | boolean;
};
export type AndCondition = { and: EdgeCondition[] };
export type OrCondition = { or: EdgeCondition[] };
export type EdgeCondition = Comparison | AndCondition | OrCondition;

export interface Edge {
  from: string;
  to: string;
  when?: EdgeCondition;
}

export interface Course {
  $schema?: string;
  info: CourseInfo;
  nodes: CourseNode[];
  edges: Edge[];
}

// ---------------------------------------------------------------------------
// Tolerant accessors over a course that was read.

/** The node list, empty when `nodes` is not a list. Entries may be anything. */
export function courseNodes(course: unknown): unknown[] {
  return asArray(member(course, 'nodes'));
}

/** The edge list, empty when `edges` is not a list. Entries may be anything. */
export function courseEdges(course: unknown): unknown[] {
  return asArray(member(course, 'edges'));
}

/** The id of a node, when it is a text. */
export function nodeId(node: unknown): string | undefined {
  return asString(member(node, 'id'));
}

/** The type of a node, when it is one of the ten. */
export function nodeType(node: unknown): NodeType | undefined {
  const t = member(node, 'type');
  return isNodeType(t) ? t : undefined;
}

/** The section of a node: its `section` when it is a whole number ≥ 1, else 1. */
export function nodeSection(node: unknown): number {
  const s = member(node, 'section');
  return typeof s === 'number' && Number.isInteger(s) && s >= 1 ? s : 1;
}

/** The first node with the given id. */
export function findNode(course: unknown, id: string): Record<string, unknown> | undefined {
  for (const n of courseNodes(course)) if (isObject(n) && n.id === id) return n;
  return undefined;
}

/** The text ids of the course's nodes, in node order. */
export function nodeIds(course: unknown): string[] {
  const ids: string[] = [];
  for (const n of courseNodes(course)) {
    const id = nodeId(n);
    if (id !== undefined) ids.push(id);
  }
  return ids;
}

/** Whether an edge condition is absent (no `when`, or null): the edge is a fallback. */
export function isUnconditional(edge: unknown): boolean {
  const when = member(edge, 'when');
  return when === undefined || when === null;
}

// ---------------------------------------------------------------------------
// Languages and localized texts.

/** The source language followed by each other language that differs from it; empty values dropped. */
export function courseLanguages(course: unknown): string[] {
  const info = member(course, 'info');
  if (!isObject(info)) return [];
  const out: string[] = [];
  const source = asString(info['source-language']);
  if (source) out.push(source);
  for (const lang of asArray(info['other-languages'])) {
    if (typeof lang === 'string' && lang !== '' && lang !== source) out.push(lang);
  }
  return out;
}

/** The source language of a course, or the empty text. */
export function sourceLanguage(course: unknown): string {
  return asString(member(member(course, 'info'), 'source-language')) ?? '';
}

/** The base of a language code: the part before `-`. */
export function baseLanguage(code: string): string {
  const dash = code.indexOf('-');
  return dash < 0 ? code : code.slice(0, dash);
}

/**
 * The entry of a localized text list for a language: the exact code, else the
 * first entry of the same base language, else the first entry.
 */
export function pickEntry(list: unknown, lang: string): Record<string, unknown> | undefined {
  if (!Array.isArray(list) || list.length === 0) return undefined;
  let exact: unknown;
  for (const e of list) {
    if (member(e, 'lang') === lang) {
      exact = e;
      break;
    }
  }
  if (exact === undefined) {
    const base = baseLanguage(lang);
    for (const e of list) {
      const l = member(e, 'lang');
      if (typeof l === 'string' && baseLanguage(l) === base) {
        exact = e;
        break;
      }
    }
  }
  const chosen = exact ?? list[0];
  return isObject(chosen) ? chosen : undefined;
}

/** The text of a localized text list (or a plain string) for a language. */
export function pickText(list: unknown, lang: string): string {
  if (typeof list === 'string') return list;
  const entry = pickEntry(list, lang);
  return entry ? (asString(entry.text) ?? '') : '';
}

/**
 * A new list in which the entry of `lang` holds `text`. A missing entry is appended;
 * then, when course languages are given, the list is ordered by position in them
 * (languages outside last, stable otherwise). Existing entries never cause reordering.
 */
export function setText(
  list: unknown,
  lang: string,
  text: string,
  courseLangs?: readonly string[],
): LocalizedTextList {
  const entries = Array.isArray(list) ? list.slice() : [];
  const at = entries.findIndex((e) => member(e, 'lang') === lang);
  if (at >= 0) {
    const e = entries[at];
    entries[at] = isObject(e) ? { ...e, text } : { lang, text };
    return entries as LocalizedTextList;
  }
  entries.push({ lang, text });
  if (!courseLangs) return entries as LocalizedTextList;
  const rank = (e: unknown): number => {
    const l = member(e, 'lang');
    const i = typeof l === 'string' ? courseLangs.indexOf(l) : -1;
    return i < 0 ? courseLangs.length : i;
  };
  return entries
    .map((e, i) => ({ e, i, r: rank(e) }))
    .sort((a, b) => a.r - b.r || a.i - b.i)
    .map((x) => x.e) as LocalizedTextList;
}

/**
 * The course's display title: the `info.title` entry in the source language (even
 * if empty), else the first entry with a non-empty text, else the caller's fallback.
 */
export function courseDisplayTitle(course: unknown, fallback: string): string {
  const info = member(course, 'info');
  const title = member(info, 'title');
  if (typeof title === 'string') return title !== '' ? title : fallback;
  if (!Array.isArray(title)) return fallback;
  const source = asString(member(info, 'source-language'));
  for (const e of title) {
    if (source !== undefined && member(e, 'lang') === source) return asString(member(e, 'text')) ?? '';
  }
  for (const e of title) {
    const t = member(e, 'text');
    if (typeof t === 'string' && t !== '') return t;
  }
  return fallback;
}
