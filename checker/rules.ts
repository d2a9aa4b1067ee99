// The rules pass: the structural checks of the course, its info, nodes, edges and
// conditions, then the graph, data-flow and quality steps, in their fixed order.

import {
  DYNAMIC_TYPES,
  isObject,
  LANG_CODE_RE,
  NODE_ID_RE,
  NODE_TYPES,
  OPERATORS,
  PROGRESS_KEY_RE,
  TYPE_PREFIX,
  VERSION_RE,
  DATE_RE,
  idMatchesType,
  isNodeType,
} from '../course/model';
import { checkContent, CONTENT_FIELDS } from './content';
import { flowChecks, fromReferences } from './graph';
import { render, renderNames } from './notation';
import type { Problem } from './problem';
import { spread, stateReadsMark, systemPromptLanguage, translations } from './quality';
import { checkLocalized, has, isBlank, isWhole, objectFields, Run, type Registered } from './run';

const UUID_RE = /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/;
const NODE_TYPES_RENDERED = renderNames(NODE_TYPES);
const OPERATORS_RENDERED = renderNames(OPERATORS);
const MAX_DEPTH = 8;

/** Runs the rules pass over any JSON value: its errors, then its warnings. */
export function rulesPass(course: unknown): Problem[] {
  const run = new Run();
  const root = isObject(course) ? course : {};
  objectFields(run, root, 'course', ['info', 'nodes', 'edges'], ['$schema']);
  if (has(root, '$schema') && typeof root.$schema !== 'string') run.out.error('$schema', 'schema-string');

  checkInfo(run, has(root, 'info') ? root.info : {});

  const nodes = root.nodes;
  if (!Array.isArray(nodes) || nodes.length === 0) run.out.error('nodes', 'non-empty-list');
  else nodes.forEach((node, i) => checkNode(run, node, i));

  stateReadsMark(run);
  fromReferences(run);
  if (!Array.isArray(root.edges)) run.out.error('edges', 'list');
  else root.edges.forEach((edge, k) => checkEdge(run, edge, k));
  flowChecks(run);

  const slots: number[] = [];
  for (const r of run.registered()) if (r.type === 'quiz') slots.push(...r.correctSlots);
  spread(run, slots, 'quizzes', 'the whole course');
  translations(run);
  return run.out.problems();
}

function checkInfo(run: Run, info: unknown): void {
  const I = 'info';
  if (
    !objectFields(
      run,
      info,
      I,
      ['course-id', 'source-language', 'other-languages', 'title', 'author', 'version', 'date', 'start'],
      ['description', 'sections', 'system-prompt'],
    )
  ) {
    return;
  }
  const source = info['source-language'];
  let sourceLang: string | undefined;
  if (typeof source === 'string' && LANG_CODE_RE.test(source)) sourceLang = source;
  else run.out.error('info.source-language', 'lang-code', { value: render(source) });

  const others: string[] = [];
  const other = info['other-languages'];
  if (!Array.isArray(other)) run.out.error('info.other-languages', 'other-languages-list');
  else {
    for (const lang of other) {
      if (typeof lang !== 'string' || !LANG_CODE_RE.test(lang)) {
        run.out.error('info.other-languages', 'lang-code', { value: render(lang) });
      } else if (lang === sourceLang) run.out.error('info.other-languages', 'lang-is-source', { lang });
      else if (others.includes(lang)) run.out.error('info.other-languages', 'lang-repeated', { lang });
      else others.push(lang);
    }
  }
  run.languages = sourceLang !== undefined ? [sourceLang, ...others] : others;

  const id = info['course-id'];
  if (typeof id !== 'string' || !UUID_RE.test(id)) run.out.error('info.course-id', 'uuid', { value: render(id) });

  if (has(info, 'title')) checkLocalized(run, info.title, 'info.title', 'title', run.languages, run.languages);
  if (has(info, 'description')) {
    checkLocalized(run, info.description, 'info.description', 'description', run.languages, run.languages);
  }

  const author = info.author;
  if (typeof author !== 'string' || isBlank(author)) run.out.error('info.author', 'non-empty-string');

  const version = info.version;
  if (typeof version !== 'string' || !VERSION_RE.test(version)) {
    run.out.error('info.version', 'version', { value: render(version) });
  }

  const date = info.date;
  if (typeof date !== 'string' || !DATE_RE.test(date)) run.out.error('info.date', 'date-format', { value: render(date) });
  else if (!isRealDate(date)) run.out.error('info.date', 'date-real', { value: render(date) });

  const start = info.start;
  if (typeof start === 'string' && NODE_ID_RE.test(start)) run.start = start;
  else run.out.error('info.start', 'start-id', { value: render(start) });

  if (has(info, 'sections') && info.sections !== null) {
    const sections = info.sections;
    if (!Array.isArray(sections)) run.out.error('info.sections', 'list');
    else {
      sections.forEach((section, i) => {
        const S = `info.sections[${i}]`;
        if (!objectFields(run, section, S, ['number', 'title'])) return;
        const n = section.number;
        if (!isWhole(n) || n < 1) run.out.error(S, 'section-number', { value: render(n) });
        else if (run.sections.has(n)) run.out.error(S, 'section-twice', { number: n });
        else run.sections.add(n);
        checkLocalized(run, section.title, `${S}.title`, 'section title', run.languages, run.languages);
      });
    }
  }

  if (has(info, 'system-prompt') && info['system-prompt'] !== null) {
    const prompt = info['system-prompt'];
    if (typeof prompt !== 'string' || isBlank(prompt)) run.out.error('info.system-prompt', 'non-empty-string');
    else systemPromptLanguage(run, prompt);
  }
}

const DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

