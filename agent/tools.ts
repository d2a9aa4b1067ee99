// The nine course tools the agent calls: each runs against the document session,
// changes a course only through the store's edit path (one undo step each), and
// answers with text for the model, ending with the checker's verdict where it matters.
import schema from '../checker/schema/course.schema.json';
import type { CheckResult } from '../checker';
import { isCheckOf, runCheck } from '../workbench/session/diagnostics';
import { allocateNodeId } from '../course/ids';
import {
  LANG_CODE_RE,
  NODE_TYPES,
  TYPE_PREFIX,
  asArray,
  courseDisplayTitle,
  courseEdges,
  courseLanguages,
  courseNodes,
  isNodeType,
  isObject,
  member,
  nodeId,
  pickText,
  sourceLanguage,
  type NodeType,
} from '../course/model';
import { addLanguage, applyOperation, deleteNodes, makeSourceLanguage, plainOf, removeLanguage, renameLanguage, renameNode } from '../course/operations';
import { withNodePosition } from '../course/positions';
import { conditionText, keyCatalogue, rangeText } from '../course/progress';
import { newCourse } from '../course/templates';
import { serializeCourse } from '../course/text';
import { activateDocument, documentSet, documentState, openDocument } from '../workbench/session/documentSet';
import { documentStore, docOps, isDirty, type Course, type DocState } from '../workbench/session/documentStore';
import { displayName } from '../workbench/session/flows';

type Obj = Record<string, unknown>;

export interface ToolResult {
  text: string;
  isError?: true;
  docId?: string;
}

export const TOOL_NAMES = [
  'get_editor_state',
  'read_course',
  'validate_course',
  'get_schema',
  'edit_course',
  'replace_course',
  'new_course',
  'show_node',
  'auto_layout',
] as const;
export type ToolName = (typeof TOOL_NAMES)[number];

const NO_COURSE = 'No course is open in the editor. Ask the person to open one or start a new one.';
const NOT_ON_SCREEN = 'That course could not be brought on screen.';

class ToolFailure extends Error {}
const fail = (text: string): never => {
  throw new ToolFailure(text);
};

// ---------------------------------------------------------------------------
// Texts shared by the tools.

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

/** The checker's verdict for the model, at most `limit` problem lines. */
export function verdictText(result: CheckResult | null | undefined, limit: number): string {
  if (!result) return 'Not validated.';
  if (result.issues.length === 0) return 'Valid: no errors, no warnings.';
  const lines = [`${plural(result.errors, 'error')}, ${plural(result.warnings, 'warning')}:`];
  for (const p of result.issues.slice(0, limit)) lines.push(`${p.level === 'error' ? 'ERROR' : 'WARNING'} ${p.where}: ${p.message}`);
  if (result.issues.length > limit) lines.push(`… and ${result.issues.length - limit} more.`);
  return lines.join('\n');
}

function titleOf(state: Pick<DocState, 'path' | 'course'>): string {
  const title = courseDisplayTitle(state.course, '').trim();
  return title !== '' ? title : displayName(state);
}

function fileName(path: string | null): string | null {
  if (!path) return null;
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] || path;
}

/** "Course “title” (file.mgf)" as the model reads it. */
export function courseLabel(state: Pick<DocState, 'path' | 'course'>): string {
  const file = fileName(state.path);
  return `Course ${JSON.stringify(titleOf(state))}${file ? ` (${file})` : ''}`;
}

const json = (value: unknown) => JSON.stringify(value, null, 1);

// The problems shown, while they are still the course's own (a change's check may be on its way).
function latestCheck(state: DocState): CheckResult {
  return state.diagnostics && isCheckOf(state.diagnostics, state.course) ? state.diagnostics : runCheck(state.course);
}

// ---------------------------------------------------------------------------
// Which course a tool works on.

function liveId(): string | null {
  return documentStore.getState().docId;
}

function holdsCourse(id: string | null | undefined): id is string {
  if (!id) return false;
  const s = documentState(id);
  return s !== undefined && s.course != null && documentSet.getState().order.includes(id);
}

/** The conversation course when it is open, else the course on screen; null when neither. */
export function targetCourse(conversation: string | null): string | null {
  if (holdsCourse(conversation)) return conversation;
  const live = liveId();
  return holdsCourse(live) ? live : null;
}

