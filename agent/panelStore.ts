// The agent panel's state and behaviour: the connection, the open session and its
// transcript built from the agent library's messages, mode / model / effort, the
// pending asks, the session list and the account usage.
import { createStore } from 'zustand/vanilla';
import { pickText } from '../course/model';
import { prefsStore, savePrefs } from '../workbench/prefs/prefsStore';
import { documentSet, documentState } from '../workbench/session/documentSet';
import { documentStore, isDirty, type DocState } from '../workbench/session/documentStore';
import { displayName } from '../workbench/session/flows';
import { courseDisplayTitle, courseEdges, courseLanguages, courseNodes, findNode, isObject } from '../course/model';
import { runTool } from './tools';
import { AgentError, connect, notify, readMcpSetting, request, setMessageHandler } from './transport';

export type Mode = 'ask' | 'auto' | 'plan';
export type Effort = 'auto' | 'low' | 'medium' | 'high' | 'xhigh' | 'max';
export type Connection = 'idle' | 'connecting' | 'ready' | 'error';

export type Item =
  | { key: string; kind: 'user'; text: string; context?: string }
  | { key: string; kind: 'text'; text: string }
  | { key: string; kind: 'thinking'; text: string }
  | { key: string; kind: 'tool'; id: string; name: string; input: unknown; status: 'running' | 'done' | 'error'; result?: string }
  | { key: string; kind: 'notice'; level: 'info' | 'warning' | 'error'; text: string; code: string }
  | { key: string; kind: 'divider'; text: 'compacted' };

export interface LiveBlock {
  index: number;
  type: 'text' | 'thinking' | 'tool_use';
  text: string;
  name?: string;
  id?: string;
  done: boolean;
}

export interface Live {
  messageId: string;
  blocks: LiveBlock[];
}

export interface Ask {
  id: string;
  kind: string;
  tool: string;
  input: Record<string, unknown>;
  toolUseId?: string | null;
  reason?: string | null;
  blockedPath?: string | null;
  once?: boolean;
}

export interface ModelInfo {
  value: string;
  displayName: string;
  description?: string;
  resolvedModel?: string;
  supportedEffortLevels?: string[];
}

export interface SessionSummary {
  sessionId: string;
  summary?: string;
  customTitle?: string | null;
  firstPrompt?: string | null;
  lastModified: number;
}

export interface Account {
  email?: string;
  subscriptionType?: string;
  apiKeySource?: string;
  tokenSource?: string;
}

export interface PanelState {
  items: Item[];
  live: Live | null;
  connection: Connection;
  error: { code: string; detail?: string } | null;
  account: Account | null;
  models: ModelInfo[];
  mcp: { name: string; status: string; error?: string | null }[];
  skills: { name: string; description?: string }[];
  sessionId: string | null;
  title: string | null;
  busy: boolean;
  planTurn: boolean;
  asks: Ask[];
  sessions: SessionSummary[] | null;
  docId: string | null;
  model: string;
  mode: Mode;
  effort: Effort;
  withSelection: boolean;
  usage: { text: string; at: number } | null;
  usageState: 'idle' | 'loading' | 'error';
}

export const TURN_ENDING_ERRORS = new Set([
  'authentication_failed',
  'oauth_org_not_allowed',
  'account_on_hold',
  'billing_error',
  'rate_limit',
  'overloaded',
  'invalid_request',
  'model_not_found',
  'server_error',
  'max_output_tokens',
]);

export const initialPanelState = (): PanelState => ({
  items: [],
  live: null,
  connection: 'idle',
  error: null,
  account: null,
  models: [],
  mcp: [],
  skills: [],
  sessionId: null,
  title: null,
  busy: false,
  planTurn: false,
  asks: [],
  sessions: null,
  docId: null,
  model: 'default',
  mode: 'ask',
  effort: 'auto',
  withSelection: true,
  usage: null,
  usageState: 'idle',
});

export const panelStore = createStore<PanelState>(() => initialPanelState());

const get = () => panelStore.getState();
const set = (partial: Partial<PanelState>) => panelStore.setState(partial);

// The session a conversation continues with after the sidecar restarts.
let resumeSession: string | null = null;
let ensuring: Promise<void> | null = null;
let usageLoading = false;

export function resetPanel(): void {
  resumeSession = null;
  ensuring = null;
  usageLoading = false;
  panelStore.setState(initialPanelState(), true);
}

export function resumeSessionId(): string | null {
  return resumeSession;
}

function uuid(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return 'k-' + Math.random().toString(36).slice(2) + Date.now().toString(36);
}