/** A YYYY-MM-DD text that names a day of the proleptic Gregorian calendar. */
export function isRealDate(text: string): boolean {
  const year = Number(text.slice(0, 4));
  const month = Number(text.slice(5, 7));
  const day = Number(text.slice(8, 10));
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  const leap = year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0);
  return day <= (month === 2 && leap ? 29 : DAYS[month - 1]);
}

function checkNode(run: Run, node: unknown, i: number): void {
  if (!isObject(node)) {
    run.out.error(`nodes[${i}]`, 'node-object');
    return;
  }
  let where = typeof node.id === 'string' ? `node ${node.id}` : `nodes[${i}]`;
  objectFields(run, node, where, ['id', 'type', 'title', 'content'], ['section', 'position']);
  const type = node.type;
  if (!isNodeType(type)) {
    run.out.error(where, 'node-type', { value: render(type), allowed: NODE_TYPES_RENDERED });
    return;
  }
  const id = node.id;
  if (typeof id !== 'string' || !NODE_ID_RE.test(id)) {
    run.out.error(where, 'node-id', { value: render(id) });
    return;
  }
  where = `node ${id}`;
  if (run.nodes.has(id)) run.out.error(where, 'node-id-twice');
  if (!idMatchesType(id, type)) run.out.error(where, 'node-prefix', { type, prefix: TYPE_PREFIX[type] });

  const section = has(node, 'section') ? node.section : 1;
  if (!isWhole(section) || section < 1) run.out.error(where, 'node-section', { value: render(section) });
  else if (run.sections.size > 0 && !run.sections.has(section)) {
    run.out.warn(where, 'section-undeclared', { number: section });
  }

  if (has(node, 'position')) {
    const pos = node.position;
    if (objectFields(run, pos, `${where}.position`, ['x', 'y'])) {
      for (const axis of ['x', 'y']) {
        if (has(pos, axis) && typeof pos[axis] !== 'number') {
          run.out.error(`${where}.position`, 'node-position', { axis, value: render(pos[axis]) });
        }
      }
    }
  }

  checkLocalized(run, node.title, `${where}.title`, 'title', run.languages, run.languages);

  const reg: Registered = {
    id,
    type,
    node,
    produced: [],
    placeholderTexts: [],
    scoreLevels: new Map(),
    correctSlots: [],
  };
  const content = node.content;
  const [required, optional] = CONTENT_FIELDS[type];
  if (objectFields(run, content, `${where}.content`, required, optional)) {
    if (DYNAMIC_TYPES.has(type) && typeof content.from === 'string') reg.from = content.from;
    checkContent(run, reg, content);
  }
  run.register(reg);
}

/** An edge end in a place: a text as it is, anything else in the value notation. */
const edgeEnd = (v: unknown): string => (typeof v === 'string' ? v : render(v));

/** Checks one edge and records it, with its comparisons, in the run. */
function checkEdge(run: Run, edge: unknown, k: number): void {
  if (!objectFields(run, edge, `edges[${k}]`, ['from', 'to'], ['when'])) return;
  const W = `edge ${edgeEnd(edge.from)} -> ${edgeEnd(edge.to)}`;
  const from = typeof edge.from === 'string' && run.nodes.has(edge.from) ? edge.from : undefined;
  const to = typeof edge.to === 'string' && run.nodes.has(edge.to) ? edge.to : undefined;
  if (from === undefined) run.out.error(W, 'edge-from', { value: render(edge.from) }, k);
  if (to === undefined) run.out.error(W, 'edge-to', { value: render(edge.to) }, k);
  if (from === undefined || to === undefined) return;
  const conditional = has(edge, 'when');
  const list = run.outgoing.get(from);
  const out = { index: k, to, conditional };
  if (list) list.push(out);
  else run.outgoing.set(from, [out]);
  if (conditional) checkCondition(run, edge.when, `${W}.when`, 0, from, k);
}

function checkCondition(run: Run, cond: unknown, W: string, depth: number, reader: string, k: number): void {
  if (depth > MAX_DEPTH) return run.out.error(W, 'condition-deep', {}, k);
  if (!isObject(cond)) return run.out.error(W, 'when-object', {}, k);
  if (has(cond, 'and') || has(cond, 'or')) {
    const joiner = has(cond, 'and') ? 'and' : 'or';
    const others = Object.keys(cond).filter((f) => f !== joiner);
    if (others.length > 0) run.out.error(W, 'group-only', { joiner, fields: renderNames(others) }, k);
    const members = cond[joiner];
    if (!Array.isArray(members) || members.length < 2) return run.out.error(`${W}.${joiner}`, 'group-list', {}, k);
    members.forEach((m, j) => checkCondition(run, m, `${W}.${joiner}[${j}]`, depth + 1, reader, k));
    return;
  }
  const unknown = Object.keys(cond).filter((f) => f !== 'key' && f !== 'operator' && f !== 'value');
  if (unknown.length > 0) run.out.error(W, 'condition-unknown', { fields: renderNames(unknown) }, k);
  for (const field of ['key', 'operator', 'value']) {
    if (!has(cond, field)) return run.out.error(W, 'condition-missing', { field }, k);
  }
  const key = cond.key;
  if (typeof key !== 'string' || !PROGRESS_KEY_RE.test(key)) {
    return run.out.error(W, 'condition-key', { value: render(key) }, k);
  }
  if (typeof cond.operator !== 'string' || !(OPERATORS as readonly string[]).includes(cond.operator)) {
    run.out.error(W, 'condition-operator', { value: render(cond.operator), allowed: OPERATORS_RENDERED }, k);
  }
  const v = cond.value;
  if (typeof v !== 'string' && typeof v !== 'number' && typeof v !== 'boolean') {
    run.out.error(W, 'condition-value', {}, k);
  }
  run.comparisons.push({ reader, key, where: W, value: v, edge: k });
}