function requireTarget(conversation: string | null): { id: string; state: DocState } {
  const id = targetCourse(conversation);
  if (id === null) fail(NO_COURSE);
  return { id: id as string, state: documentState(id as string) as DocState };
}

function bringOnScreen(id: string): DocState {
  if (liveId() !== id) activateDocument(id);
  if (liveId() !== id) fail(NOT_ON_SCREEN);
  return documentStore.getState();
}

// Agent steps never coalesce: each gets a label of its own.
let lastLabelAt = 0;
function agentLabel(): string {
  lastLabelAt = Math.max(Date.now(), lastLabelAt + 1);
  return 'agent:' + lastLabelAt;
}

// ---------------------------------------------------------------------------
// get_editor_state

const VIEW_NAMES = { canvas: 'Graph', json: 'JSON', preview: 'Preview' } as const;

function countOf(course: Course, name: 'nodes' | 'edges'): number {
  return asArray(member(course, name)).length;
}

function summary(state: DocState): Obj {
  const result = latestCheck(state);
  return {
    title: titleOf(state),
    file: state.path ?? null,
    unsavedChanges: isDirty(state),
    languages: courseLanguages(state.course),
    nodes: countOf(state.course, 'nodes'),
    edges: countOf(state.course, 'edges'),
    errors: result.errors,
    warnings: result.warnings,
  };
}

function editorState(conversation: string | null): string {
  const live = documentStore.getState();
  const onScreen = live.docId !== null && live.course != null ? live : null;
  const out: Obj = { onScreen: onScreen ? summary(onScreen) : null };
  if (conversation && conversation !== live.docId && holdsCourse(conversation)) out.conversationCourse = summary(documentState(conversation) as DocState);
  out.openCourses = documentSet.getState().order.map((id) => {
    const s = documentState(id);
    return { name: s ? displayName(s) : id, onScreen: id === live.docId };
  });
  out.view = VIEW_NAMES[live.tab] ?? 'Graph';
  const nodes = onScreen ? live.selection.nodes : [];
  const edges = onScreen ? courseEdges(live.course) : [];
  const edgeIndex = onScreen ? live.selection.edge : null;
  const edge = edgeIndex !== null && isObject(edges[edgeIndex]) ? edges[edgeIndex] : null;
  out.selection = {
    nodes: nodes.map((id) => {
      const n = docOps.node(id);
      return { id, type: n?.type ?? null, title: pickText(n?.title, live.canvasLang) };
    }),
    edge: edge ? { index: edgeIndex, from: edge.from, to: edge.to } : null,
  };
  return json(out);
}

// ---------------------------------------------------------------------------
// read_course, validate_course, get_schema

function readCourse(args: Obj, conversation: string | null): string {
  const { state } = requireTarget(conversation);
  const course = state.course;
  const label = courseLabel(state);
  if (args.full === true) return `${label}, in full:\n${serializeCourse(course, state.style)}`;
  const nodes = courseNodes(course);
  const edges = courseEdges(course);
  const allIds = nodes.map(nodeId).filter((x): x is string => x !== undefined);
  if (Array.isArray(args.nodes) && args.nodes.length > 0) {
    const wanted = args.nodes.map((x) => String(x));
    const missing = wanted.filter((id) => !allIds.includes(id));
    if (missing.length > 0) fail(`There is no node ${missing.join(', ')}. The nodes are: ${allIds.join(', ')}.`);
    const set = new Set(wanted);
    const picked = nodes.filter((n) => set.has(nodeId(n) ?? ''));
    const touching = edges.flatMap((e, i) => (isObject(e) && (set.has(e.from as string) || set.has(e.to as string)) ? [{ i, ...e }] : []));
    return `${label}, nodes ${wanted.join(', ')}:\n${json({ nodes: picked, edges: touching })}`;
  }
  const source = sourceLanguage(course);
  const outline = {
    info: member(course, 'info'),
    nodes: nodes.map((n) => {
      const o: Obj = isObject(n) ? n : {};
      const item: Obj = { id: o.id, type: o.type };
      if (o.section !== undefined) item.section = o.section;
      item.title = pickText(o.title, source);
      return item;
    }),
    edges: edges.map((e, i) => ({ i, ...(isObject(e) ? e : {}) })),
    keys: keyCatalogue(course, source).map((k) => `${k.key}: ${rangeText(k)}${k.ai ? ' (from the AI)' : ''}`),
  };
  return `${label}, in outline (read nodes in full with \`nodes\`):\n${json(outline)}\n\nValidation: ${verdictText(latestCheck(state), 10)}`;
}

