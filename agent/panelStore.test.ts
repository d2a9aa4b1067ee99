// The panel's behaviour over a replacement transport that plays the sidecar:
// connecting and sending, the transcript rules, asks, tools, modes, sessions,
// and what a crash or a silent sidecar leaves behind.
import { openDocument, resetDocuments } from '../workbench/session/documentSet';
import { documentStore, docOps } from '../workbench/session/documentStore';
import { prefsStore } from '../workbench/prefs/prefsStore';
import { installHost } from '../workbench/host/host';
import { createStandInHost } from '../workbench/host/standInHost';
import {
  answer,
  deleteSession,
  editorContext,
  ensure,
  handleMessage,
  panelStore,
  rebuildItems,
  resetPanel,
  resumeSessionId,
  retry,
  send,
  setMode,
  setModel,
  setEffort,
} from './panelStore';
import { resetTransportState, setMessageHandler, type AgentTransport } from './transport';

type Msg = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

interface Sidecar extends AgentTransport {
  sent: Msg[];
  emit(m: Msg): void;
  gen: number;
  running: boolean;
  opens: Msg[];
  silent: boolean;
}

// A scripted sidecar: answers requests at once, like the real one would.
function sidecar(): Sidecar {
  let handler: ((m: Msg) => void) | null = null;
  let sessions = 0;
  const f: Sidecar = {
    sent: [],
    opens: [],
    gen: 0,
    running: false,
    silent: false,
    emit: (m) => handler?.({ gen: f.gen, ...m }),
    async start() {
      if (f.running) return { generation: f.gen, fresh: false };
      f.gen += 1;
      f.running = true;
      if (!f.silent) queueMicrotask(() => f.emit({ t: 'ready' }));
      return { generation: f.gen, fresh: true };
    },
    async send(m) {
      const msg = m as Msg;
      f.sent.push(msg);
      const reply = (data: unknown) => queueMicrotask(() => f.emit({ t: 'reply', id: msg.id, ok: true, data }));
      switch (msg.t) {
        case 'open':
          f.opens.push(msg);
          sessions += 1;
          reply({ sessionId: msg.resume ?? 's' + sessions, account: { email: 'ana@example.org' }, models: [{ value: 'default', displayName: 'Default', supportedEffortLevels: ['low', 'high'] }, { value: 'haiku', displayName: 'Haiku', supportedEffortLevels: [] }], mcp: [], skills: [] });
          break;
        case 'usage':
          reply({ text: 'Current session: 5% used', at: Date.now() });
          break;
        case 'list':
          reply([{ sessionId: 's1', summary: 'Fractions review', lastModified: 1 }]);
          break;
        case 'history':
        case 'send':
        case 'delete':
          reply(msg.t === 'history' ? [] : null);
          break;
        default:
          break;
      }
      return null;
    },
    async stop() {
      f.running = false;
      return null;
    },
    listen(h) {
      handler = h as (m: Msg) => void;
    },
  };
  return f;
}

let sc: Sidecar;
const ps = () => panelStore.getState();
const tick = () => new Promise((r) => setTimeout(r, 0));

function course() {
  return {
    info: { 'source-language': 'en', title: [{ lang: 'en', text: 'Fractions' }], start: 'sm1' },
    nodes: [
      { id: 'sm1', type: 'static-md', position: { x: 0, y: 0 }, title: [{ lang: 'en', text: 'Welcome' }], content: {} },
      { id: 'q1', type: 'quiz', position: { x: 280, y: 0 }, title: [{ lang: 'en', text: '' }], content: {} },
    ],
    edges: [{ from: 'sm1', to: 'q1' }],
  };
}

beforeEach(() => {
  resetTransportState();
  setMessageHandler(handleMessage);
  resetPanel();
  resetDocuments();
  installHost(createStandInHost());
  prefsStore.setState({ agent: { model: 'default', effort: 'auto', mode: 'ask', width: 420, instructions: 'Be brief.', mcp: '{"docs": {"command": "npx"}}' } });
  sc = sidecar();
  (globalThis as { window?: unknown }).window = { __mireltoAgentTransport: sc };
});
afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
  installHost(null);
  resetDocuments();
  vi.useRealTimers();
});

