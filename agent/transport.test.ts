// The transport layer: the choice of transport, the handshake and its failures,
// request ids and time limits, generations, and the tool-servers setting.
import { AgentError, connect, highestGeneration, notify, readMcpSetting, request, resetTransportState, setMessageHandler, type AgentTransport } from './transport';

interface Fake extends AgentTransport {
  sent: Record<string, unknown>[];
  emit(msg: Record<string, unknown>): void;
  startResult: { generation: number; fresh: boolean } | string;
  onStart?: () => void;
  sendFails?: string;
}

function fake(): Fake {
  let handler: ((m: Record<string, unknown>) => void) | null = null;
  const f: Fake = {
    sent: [],
    startResult: { generation: 1, fresh: true },
    emit: (m) => handler?.(m),
    async start() {
      if (typeof f.startResult === 'string') throw f.startResult;
      queueMicrotask(() => f.onStart?.());
      return f.startResult;
    },
    async send(m) {
      if (f.sendFails) throw f.sendFails;
      f.sent.push(m as Record<string, unknown>);
      return null;
    },
    async stop() {
      return null;
    },
    listen(h) {
      handler = h;
    },
  };
  return f;
}

let t: Fake;
beforeEach(() => {
  resetTransportState();
  t = fake();
  (globalThis as { window?: unknown }).window = { __mireltoAgentTransport: t };
});
afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
  vi.useRealTimers();
});

const codeOf = async (p: Promise<unknown>) => {
  try {
    await p;
    return 'resolved';
  } catch (e) {
    return e instanceof AgentError ? `${e.code}:${e.message}` : `Error:${(e as Error).message}`;
  }
};

describe('connect', () => {
  it('fails with unavailable without a transport', async () => {
    (globalThis as { window?: unknown }).window = {};
    expect(await codeOf(connect())).toBe('unavailable:unavailable');
    expect(await codeOf(request('list'))).toBe('unavailable:unavailable');
    expect(() => notify('interrupt')).not.toThrow();
  });

  it.each([
    ['node-missing', 'node-missing:node-missing'],
    ['sidecar-missing', 'sidecar-missing:sidecar-missing'],
    ['/usr/bin/node: Permission denied', 'failed:/usr/bin/node: Permission denied'],
  ])('a start failing with %j fails with its code', async (text, expected) => {
    t.startResult = text;
    expect(await codeOf(connect())).toBe(expected);
  });

  it.each([
    [{ t: 'ready', gen: 1 }, 'resolved'],
    [{ t: 'fatal', code: 'sdk-missing', message: 'Cannot find package', gen: 1 }, 'sdk-missing:Cannot find package'],
    [{ t: 'fatal', code: 'boom', message: 'bad', gen: 1 }, 'failed:bad'],
    [{ t: 'exit', stderr: 'SyntaxError in sidecar', gen: 1 }, 'exited:SyntaxError in sidecar'],
  ])('a fresh start waits for the sidecar: %j', async (msg, expected) => {
    t.onStart = () => t.emit(msg);
    expect(await codeOf(connect())).toBe(expected);
  });

  it('gives up with timeout when ready never comes, and does not wait for a running sidecar', async () => {
    vi.useFakeTimers();
    const pending = codeOf(connect());
    await vi.advanceTimersByTimeAsync(30001);
    expect(await pending).toBe('timeout:timeout');
    t.startResult = { generation: 1, fresh: false };
    expect(await codeOf(connect())).toBe('resolved');
  });
});