function validateCourse(conversation: string | null): string {
  const { state } = requireTarget(conversation);
  return `${courseLabel(state)}: ${verdictText(runCheck(state.course), 300)}`;
}

const DEFS = (schema as { $defs: Record<string, { description?: string }> }).$defs;

function firstSentence(text: string | undefined): string {
  if (!text) return '';
  const m = /^(.*?[.!?])(\s|$)/s.exec(text);
  return (m ? m[1] : text).trim();
}

function getSchema(args: Obj): ToolResult {
  const name = typeof args.definition === 'string' ? args.definition.trim() : '';
  const names = Object.keys(DEFS);
  if (name === '') {
    const lines = names.map((n) => `- ${n}: ${firstSentence(DEFS[n].description)}`);
    return {
      text: `${(schema as { description?: string }).description ?? ''}\n\nDefinitions (get_schema with one of these names gives it in full; "course" gives the top level, "all" the whole schema):\n${lines.join('\n')}`,
    };
  }
  if (name === 'all') return { text: JSON.stringify(schema) };
  if (name === 'course') {
    const { $defs: _defs, ...top } = schema as Obj;
    return { text: json(top) };
  }
  if (Object.prototype.hasOwnProperty.call(DEFS, name)) return { text: json(DEFS[name]) };
  return { text: `There is no definition ${JSON.stringify(name)}. The definitions are: course, ${names.join(', ')}.`, isError: true };
}

// ---------------------------------------------------------------------------
// edit_course

interface EditContext {
  /** The draft of the course being edited; every member is checked before it is used. */
  draft: Obj;
  added: { id: string; near?: string }[];
}

const isLocalizedList = (v: unknown) => Array.isArray(v) && v.every((e) => isObject(e) && typeof e.lang === 'string' && typeof e.text === 'string');
const isWhole = (v: unknown) => typeof v === 'number' && Number.isInteger(v);

/** The node list with its indexes kept; entries are checked where they are read. */
function nodesOf(c: Course): Obj[] {
  return courseNodes(c) as Obj[];
}

function indexOfNode(c: Course, id: unknown): number {
  return typeof id === 'string' ? nodesOf(c).findIndex((n) => isObject(n) && n.id === id) : -1;
}

function requireNode(c: Course, id: unknown): number {
  const at = indexOfNode(c, id);
  if (at < 0) fail(`there is no node ${String(id)}.`);
  return at;
}

function idsOf(c: Course): string[] {
  return nodesOf(c)
    .map(nodeId)
    .filter((x): x is string => x !== undefined);
}

function idPattern(type: NodeType): RegExp {
  return new RegExp(`^${TYPE_PREFIX[type]}[0-9]+$`);
}

function addNodeOp(ctx: EditContext, op: Obj): string {
  const plain = plainOf(ctx.draft);
  const node = op.node;
  if (!isObject(node)) fail('node must be an object with a type.');
  const n = node as Obj;
  if (!isNodeType(n.type)) fail(`the type must be one of ${NODE_TYPES.join(', ')}.`);
  const type = n.type as NodeType;
  const ids = idsOf(plain);
  const next = allocateNodeId(type, ids);
  let id = next;
  if (n.id !== undefined && n.id !== null && n.id !== '') {
    if (typeof n.id !== 'string' || !idPattern(type).test(n.id)) fail(`a ${type} id is ${TYPE_PREFIX[type]} and a number (${next}).`);
    if (ids.includes(n.id as string)) fail(`${n.id} is taken; the next free one is ${next}.`);
    id = n.id as string;
  }
  if (n.title !== undefined && !isLocalizedList(n.title)) fail('title must be a list of { lang, text }.');
  if (n.content !== undefined && !isObject(n.content)) fail('content must be an object.');
  if (n.section !== undefined && !isWhole(n.section)) fail('section must be a whole number.');
  if (op.near !== undefined) requireNode(plain, op.near);
  const created: Obj = { id, type };
  if (n.section !== undefined) created.section = n.section;
  created.title = n.title !== undefined ? n.title : [{ lang: sourceLanguage(plain) || 'en', text: '' }];
  created.content = n.content !== undefined ? n.content : {};
  if (!Array.isArray(ctx.draft.nodes)) ctx.draft.nodes = [];
  (ctx.draft.nodes as unknown[]).push(created);
  ctx.added.push({ id, near: typeof op.near === 'string' ? op.near : undefined });
  return `added ${id} (${type})`;
}