function errorOf(reason: unknown): { code: string; detail?: string } {
  if (reason instanceof AgentError) return reason.message !== reason.code ? { code: reason.code, detail: reason.message } : { code: reason.code };
  const message = reason instanceof Error ? reason.message : String(reason);
  return { code: 'failed', detail: message };
}

// ---------------------------------------------------------------------------
// Connection and session.

function sessionFields() {
  const s = get();
  const prefs = prefsStore.getState().agent;
  return {
    model: s.model,
    mode: s.mode,
    effort: s.effort,
    instructions: prefs.instructions ?? '',
    mcp: readMcpSetting(prefs.mcp ?? '').servers,
  };
}

async function openSession(resume: string | null): Promise<void> {
  const previousEmail = get().account?.email;
  const data = await request<Record<string, unknown>>('open', { resume: resume ?? undefined, ...sessionFields() }, 90000);
  const account = (data?.account as Account) ?? null;
  set({
    sessionId: typeof data?.sessionId === 'string' ? data.sessionId : null,
    account,
    models: Array.isArray(data?.models) ? (data.models as ModelInfo[]) : [],
    mcp: Array.isArray(data?.mcp) ? (data.mcp as PanelState['mcp']) : [],
    skills: Array.isArray(data?.skills) ? (data.skills as PanelState['skills']) : [],
    connection: 'ready',
    error: null,
    busy: false,
    asks: [],
  });
  void loadUsage(account?.email !== previousEmail);
}

/** Connects and opens a session unless one is open. */
export function ensure(): Promise<void> {
  const s = get();
  if (s.connection === 'ready' && s.sessionId !== null) return Promise.resolve();
  if (ensuring) return ensuring;
  ensuring = (async () => {
    try {
      if (get().connection === 'idle' && get().items.length === 0) {
        const prefs = prefsStore.getState().agent;
        set({ model: prefs.model || 'default', mode: (prefs.mode as Mode) || 'ask', effort: (prefs.effort as Effort) || 'auto' });
      }
      const resume = get().items.length > 0 ? resumeSession : null;
      set({ connection: 'connecting', error: null });
      await connect();
      await openSession(resume);
    } catch (reason) {
      set({ connection: 'error', error: errorOf(reason) });
      throw reason;
    } finally {
      ensuring = null;
    }
  })();
  return ensuring;
}

export async function retry(): Promise<void> {
  set({ connection: 'idle', error: null });
  await ensure().catch(() => {});
}

export async function newSession(): Promise<void> {
  resumeSession = null;
  set({ items: [], live: null, title: null, busy: false, planTurn: false, asks: [] });
  if (get().connection === 'ready') {
    try {
      await connect();
      await openSession(null);
    } catch (reason) {
      set({ connection: 'error', error: errorOf(reason) });
    }
  } else {
    await ensure().catch(() => {});
  }
}

export async function resume(sessionId: string): Promise<void> {
  if (sessionId === get().sessionId) return;
  try {
    if (get().connection !== 'ready') {
      set({ connection: 'connecting', error: null });
      await connect();
    }
    const history = await request<unknown[]>('history', { sessionId });
    await openSession(sessionId);
    resumeSession = sessionId;
    const entry = get().sessions?.find((x) => x.sessionId === sessionId);
    set({ items: rebuildItems(Array.isArray(history) ? history : []), live: null, title: entry ? sessionTitle(entry) : null, planTurn: false });
  } catch (reason) {
    set({ connection: 'error', error: errorOf(reason) });
  }
}

export function sessionTitle(s: SessionSummary): string {
  return s.customTitle || s.summary || s.firstPrompt || s.sessionId.slice(0, 8);
}

// ---------------------------------------------------------------------------
// Sending.

const VIEW = { canvas: 'Graph', json: 'JSON', preview: 'Preview' } as const;

function quoted(text: string): string {
  return '“' + text + '”';
}

/** The short text of the selection shown with a message, or null without one. */
export function selectionText(): string | null {
  const d = documentStore.getState();
  if (d.course == null) return null;
  const nodes = d.selection.nodes;
  if (nodes.length > 1) return nodes.join(', ');
  if (nodes.length === 1) {
    const title = pickText(findNode(d.course, nodes[0])?.title, d.canvasLang).trim();
    return title === '' ? nodes[0] : `${nodes[0]} · ${title}`;
  }
  const edge = d.selection.edge !== null ? courseEdges(d.course)[d.selection.edge] : undefined;
  if (isObject(edge)) return `${edge.from} → ${edge.to}`;
  return null;
}