describe('connecting and sending', () => {
  it('shows the message at once, then connects, opens with the settings and sends it with the editor context', async () => {
    openDocument(course(), { path: '/c/fractions.mgf', saved: true });
    docOps.select({ nodes: ['sm1'] });
    const sending = send('  Add a quiz after the welcome and tell me what you changed in the course, please, thank you  ');
    expect(ps().items).toEqual([{ key: expect.any(String), kind: 'user', text: 'Add a quiz after the welcome and tell me what you changed in the course, please, thank you', context: 'sm1 · Welcome' }]);
    expect(ps().busy).toBe(true);
    expect(ps().title).toBe('Add a quiz after the welcome and tell me what you changed…');
    await sending;
    expect(sc.opens[0]).toMatchObject({ model: 'default', mode: 'ask', effort: 'auto', instructions: 'Be brief.', mcp: { docs: { type: 'stdio', command: 'npx' } } });
    expect(sc.opens[0].resume).toBeUndefined();
    const sent = sc.sent.find((m) => m.t === 'send')!;
    expect(sent.uuid).toBe(ps().items[0].key);
    expect(sent.text).toBe(
      [
        '<editor-context>',
        'Course on screen: “Fractions” — file fractions.mgf — languages en — 2 nodes, 1 edges — 0 errors, 0 warnings — view: Graph.',
        'Selected: sm1 (static-md) “Welcome”.',
        '</editor-context>',
        '',
        'Add a quiz after the welcome and tell me what you changed in the course, please, thank you',
      ].join('\n').replace('0 errors, 0 warnings', `${documentStore.getState().diagnostics?.errors ?? 0} errors, ${documentStore.getState().diagnostics?.warnings ?? 0} warnings`),
    );
    expect(ps().connection).toBe('ready');
    expect(resumeSessionId()).toBe('s1');
    expect(ps().docId).toBe(documentStore.getState().docId);
  });

  it('writes the context for no course, other tabs, an edge and no selection', () => {
    expect(editorContext(true)).toBe('<editor-context>\nNo course is open in the editor.\nNothing is selected.\n</editor-context>');
    openDocument(course(), { saved: true });
    openDocument(course(), { path: '/c/b.mgf', saved: true });
    docOps.select({ nodes: [], edge: 0 });
    const lines = editorContext(true).split('\n');
    expect(lines[2]).toBe('Also open in other tabs: “Fractions”.');
    expect(lines[3]).toBe('Selected: the edge 0 (sm1 → q1).');
    docOps.select({ edge: null });
    expect(editorContext(true).split('\n')[3]).toBe('Nothing is selected.');
    expect(editorContext(false).split('\n')).toHaveLength(4);
  });

  it.each([
    ['never says ready', 'timeout'],
    ['reports the library missing', 'sdk-missing'],
    ['dies while starting', 'exited'],
  ])('a sidecar that %s shows its error; a new start works', async (_name, code) => {
    vi.useFakeTimers();
    sc.silent = true;
    const attempt = ensure().catch(() => {});
    await vi.advanceTimersByTimeAsync(1);
    if (code === 'sdk-missing') sc.emit({ t: 'fatal', code: 'sdk-missing', message: "Cannot find package '@anthropic-ai/claude-agent-sdk'" });
    if (code === 'exited') {
      sc.running = false;
      sc.emit({ t: 'exit', stderr: 'SyntaxError: Unexpected token' });
    }
    await vi.advanceTimersByTimeAsync(30001);
    await attempt;
    expect(ps().connection).toBe('error');
    expect(ps().error?.code).toBe(code);
    vi.useRealTimers();
    sc.silent = false;
    sc.running = false;
    await retry();
    expect(ps().connection).toBe('ready');
    expect(ps().error).toBeNull();
  });

  it('a send that fails shows an error notice and ends the busy state', async () => {
    (globalThis as { window?: unknown }).window = {};
    installHost(createStandInHost());
    await send('hello');
    expect(ps().busy).toBe(false);
    expect(ps().items[1]).toMatchObject({ kind: 'notice', level: 'error', code: 'err.unavailable', text: '' });
  });
});