function updateNodeOp(ctx: EditContext, op: Obj): string {
  const at = requireNode(plainOf(ctx.draft), op.id);
  if (op.title !== undefined && !isLocalizedList(op.title)) fail('title must be a list of { lang, text }.');
  if (op.content !== undefined && !isObject(op.content)) fail('content must be an object.');
  if (op.section !== undefined && op.section !== null && !isWhole(op.section)) fail('section must be a whole number or null.');
  const fields = (['title', 'content', 'section'] as const).filter((f) => op[f] !== undefined);
  if (fields.length === 0) fail('nothing to change: give title, content or section.');
  const target = (ctx.draft.nodes as Obj[])[at];
  for (const f of fields) {
    if (f === 'section' && op.section === null) delete target.section;
    else target[f] = op[f];
  }
  return `updated ${op.id} (${fields.join(', ')})`;
}

function deleteNodeOp(ctx: EditContext, op: Obj): string {
  const plain = plainOf(ctx.draft);
  requireNode(plain, op.id);
  const id = op.id as string;
  const edges = courseEdges(plain);
  const k = edges.filter((e) => isObject(e) && (e.from === id || e.to === id)).length;
  const wasStart = member(member(plain, 'info'), 'start') === id;
  deleteNodes(ctx.draft, [id]);
  let line = `deleted ${id}`;
  if (k > 0) line += ` and its ${k} edge${k > 1 ? 's' : ''}`;
  if (wasStart) {
    const start = member(member(plainOf(ctx.draft), 'info'), 'start');
    if (typeof start === 'string' && start !== id) line += `; the start is now ${start}`;
  }
  return line;
}

function renameNodeOp(ctx: EditContext, op: Obj): string {
  const plain = plainOf(ctx.draft);
  const at = requireNode(plain, op.id);
  const type = nodesOf(plain)[at].type;
  const newId = op.new_id;
  if (!isNodeType(type) || typeof newId !== 'string' || !idPattern(type).test(newId)) {
    fail(isNodeType(type) ? `a ${type} id is ${TYPE_PREFIX[type]} and a number.` : 'new_id must be a node id.');
  }
  if (idsOf(plain).includes(newId as string)) fail(`${newId} is taken.`);
  if (!renameNode(ctx.draft, op.id as string, newId as string)) fail(`${op.id} could not be renamed.`);
  return `renamed ${op.id} to ${newId}`;
}

function setEdgesOp(ctx: EditContext, op: Obj): string {
  const plain = plainOf(ctx.draft);
  requireNode(plain, op.from);
  const from = op.from as string;
  if (!Array.isArray(op.edges)) fail('edges must be a list.');
  const given = op.edges as unknown[];
  const fresh: Obj[] = given.map((e, i) => {
    if (!isObject(e)) fail(`edge ${i + 1} is not an object.`);
    const edge = e as Obj;
    requireNode(plain, edge.to);
    if (edge.when !== undefined && !isObject(edge.when)) fail(`edge ${i + 1}: when must be a condition object.`);
    const out: Obj = { from, to: edge.to };
    if (edge.when !== undefined) out.when = edge.when;
    return out;
  });
  const edges = courseEdges(plain);
  const first = edges.findIndex((e) => isObject(e) && e.from === from);
  const kept = edges.filter((e) => !(isObject(e) && e.from === from));
  const at = first < 0 ? kept.length : first;
  ctx.draft.edges = [...kept.slice(0, at), ...fresh, ...kept.slice(at)];
  if (fresh.length === 0) return `removed the edges leaving ${from}`;
  const parts = fresh.map((e) => `→ ${e.to}${e.when !== undefined ? ` (when ${conditionText(e.when)})` : ' (fallback)'}`);
  return `set the ${fresh.length} edge${fresh.length > 1 ? 's' : ''} leaving ${from}: ${parts.join(', ')}`;
}