function fileName(path: string | null): string | null {
  if (!path) return null;
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] || path;
}

/** What the editor shows, written in front of every message. */
export function editorContext(withSelection: boolean): string {
  const d = documentStore.getState();
  const lines: string[] = [];
  if (d.course == null) {
    lines.push('No course is open in the editor.');
  } else {
    const title = courseDisplayTitle(d.course, '').trim() || displayName(d);
    const file = fileName(d.path);
    const check = d.diagnostics;
    const nodes = courseNodes(d.course).length;
    const edges = courseEdges(d.course).length;
    lines.push(
      `Course on screen: ${quoted(title)}${file ? ` — file ${file}` : ' — not saved to a file yet'}${isDirty(d) ? ' (unsaved changes)' : ''} — languages ${courseLanguages(d.course).join(', ')} — ${nodes} nodes, ${edges} edges — ${check?.errors ?? 0} errors, ${check?.warnings ?? 0} warnings — view: ${VIEW[d.tab] ?? 'Graph'}.`,
    );
  }
  const others = documentSet
    .getState()
    .order.filter((id) => id !== d.docId)
    .map((id) => documentState(id))
    .filter((s): s is DocState => s !== undefined);
  if (others.length > 0) lines.push(`Also open in other tabs: ${others.map((s) => quoted(displayName(s))).join(', ')}.`);
  if (withSelection && d.course != null) {
    const nodes = d.selection.nodes;
    const edge = d.selection.edge !== null ? courseEdges(d.course)[d.selection.edge] : undefined;
    if (nodes.length > 0) {
      const parts = nodes.map((id) => {
        const n = findNode(d.course, id);
        return `${id} (${n?.type ?? '?'}) ${quoted(pickText(n?.title, d.canvasLang))}`;
      });
      lines.push(`Selected: ${parts.join('; ')}.`);
    } else if (isObject(edge)) {
      lines.push(`Selected: the edge ${d.selection.edge} (${edge.from} → ${edge.to}).`);
    } else {
      lines.push('Nothing is selected.');
    }
  } else if (withSelection) {
    lines.push('Nothing is selected.');
  }
  return ['<editor-context>', ...lines, '</editor-context>'].join('\n');
}

function firstLineTitle(text: string): string {
  const line = text.split('\n')[0];
  return line.length > 60 ? line.slice(0, 57).trimEnd() + '…' : line;
}

export async function send(raw: string): Promise<void> {
  const text = raw.trim();
  if (text === '') return;
  const s = get();
  const context = s.withSelection ? selectionText() : null;
  const block = editorContext(s.withSelection);
  const key = uuid();
  const item: Item = context ? { key, kind: 'user', text, context } : { key, kind: 'user', text };
  set({
    items: [...s.items, item],
    busy: true,
    planTurn: s.mode === 'plan',
    docId: documentStore.getState().docId ?? s.docId,
    title: s.title ?? firstLineTitle(text),
  });
  try {
    await ensure();
    await request('send', { text: block + '\n\n' + text, uuid: key });
    resumeSession = get().sessionId;
  } catch (reason) {
    const notice: Item =
      reason instanceof AgentError
        ? { key: uuid(), kind: 'notice', level: 'error', code: 'err.' + reason.code, text: reason.message === reason.code ? '' : reason.message }
        : { key: uuid(), kind: 'notice', level: 'error', code: 'send', text: reason instanceof Error ? reason.message : String(reason) };
    set({ busy: false, items: [...get().items, notice] });
  }
}

export function interrupt(): void {
  if (get().busy) notify('interrupt');
}

export function answer(id: string, fields: Record<string, unknown>): void {
  notify('answer', { id, ...fields });
  set({ asks: get().asks.filter((a) => a.id !== id) });
  if (fields.behavior === 'allow' && typeof fields.mode === 'string') {
    set({ mode: fields.mode as Mode });
    save();
  }
}

function save(): void {
  const s = get();
  const agent = prefsStore.getState().agent;
  void savePrefs({ agent: { ...agent, model: s.model, effort: s.effort, mode: s.mode === 'plan' ? 'ask' : s.mode } });
}

export function setModel(value: string): void {
  const s = get();
  const chosen = s.models.find((m) => m.value === value);
  const reset = s.models.length > 0 && chosen !== undefined && (chosen.supportedEffortLevels ?? []).length === 0 && s.effort !== 'auto';
  set(reset ? { model: value, effort: 'auto' } : { model: value });
  save();
  if (s.sessionId) notify('set', reset ? { model: value, effort: 'auto' } : { model: value });
}