describe('requests', () => {
  beforeEach(async () => {
    t.startResult = { generation: 3, fresh: false };
    await connect();
  });

  it('numbers requests q1, q2… and matches replies in any order; stray replies are ignored', async () => {
    const a = request('list');
    const b = request('usage');
    await Promise.resolve();
    await Promise.resolve();
    expect(t.sent.map((m) => m.id)).toEqual(['q1', 'q2']);
    t.emit({ t: 'reply', id: 'q9', ok: true, data: 'nobody' });
    t.emit({ t: 'reply', id: 'q2', ok: true, data: { text: 'u' } });
    t.emit({ t: 'reply', id: 'q1', ok: false, error: 'no sessions folder' });
    expect(await codeOf(a)).toBe('Error:no sessions folder');
    expect(await b).toEqual({ text: 'u' });
  });

  it('times out, fails with the sending error, and fails every waiting request when the process exits', async () => {
    vi.useFakeTimers();
    const slow = codeOf(request('usage', {}, 45000));
    await vi.advanceTimersByTimeAsync(45001);
    expect(await slow).toBe('timeout:timeout');
    t.sendFails = 'the agent is not running';
    expect(await codeOf(request('list'))).toBe('Error:the agent is not running');
    t.sendFails = undefined;
    const handled: unknown[] = [];
    setMessageHandler((m) => handled.push(m));
    const waiting = codeOf(request('history', { sessionId: 's' }));
    await Promise.resolve();
    t.emit({ t: 'exit', stderr: 'killed', gen: 3 });
    expect(await waiting).toBe('exited:killed');
    expect(handled).toEqual([{ t: 'exit', stderr: 'killed', gen: 3 }]);
  });

  it('drops output of an older generation and keeps messages without one', () => {
    const handled: unknown[] = [];
    setMessageHandler((m) => handled.push(m));
    expect(highestGeneration()).toBe(3);
    t.emit({ t: 'sdk', gen: 2, msg: 'late' });
    t.emit({ t: 'sdk', msg: 'plain' });
    t.emit({ t: 'sdk', gen: 4, msg: 'newer' });
    t.emit({ t: 'sdk', gen: 3, msg: 'now old' });
    expect(handled.map((m) => (m as { msg: string }).msg)).toEqual(['plain', 'newer']);
  });
});

describe('the tool-servers setting', () => {
  it.each([
    ['', {}, null],
    ['  ', {}, null],
    ['{"mcpServers": {}}', {}, null],
    ['{"docs": {"command": "npx", "args": ["srv"], "env": {"A": "1"}, "timeout": 5, "extra": 1}}', { docs: { type: 'stdio', command: 'npx', args: ['srv'], env: { A: '1' }, timeout: 5 } }, null],
    ['{"web": {"type": "http", "url": "https://x.org/mcp", "headers": {"k": "v"}}}', { web: { type: 'http', url: 'https://x.org/mcp', headers: { k: 'v' } } }, null],
    ['{"mirelto": {"command": "x"}}', {}, { key: 'mcp.reserved', params: { name: 'mirelto' } }],
    ['[1]', {}, { key: 'mcp.notServers', params: {} }],
    ['{"mcpServers": 3}', {}, { key: 'mcp.notServers', params: {} }],
    ['{"a": 1}', {}, { key: 'mcp.notObject', params: { name: 'a' } }],
    ['{"a": {"command": " "}}', {}, { key: 'mcp.noCommand', params: { name: 'a' } }],
    ['{"a": {"command": "x", "args": [1]}}', {}, { key: 'mcp.badField', params: { name: 'a', field: 'args' } }],
    ['{"a": {"type": "sse", "url": "ftp://x"}}', {}, { key: 'mcp.noUrl', params: { name: 'a' } }],
    ['{"a": {"type": "http", "url": "http://x", "headers": {"k": 2}}}', {}, { key: 'mcp.badField', params: { name: 'a', field: 'headers' } }],
    ['{"a": {"type": "ws"}}', {}, { key: 'mcp.badType', params: { name: 'a', type: 'ws' } }],
    ['{"ok": {"command": "x"}, "bad": {"type": "ws"}}', {}, { key: 'mcp.badType', params: { name: 'bad', type: 'ws' } }],
  ])('%s', (text, servers, problem) => {
    expect(readMcpSetting(text)).toEqual({ servers, problem });
  });

  it('reports text that is not JSON with the parser message', () => {
    const r = readMcpSetting('{nope');
    expect(r.servers).toEqual({});
    expect(r.problem?.key).toBe('mcp.notJson');
    expect(r.problem?.params.detail).not.toBe('');
  });
});