const REMOVABLE_INFO = new Set(['description', 'sections', 'system-prompt']);

function updateInfoOp(ctx: EditContext, op: Obj): string {
  const info = op.info;
  if (!isObject(info) || Object.keys(info).length === 0) fail('info must name at least one field.');
  if (!isObject(ctx.draft.info)) ctx.draft.info = {};
  // The language operations change the info in place, so it is looked up at each write.
  const draftInfo = () => ctx.draft.info as Obj;
  const handled: string[] = [];
  for (const [name, value] of Object.entries(info as Obj)) {
    const current = member(plainOf(ctx.draft), 'info') as Obj;
    if (value === null) {
      if (!REMOVABLE_INFO.has(name)) fail(`${name} cannot be removed.`);
      delete draftInfo()[name];
      handled.push(`removed ${name}`);
      continue;
    }
    switch (name) {
      case 'course-id':
        if (current['course-id'] !== undefined && current['course-id'] !== value) fail('the course-id identifies the course and is kept.');
        draftInfo()[name] = value;
        break;
      case 'start':
        requireNode(plainOf(ctx.draft), value);
        draftInfo().start = value;
        break;
      case 'source-language': {
        if (typeof value !== 'string' || !LANG_CODE_RE.test(value)) fail(`${JSON.stringify(value)} is not a language code (pt, en, pt-BR…).`);
        const old = current['source-language'];
        const others = Array.isArray(current['other-languages']) ? (current['other-languages'] as unknown[]) : [];
        if (value === old) break;
        if (others.includes(value)) makeSourceLanguage(ctx.draft, value as string);
        else if (typeof old === 'string' && old !== '') renameLanguage(ctx.draft, old, value as string);
        else draftInfo()['source-language'] = value;
        break;
      }
      case 'other-languages': {
        if (!Array.isArray(value) || !value.every((v) => typeof v === 'string' && LANG_CODE_RE.test(v))) fail('other-languages must be a list of language codes.');
        const source = current['source-language'];
        const wanted = [...new Set((value as string[]).filter((v) => v !== source))];
        const had = Array.isArray(current['other-languages']) ? (current['other-languages'] as unknown[]).filter((v): v is string => typeof v === 'string') : [];
        for (const lang of had) if (!wanted.includes(lang)) removeLanguage(ctx.draft, lang);
        for (const lang of wanted) if (!had.includes(lang)) addLanguage(ctx.draft, lang);
        draftInfo()['other-languages'] = wanted;
        break;
      }
      default:
        draftInfo()[name] = value;
    }
    handled.push(name);
  }
  return `info: ${handled.join(', ')}`;
}

const OPERATIONS: Record<string, (ctx: EditContext, op: Obj) => string> = {
  add_node: addNodeOp,
  update_node: updateNodeOp,
  delete_node: deleteNodeOp,
  rename_node: renameNodeOp,
  set_edges: setEdgesOp,
  update_info: updateInfoOp,
};

function operationLabel(op: unknown): string {
  if (!isObject(op)) return '?';
  const node = isObject(op.node) ? op.node : undefined;
  const what = op.id ?? op.from ?? node?.id ?? node?.type;
  return [op.op, what].filter((x) => x !== undefined && x !== null && x !== '').map(String).join(' ') || '?';
}

// Where added nodes go: to the right of their anchor, down a row while the spot is taken.
const STEP_X = 280;
const ROW_Y = 130;

function positionOf(node: unknown): { x: number; y: number } | null {
  const p = isObject(node) ? node.position : undefined;
  return isObject(p) && typeof p.x === 'number' && typeof p.y === 'number' ? { x: p.x, y: p.y } : null;
}