export function setMode(value: Mode): void {
  set({ mode: value });
  save();
  if (get().sessionId) notify('set', { mode: value });
}

export function setEffort(value: Effort): void {
  set({ effort: value });
  save();
  if (get().sessionId) notify('set', { effort: value });
}

export function toggleSelection(): void {
  set({ withSelection: !get().withSelection });
}

export async function loadSessions(): Promise<void> {
  try {
    const list = await request<SessionSummary[]>('list');
    set({ sessions: Array.isArray(list) ? list : [] });
  } catch {
    set({ sessions: get().sessions ?? [] });
  }
}

export async function deleteSession(id: string): Promise<void> {
  try {
    await request('delete', { sessionId: id });
  } catch {
    return;
  }
  set({ sessions: (get().sessions ?? []).filter((x) => x.sessionId !== id) });
  if (id === get().sessionId || id === resumeSession) {
    resumeSession = null;
    set({ items: [], live: null, title: null, sessionId: null });
    await ensure().catch(() => {});
  }
}

export async function loadUsage(force = false): Promise<void> {
  const s = get();
  if (s.connection !== 'ready' || usageLoading) return;
  if (!force && s.usage && Date.now() - s.usage.at < 15000) return;
  usageLoading = true;
  set({ usageState: 'loading' });
  try {
    const usage = await request<{ text: string; at: number }>('usage', {}, 45000);
    set({ usage, usageState: 'idle' });
  } catch {
    set({ usageState: 'error' });
  } finally {
    usageLoading = false;
  }
}

// ---------------------------------------------------------------------------
// Incoming messages.

type Msg = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

function notice(level: 'info' | 'warning' | 'error', code: string, text: string): Item {
  return { key: uuid(), kind: 'notice', level, code, text };
}

function failRunningTools(items: Item[]): Item[] {
  return items.map((i) => (i.kind === 'tool' && i.status === 'running' ? { ...i, status: 'error' as const, result: i.result ?? '' } : i));
}

function flushLive(items: Item[], live: Live | null): Item[] {
  if (!live) return items;
  const out = [...items];
  for (const b of live.blocks) {
    if ((b.type === 'text' || b.type === 'thinking') && b.text.trim() !== '') out.push({ key: `${live.messageId}:${b.index}`, kind: b.type, text: b.text });
  }
  return out;
}

function withInterrupted(items: Item[]): Item[] {
  const last = items[items.length - 1];
  if (last && last.kind === 'notice' && last.code === 'interrupted') return items;
  return [...items, notice('info', 'interrupted', '')];
}

function contentText(content: unknown): string {
  if (typeof content === 'string') return content;
  if (!Array.isArray(content)) return '';
  return content.map((p: Msg) => (p && p.type === 'text' ? String(p.text ?? '') : `[${p?.type ?? '?'}]`)).join('\n');
}

function assistantItems(items: Item[], live: Live | null, msg: Msg): { items: Item[]; live: Live | null } {
  const content = Array.isArray(msg.message?.content) ? msg.message.content : [];
  const out = [...items];
  let blocks = live?.blocks ?? [];
  const sameMessage = live !== null && live.messageId === msg.message?.id;
  content.forEach((block: Msg, i: number) => {
    let added = false;
    if (block?.type === 'text' && typeof block.text === 'string' && block.text.trim() !== '') {
      out.push({ key: `${msg.uuid}:${i}`, kind: 'text', text: block.text });
      added = true;
    } else if (block?.type === 'thinking' && typeof block.thinking === 'string' && block.thinking.trim() !== '') {
      out.push({ key: `${msg.uuid}:${i}`, kind: 'thinking', text: block.thinking });
      added = true;
    } else if (block?.type === 'tool_use' && typeof block.id === 'string' && !out.some((x) => x.kind === 'tool' && x.id === block.id)) {
      out.push({ key: `${msg.uuid}:${i}`, kind: 'tool', id: block.id, name: String(block.name ?? ''), input: block.input ?? {}, status: 'running' });
      added = true;
    }
    if (added && sameMessage) {
      const at = blocks.findIndex((b) => b.type === block.type && (block.type !== 'tool_use' || b.id === block.id));
      if (at >= 0) blocks = blocks.filter((_, j) => j !== at);
    }
  });
  if (typeof msg.error === 'string' && TURN_ENDING_ERRORS.has(msg.error)) out.push(notice('error', msg.error, ''));
  return { items: out, live: sameMessage ? { ...live!, blocks } : live };
}