describe('the transcript', () => {
  beforeEach(async () => {
    await ensure();
  });
  const sdk = (msg: Msg) => handleMessage({ t: 'sdk', sid: 's1', msg });

  it('grows the live text from deltas and replaces it by the assistant item without duplicates', () => {
    sdk({ type: 'stream_event', event: { type: 'message_start', message: { id: 'm1' } } });
    sdk({ type: 'stream_event', event: { type: 'content_block_start', index: 0, content_block: { type: 'text', text: '' } } });
    sdk({ type: 'stream_event', event: { type: 'content_block_delta', index: 0, delta: { type: 'text_delta', text: 'Hel' } } });
    sdk({ type: 'stream_event', event: { type: 'content_block_delta', index: 0, delta: { type: 'text_delta', text: 'lo' } } });
    expect(ps().live?.blocks[0].text).toBe('Hello');
    expect(ps().busy).toBe(true);
    sdk({ type: 'assistant', uuid: 'a1', message: { id: 'm1', content: [{ type: 'text', text: 'Hello' }, { type: 'tool_use', id: 't1', name: 'mcp__mirelto__read_course', input: {} }] } });
    expect(ps().live?.blocks).toEqual([]);
    expect(ps().items.map((i) => i.kind)).toEqual(['text', 'tool']);
    sdk({ type: 'user', message: { content: [{ type: 'tool_result', tool_use_id: 't1', is_error: true, content: [{ type: 'text', text: 'No course' }, { type: 'image' }] }] } });
    expect(ps().items[1]).toMatchObject({ status: 'error', result: 'No course\n[image]' });
    sdk({ type: 'result', subtype: 'success' });
    expect(ps().busy).toBe(false);
    expect(ps().live).toBeNull();
    // another session's output is ignored
    handleMessage({ t: 'sdk', sid: 'other', msg: { type: 'assistant', uuid: 'x', message: { content: [{ type: 'text', text: 'stray' }] } } });
    expect(ps().items).toHaveLength(2);
  });

  it.each([
    ['a turn-ending error', { type: 'assistant', uuid: 'a', message: { content: [] }, error: 'rate_limit' }, { level: 'error', code: 'rate_limit' }],
    ['a failed result', { type: 'result', subtype: 'error_max_turns', errors: ['one', 'two'] }, { level: 'error', code: 'error_max_turns', text: 'one\ntwo' }],
    ['an aborted result', { type: 'result', subtype: 'error_during_execution', terminal_reason: 'aborted_tools' }, { level: 'info', code: 'interrupted' }],
    ['a rejected rate limit', { type: 'rate_limit_event', rate_limit_info: { status: 'rejected', resetsAt: 1767225600 } }, { level: 'error', code: 'rate_rejected', text: '2026-01-01T00:00:00.000Z' }],
    ['a rate warning', { type: 'rate_limit_event', rate_limit_info: { status: 'allowed_warning' } }, { level: 'warning', code: 'rate_warning', text: '' }],
    ['an auth failure', { type: 'auth_status', error: 'expired' }, { level: 'error', code: 'authentication_failed', text: 'expired' }],
    ['an informational note', { type: 'system', subtype: 'informational', content: 'Heads up', level: 'warning' }, { level: 'warning', text: 'Heads up' }],
  ])('%s becomes a notice', (_name, msg, expected) => {
    sdk(msg);
    expect(ps().items[ps().items.length - 1]).toMatchObject({ kind: 'notice', ...expected });
  });

  it('rebuilds a stored session without the context block, keeping the selection', () => {
    const items = rebuildItems([
      { type: 'user', uuid: 'u1', parent_tool_use_id: null, message: { content: '<editor-context>\nCourse on screen: “F”.\nSelected: q1 (quiz) “Check”.\n</editor-context>\n\nImprove it' } },
      { type: 'assistant', uuid: 'a1', parent_tool_use_id: null, message: { content: [{ type: 'tool_use', id: 't1', name: 'Bash', input: {} }, { type: 'tool_use', id: 't2', name: 'Read', input: {} }] } },
      { type: 'user', uuid: 'u2', parent_tool_use_id: null, message: { content: [{ type: 'tool_result', tool_use_id: 't1', content: 'ok' }] } },
      { type: 'user', uuid: 'u3', parent_tool_use_id: null, message: { content: '<editor-context>\nSelected: the edge 2 (q1 → b1).\n</editor-context>\n\nAnd this' } },
      { type: 'user', uuid: 'u4', parent_tool_use_id: null, message: { content: '[Request interrupted by user]' } },
      { type: 'assistant', uuid: 'a9', parent_tool_use_id: 'sub', message: { content: [{ type: 'text', text: 'sub-agent' }] } },
    ]);
    expect(items).toEqual([
      { key: 'u1', kind: 'user', text: 'Improve it', context: 'q1 · Check' },
      expect.objectContaining({ kind: 'tool', id: 't1', status: 'done', result: 'ok' }),
      expect.objectContaining({ kind: 'tool', id: 't2', status: 'error' }),
      { key: 'u3', kind: 'user', text: 'And this', context: 'q1 → b1' },
    ]);
  });
});