function placeAdded(draft: Obj, added: EditContext['added']): void {
  const plain = plainOf(draft);
  const nodes = nodesOf(plain);
  const placed = new Map<string, { x: number; y: number }>();
  for (const n of nodes) {
    const p = positionOf(n);
    if (p && typeof n.id === 'string') placed.set(n.id, p);
  }
  // Spots by grid cell of the clearance (240 × 110): a spot can only clash with
  // the ones in its own and the eight cells around it, so each look is short.
  const cells = new Map<string, { x: number; y: number }[]>();
  const cellKey = (cx: number, cy: number) => cx + ':' + cy;
  const mark = (p: { x: number; y: number }) => {
    const key = cellKey(Math.floor(p.x / 240), Math.floor(p.y / 110));
    const list = cells.get(key);
    if (list) list.push(p);
    else cells.set(key, [p]);
  };
  let maxX = -Infinity;
  let minY = Infinity;
  for (const p of placed.values()) {
    mark(p);
    maxX = Math.max(maxX, p.x);
    minY = Math.min(minY, p.y);
  }
  const startSpot = placed.size === 0 ? { x: 0, y: 0 } : { x: maxX + STEP_X, y: minY };
  const edges = courseEdges(plain);
  const taken = (x: number, y: number) => {
    const cx = Math.floor(x / 240);
    const cy = Math.floor(y / 110);
    for (let dx = -1; dx <= 1; dx++) {
      for (let dy = -1; dy <= 1; dy++) {
        const list = cells.get(cellKey(cx + dx, cy + dy));
        if (list?.some((p) => Math.abs(p.x - x) < 240 && Math.abs(p.y - y) < 110)) return true;
      }
    }
    return false;
  };
  for (const { id, near } of added) {
    const at = indexOfNode(plain, id);
    if (at < 0 || placed.has(id)) continue;
    let anchor = near && placed.has(near) ? near : undefined;
    if (!anchor) {
      for (const e of edges) {
        if (isObject(e) && e.to === id && typeof e.from === 'string' && placed.has(e.from)) {
          anchor = e.from;
          break;
        }
      }
    }
    const base = anchor ? placed.get(anchor)! : startSpot;
    let x = anchor ? base.x + STEP_X : base.x;
    let y = base.y;
    x = Math.round(x);
    while (taken(x, y)) y += ROW_Y;
    placed.set(id, { x, y });
    mark({ x, y });
    const list = draft.nodes as unknown[];
    list[at] = withNodePosition(plainOf(list[at]), { x, y });
  }
}

function editCourse(args: Obj, conversation: string | null): string {
  const { id } = requireTarget(conversation);
  const live = bringOnScreen(id);
  const operations = args.operations;
  if (!Array.isArray(operations) || operations.length === 0) fail('No operations to apply.');
  const ops = operations as unknown[];
  // Each operation runs on its own draft of the previous result, so it sees a
  // proper draft; the document takes the last result as one undo step.
  const lines: string[] = [];
  const added: EditContext['added'] = [];
  if (!isObject(live.course)) fail('The course on screen is not a JSON object; fix it in the JSON view first.');
  let working = live.course as Obj;
  ops.forEach((op, i) => {
    try {
      if (!isObject(op)) fail('an operation is an object with an op.');
      const name = (op as Obj).op;
      if (typeof name !== 'string' || !Object.prototype.hasOwnProperty.call(OPERATIONS, name)) {
        fail('unknown operation; use add_node, update_node, delete_node, rename_node, set_edges or update_info.');
      }
      const step = applyOperation(working, (draft) => OPERATIONS[name as string]({ draft: draft as Obj, added }, op as Obj));
      working = step.course;
      lines.push(step.result);
    } catch (error) {
      const reason = error instanceof Error ? error.message : String(error);
      throw new ToolFailure(`Operation ${i + 1} (${operationLabel(op)}): ${reason} Nothing was changed.`);
    }
  });
  if (added.length > 0) working = applyOperation(working, (draft) => placeAdded(draft as Obj, added)).course;
  docOps.replace(working, agentLabel());
  const after = documentStore.getState();
  const n = ops.length;
  return `${courseLabel(live)}: applied ${n} operation${n === 1 ? '' : 's'} as one undo step.\n${lines.map((l) => '- ' + l).join('\n')}\n\nValidation: ${verdictText(runCheck(after.course), 40)}`;
}

// ---------------------------------------------------------------------------
// replace_course, new_course, show_node, auto_layout

function unplacedCount(course: Course): number {
  return nodesOf(course).filter((n) => !positionOf(n)).length;
}