function toolResults(items: Item[], msg: Msg): { items: Item[]; interrupted: boolean } {
  const content = msg.message?.content;
  let out = items;
  if (!Array.isArray(content)) return { items, interrupted: false };
  for (const block of content as Msg[]) {
    if (block?.type === 'tool_result') {
      out = out.map((i) =>
        i.kind === 'tool' && i.id === block.tool_use_id ? { ...i, status: block.is_error ? ('error' as const) : ('done' as const), result: contentText(block.content) } : i,
      );
    } else if (block?.type === 'text' && typeof block.text === 'string' && block.text.startsWith('[Request interrupted')) {
      return { items: out, interrupted: true };
    }
  }
  return { items: out, interrupted: false };
}

function resetsText(info: Msg | undefined): string {
  const at = info?.resetsAt;
  if (typeof at !== 'number') return '';
  return new Date(at < 1e12 ? at * 1000 : at).toISOString();
}

/** Applies the transcript rules for one conversation message. */
export function applyConversationMessage(msg: Msg): void {
  const s = get();
  let { items, live } = s;
  switch (msg?.type) {
    case 'stream_event': {
      const ev = msg.event ?? {};
      if (ev.type === 'message_start') live = { messageId: String(ev.message?.id ?? ''), blocks: [] };
      else if (ev.type === 'content_block_start' && live) {
        const b = ev.content_block ?? {};
        if (b.type === 'text' || b.type === 'thinking' || b.type === 'tool_use') {
          live = { ...live, blocks: [...live.blocks, { index: ev.index, type: b.type, text: b.text ?? b.thinking ?? '', name: b.name, id: b.id, done: false }] };
        }
      } else if (ev.type === 'content_block_delta' && live) {
        const piece = ev.delta?.type === 'text_delta' ? ev.delta.text : ev.delta?.type === 'thinking_delta' ? ev.delta.thinking : null;
        if (typeof piece === 'string') live = { ...live, blocks: live.blocks.map((b) => (b.index === ev.index && !b.done ? { ...b, text: b.text + piece } : b)) };
      } else if (ev.type === 'content_block_stop' && live) {
        live = { ...live, blocks: live.blocks.map((b) => (b.index === ev.index ? { ...b, done: true } : b)) };
      }
      break;
    }
    case 'assistant': {
      if (msg.parent_tool_use_id) return;
      ({ items, live } = assistantItems(items, live, msg));
      break;
    }
    case 'user': {
      if (msg.parent_tool_use_id) return;
      const r = toolResults(items, msg);
      items = r.items;
      if (r.interrupted) {
        items = withInterrupted(flushLive(items, live));
        live = null;
      }
      break;
    }
    case 'result': {
      items = flushLive(items, live);
      live = null;
      if (msg.subtype !== 'success') {
        if (typeof msg.terminal_reason === 'string' && msg.terminal_reason.startsWith('aborted')) items = withInterrupted(items);
        else items = [...items, notice('error', String(msg.subtype ?? 'error'), Array.isArray(msg.errors) ? msg.errors.join('\n') : '')];
      }
      break;
    }
    case 'system': {
      if (msg.subtype === 'compact_boundary') items = [...items, { key: uuid(), kind: 'divider', text: 'compacted' }];
      else if (msg.subtype === 'informational' && msg.content) items = [...items, notice(msg.level === 'warning' ? 'warning' : 'info', 'info', String(msg.content))];
      break;
    }
    case 'rate_limit_event': {
      const info = msg.rate_limit_info ?? {};
      items = [...items, info.status === 'rejected' ? notice('error', 'rate_rejected', resetsText(info)) : notice('warning', 'rate_warning', resetsText(info))];
      break;
    }
    case 'auth_status': {
      if (msg.error) items = [...items, notice('error', 'authentication_failed', String(msg.error))];
      break;
    }
    case 'conversation_reset':
      items = [];
      break;
    default:
      return;
  }
  set({ items, live });
}