describe('asks, tools and modes', () => {
  beforeEach(async () => {
    openDocument(course(), { saved: true });
    await ensure();
  });

  it('an ask of an old session is declined at once; others wait for the answer', () => {
    handleMessage({ t: 'ask', sid: 'gone', id: 'a1', kind: 'tool', tool: 'mcp__mirelto__edit_course', input: {} });
    expect(sc.sent.at(-1)).toEqual({ t: 'answer', id: 'a1', behavior: 'deny', message: 'That conversation is no longer open.' });
    handleMessage({ t: 'ask', sid: 's1', id: 'a2', kind: 'plan', tool: 'ExitPlanMode', input: { plan: '1.' } });
    expect(ps().asks).toEqual([expect.objectContaining({ id: 'a2', kind: 'plan' })]);
    answer('a2', { behavior: 'allow', mode: 'auto' });
    expect(sc.sent.at(-1)).toEqual({ t: 'answer', id: 'a2', behavior: 'allow', mode: 'auto' });
    expect(ps().mode).toBe('auto');
    expect(ps().asks).toEqual([]);
    expect(prefsStore.getState().agent.mode).toBe('auto');
    handleMessage({ t: 'ask', sid: 's1', id: 'a3', kind: 'tool', tool: 'Bash', input: {} });
    handleMessage({ t: 'ask_cancel', id: 'a3' });
    expect(ps().asks).toEqual([]);
  });

  it('runs a tool against the open course and answers with its text', () => {
    const before = documentStore.getState().course;
    handleMessage({ t: 'tool', id: 't1', name: 'edit_course', args: { operations: [{ op: 'add_node', node: { type: 'bool' } }], summary: 's' } });
    const reply = sc.sent.at(-1)!;
    expect(reply).toMatchObject({ t: 'tool_reply', id: 't1', isError: false });
    expect(reply.text).toMatch(/^Course "Fractions": applied 1 operation as one undo step\.\n- added b1 \(bool\)/);
    docOps.undo();
    expect(documentStore.getState().course).toBe(before);
    handleMessage({ t: 'tool', id: 't2', name: 'edit_course', args: { operations: 'all of them' } });
    expect(sc.sent.at(-1)).toEqual({ t: 'tool_reply', id: 't2', text: 'No operations to apply.', isError: true });
    handleMessage({ t: 'tool', id: 't3', name: 'rm_rf', args: {} });
    expect(sc.sent.at(-1)).toEqual({ t: 'tool_reply', id: 't3', text: 'The editor has no tool called rm_rf.', isError: true });
    expect(documentStore.getState().course).toBe(before);
  });

  it('new_course makes the new document the conversation course', () => {
    handleMessage({ t: 'tool', id: 't1', name: 'new_course', args: { language: 'pt', title: 'Novo' } });
    expect(ps().docId).toBe(documentStore.getState().docId);
  });

  it('plan mode is never remembered; a model without effort levels resets the effort', async () => {
    setMode('plan');
    expect(sc.sent.at(-1)).toEqual({ t: 'set', mode: 'plan' });
    expect(prefsStore.getState().agent.mode).toBe('ask');
    setEffort('high');
    setModel('haiku');
    expect(ps().effort).toBe('auto');
    expect(sc.sent.at(-1)).toEqual({ t: 'set', model: 'haiku', effort: 'auto' });
    expect(prefsStore.getState().agent).toMatchObject({ model: 'haiku', effort: 'auto' });
  });
});

describe('sessions and crashes', () => {
  it('after a crash mid-turn the panel shows it, leaves the course alone, and the next message resumes the session', async () => {
    openDocument(course(), { saved: true });
    const before = documentStore.getState().course;
    await send('first');
    handleMessage({ t: 'sdk', sid: 's1', msg: { type: 'assistant', uuid: 'a', message: { content: [{ type: 'tool_use', id: 't1', name: 'mcp__mirelto__edit_course', input: {} }] } } });
    sc.running = false;
    sc.emit({ t: 'exit', stderr: 'Segmentation fault' });
    expect(ps().connection).toBe('idle');
    expect(ps().items.at(-1)).toMatchObject({ kind: 'notice', code: 'exited', text: 'Segmentation fault' });
    expect(ps().items.find((i) => i.kind === 'tool')).toMatchObject({ status: 'error' });
    expect(documentStore.getState().course).toBe(before);
    // late output of the dead process is dropped
    handleMessage({ t: 'sdk', sid: 's1', gen: 0, msg: { type: 'assistant', uuid: 'late', message: { content: [{ type: 'text', text: 'late' }] } } });
    await send('second');
    expect(sc.opens.at(-1)?.resume).toBe('s1');
    expect(ps().connection).toBe('ready');
  });

  it('deleting the open session empties the transcript and opens a fresh one', async () => {
    await send('hello');
    await deleteSession('s1');
    expect(ps().items).toEqual([]);
    expect(ps().sessionId).toBe('s2');
    expect(sc.opens.at(-1)?.resume).toBeUndefined();
  });

  it('lines that are not protocol messages change nothing', async () => {
    await send('hello');
    const before = ps();
    for (const m of [{ t: 'log', text: 'garbage' }, { t: 'frobnicate' }, { t: 'reply', id: 'q99', ok: true }, { t: 'sdk', sid: 's1', msg: { type: 'unknown_kind' } }]) handleMessage(m);
    expect(ps()).toBe(before);
  });

  it('the session ending with an error closes it with a notice', async () => {
    await send('hello');
    handleMessage({ t: 'ended', sid: 's1', error: 'the model service failed' });
    expect(ps().sessionId).toBeNull();
    expect(ps().items.at(-1)).toMatchObject({ code: 'ended', text: 'the model service failed' });
    await tick();
  });
});