function replaceCourse(args: Obj, conversation: string | null): ToolResult {
  const given = args.course;
  if (!isObject(given) || !isObject(given.info) || !Array.isArray(given.nodes) || !Array.isArray(given.edges)) {
    fail('A course is an object with info, nodes and edges.');
  }
  const copy = JSON.parse(JSON.stringify(given)) as Obj;
  const id = targetCourse(conversation);
  let docId: string | undefined;
  let how: string;
  let state: DocState;
  if (id === null) {
    docId = openDocument(copy, { saved: false });
    state = documentStore.getState();
    how = 'opened in a new tab';
  } else {
    const live = bringOnScreen(id);
    const old = live.course;
    const oldId = member(member(old, 'info'), 'course-id');
    if (oldId !== undefined && isObject(copy.info)) copy.info['course-id'] = oldId;
    const previous = new Map<string, { x: number; y: number }>();
    for (const n of nodesOf(old)) {
      const p = positionOf(n);
      if (p && typeof n.id === 'string') previous.set(n.id, p);
    }
    if (Array.isArray(copy.nodes)) copy.nodes = copy.nodes.map((n: unknown) => (isObject(n) && typeof n.id === 'string' && !positionOf(n) && previous.has(n.id) ? withNodePosition(n, previous.get(n.id)!) : n));
    docOps.replace(copy, agentLabel());
    state = documentStore.getState();
    how = 'replaced, as one undo step';
  }
  const arrange = unplacedCount(state.course) > 1;
  if (arrange) docOps.requestLayout();
  const text = `${courseLabel(state)}: ${how}; ${countOf(state.course, 'nodes')} nodes, ${countOf(state.course, 'edges')} edges${arrange ? ', arranged automatically on the canvas' : ''}.\n\nValidation: ${verdictText(runCheck(state.course), 40)}`;
  return docId ? { text, docId } : { text };
}

function newCourseTool(args: Obj): ToolResult {
  const language = typeof args.language === 'string' ? args.language.trim() : '';
  if (!LANG_CODE_RE.test(language)) fail(`${JSON.stringify(typeof args.language === 'string' ? args.language : String(args.language ?? ''))} is not a language code (pt, en, pt-BR…).`);
  const title = typeof args.title === 'string' ? args.title.trim() : '';
  const docId = openDocument(newCourse(language, title), { path: null, saved: true });
  return {
    text: `Opened a new course, ${JSON.stringify(title)}, in a new tab (${language}). It has one static-md step, sm1, which is the start. This conversation now works on it.`,
    docId,
  };
}

function showNode(args: Obj, conversation: string | null): string {
  const { id, state } = requireTarget(conversation);
  if (indexOfNode(state.course, args.id) < 0) fail(`There is no node ${String(args.id)}.`);
  bringOnScreen(id);
  docOps.reveal({ node: args.id as string });
  return `Showing ${args.id} on the canvas, selected.`;
}

function autoLayout(conversation: string | null): string {
  const { id } = requireTarget(conversation);
  bringOnScreen(id);
  docOps.setTab('canvas');
  docOps.requestLayout();
  return 'The nodes are being arranged on the canvas.';
}

// ---------------------------------------------------------------------------

/** Runs one tool; failures come back as text with `isError`, never as a throw. */
export function runTool(name: string, rawArgs: unknown, conversation: string | null): ToolResult {
  const args: Obj = isObject(rawArgs) ? rawArgs : {};
  try {
    switch (name) {
      case 'get_editor_state':
        return { text: editorState(conversation) };
      case 'read_course':
        return { text: readCourse(args, conversation) };
      case 'validate_course':
        return { text: validateCourse(conversation) };
      case 'get_schema':
        return getSchema(args);
      case 'edit_course':
        return { text: editCourse(args, conversation) };
      case 'replace_course':
        return replaceCourse(args, conversation);
      case 'new_course':
        return newCourseTool(args);
      case 'show_node':
        return { text: showNode(args, conversation) };
      case 'auto_layout':
        return { text: autoLayout(conversation) };
      default:
        return { text: `The editor has no tool called ${name}.`, isError: true };
    }
  } catch (error) {
    return { text: error instanceof Error ? error.message : String(error), isError: true };
  }
}