/** The transcript of a stored session. */
export function rebuildItems(history: unknown[]): Item[] {
  let items: Item[] = [];
  for (const m of history as Msg[]) {
    if (!m || m.parent_tool_use_id) continue;
    if (m.type === 'assistant') items = assistantItems(items, null, m).items;
    else if (m.type === 'user') {
      const content = m.message?.content;
      const text = typeof content === 'string' ? content : Array.isArray(content) ? content.filter((p: Msg) => p?.type === 'text').map((p: Msg) => p.text).join('\n') : '';
      const trimmed = text.trim();
      if (trimmed !== '' && !trimmed.startsWith('[Request interrupted') && !/^<(command-[a-z-]+|system-reminder)>/.test(trimmed)) {
        const { body, context } = stripContext(text);
        if (body.trim() !== '') items.push(context ? { key: String(m.uuid), kind: 'user', text: body.trim(), context } : { key: String(m.uuid), kind: 'user', text: body.trim() });
      }
      items = toolResults(items, m).items;
    }
  }
  return failRunningTools(items);
}

function stripContext(text: string): { body: string; context?: string } {
  const m = /^\s*<editor-context>\n([\s\S]*?)\n<\/editor-context>\n*/.exec(text);
  if (!m) return { body: text };
  const body = text.slice(m[0].length);
  const selected = m[1].split('\n').find((l) => l.startsWith('Selected: '));
  let context: string | undefined;
  if (selected) {
    const edge = /^Selected: the edge \d+ \((.+) → (.+)\)\.$/.exec(selected);
    if (edge) context = `${edge[1]} → ${edge[2]}`;
    else {
      const parts = selected.slice('Selected: '.length).replace(/\.$/, '').split('; ');
      const nodes = parts.map((p) => /^(\S+) \([^)]*\) “(.*)”$/.exec(p)).filter((x): x is RegExpExecArray => x !== null);
      if (nodes.length > 1) context = nodes.map((n) => n[1]).join(', ');
      else if (nodes.length === 1) context = nodes[0][2].trim() === '' ? nodes[0][1] : `${nodes[0][1]} · ${nodes[0][2].trim()}`;
    }
  }
  return { body, context };
}

function runToolMessage(msg: Msg): void {
  const result = runTool(String(msg.name ?? ''), msg.args, get().docId);
  if (result.docId) set({ docId: result.docId });
  notify('tool_reply', { id: msg.id, text: result.text, isError: result.isError === true });
}

/** The single consumer of the sidecar's messages. */
export function handleMessage(msg: Msg): void {
  const s = get();
  switch (msg.t) {
    case 'sdk': {
      if (msg.sid !== s.sessionId) return;
      applyConversationMessage(msg.msg ?? {});
      const type = msg.msg?.type;
      if (type === 'result') {
        set({ items: failRunningTools(get().items), live: null, busy: false });
        void loadSessions().then(() => {
          const entry = get().sessions?.find((x) => x.sessionId === get().sessionId);
          const title = entry?.customTitle || entry?.summary;
          if (title) set({ title });
        });
        void loadUsage();
      } else if (type === 'stream_event' || type === 'assistant') {
        set({ busy: true });
      }
      return;
    }
    case 'ask': {
      if (msg.sid !== s.sessionId) {
        notify('answer', { id: msg.id, behavior: 'deny', message: 'That conversation is no longer open.' });
        return;
      }
      const tool = typeof msg.tool === 'string' ? msg.tool.replace(/^mcp__mirelto__/, '') : '';
      set({
        asks: [
          ...s.asks,
          { id: msg.id, kind: String(msg.kind ?? 'tool'), tool, input: msg.input && typeof msg.input === 'object' ? msg.input : {}, toolUseId: msg.toolUseId, reason: msg.reason, blockedPath: msg.blockedPath, once: msg.once === true },
        ],
      });
      return;
    }
    case 'mcp':
      if (msg.sid === s.sessionId && Array.isArray(msg.servers)) set({ mcp: msg.servers });
      return;
    case 'ask_cancel':
      set({ asks: s.asks.filter((a) => a.id !== msg.id) });
      return;
    case 'tool':
      runToolMessage(msg);
      return;
    case 'ended': {
      if (msg.sid !== s.sessionId) return;
      const items = failRunningTools(s.items);
      set({
        items: msg.error ? [...items, notice('error', 'ended', String(msg.error))] : items,
        live: null,
        busy: false,
        asks: [],
        sessionId: null,
      });
      return;
    }
    case 'exit': {
      const wasReady = s.connection === 'ready';
      const items = failRunningTools(s.items);
      set({
        items: wasReady && items.length > 0 ? [...items, notice('error', 'exited', typeof msg.stderr === 'string' ? msg.stderr : '')] : items,
        live: null,
        busy: false,
        asks: [],
        sessionId: null,
        connection: s.connection === 'error' ? 'error' : 'idle',
      });
      return;
    }
    default:
      return;
  }
}

setMessageHandler(handleMessage);
