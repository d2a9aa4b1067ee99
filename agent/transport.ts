// The link to the agent sidecar: the transport choice, the handshake, request ids
// with time limits, generations, and the reading of the tool-servers setting.
import { getHost, hostErrorText } from '../workbench/host/host';

export interface AgentTransport {
  start(): Promise<{ generation: number; fresh: boolean }>;
  send(message: unknown): Promise<unknown>;
  stop(): Promise<unknown>;
  listen(handler: (payload: Record<string, unknown>) => void): unknown;
}

declare global {
  interface Window {
    __mireltoAgentTransport?: AgentTransport;
  }
}

export type AgentErrorCode = 'unavailable' | 'node-missing' | 'sidecar-missing' | 'failed' | 'sdk-missing' | 'timeout' | 'exited';

export class AgentError extends Error {
  readonly code: AgentErrorCode;
  constructor(code: AgentErrorCode, message?: string) {
    super(message === undefined || message === '' ? code : message);
    this.code = code;
    this.name = 'AgentError';
  }
}

export const READY_LIMIT_MS = 30000;
export const REQUEST_LIMIT_MS = 60000;

/** The replacement transport when the page defines one, else the host's, else none. Chosen afresh at each use. */
export function getTransport(): AgentTransport | null {
  if (typeof window !== 'undefined' && window.__mireltoAgentTransport) return window.__mireltoAgentTransport;
  const host = getHost();
  if (host.kind !== 'native') return null;
  return {
    start: () => host.agentStart(),
    send: (message) => host.agentSend(message),
    stop: () => host.agentStop(),
    listen: (handler) => host.onEvent('agent', handler),
  };
}

interface Pending {
  resolve: (data: unknown) => void;
  reject: (error: unknown) => void;
  timer: ReturnType<typeof setTimeout>;
}

interface ReadyWaiter {
  resolve: () => void;
  reject: (error: AgentError) => void;
}

type MessageHandler = (message: Record<string, unknown>) => void;

const state = {
  listening: null as AgentTransport | null,
  highestGeneration: 0,
  ready: null as ReadyWaiter | null,
  counter: 0,
  pending: new Map<string, Pending>(),
  handler: null as MessageHandler | null,
};

/** Forgets the connection state (tests). */
export function resetTransportState(): void {
  for (const p of state.pending.values()) clearTimeout(p.timer);
  state.listening = null;
  state.highestGeneration = 0;
  state.ready = null;
  state.counter = 0;
  state.pending = new Map();
  state.handler = null;
}

export function highestGeneration(): number {
  return state.highestGeneration;
}

export function setMessageHandler(handler: MessageHandler | null): void {
  state.handler = handler;
}

function textOf(reason: unknown): string {
  return hostErrorText(reason);
}

/** Makes sure a sidecar runs and has said "ready". */
export async function connect(): Promise<void> {
  const transport = getTransport();
  if (!transport) throw new AgentError('unavailable');
  if (state.listening !== transport) {
    state.listening = transport;
    await transport.listen(incoming);
  }
  let waiter!: ReadyWaiter;
  const ready = new Promise<void>((resolve, reject) => {
    waiter = { resolve, reject };
  });
  ready.catch(() => {});
  state.ready = waiter;
  let started: { generation: number; fresh: boolean };
  try {
    started = await transport.start();
  } catch (reason) {
    if (state.ready === waiter) state.ready = null;
    const text = textOf(reason);
    throw new AgentError(text === 'node-missing' || text === 'sidecar-missing' ? text : 'failed', text);
  }
  if (typeof started?.generation === 'number') state.highestGeneration = Math.max(state.highestGeneration, started.generation);
  if (!started?.fresh) {
    if (state.ready === waiter) state.ready = null;
    return;
  }
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    await Promise.race([
      ready,
      new Promise<never>((_, reject) => {
        timer = setTimeout(() => reject(new AgentError('timeout')), READY_LIMIT_MS);
      }),
    ]);
  } finally {
    clearTimeout(timer);
    if (state.ready === waiter) state.ready = null;
  }
}

/** Handles one incoming "agent" payload. */
export function incoming(message: Record<string, unknown>): void {
  if (message === null || typeof message !== 'object' || Array.isArray(message)) return;
  const gen = message.gen;
  if (typeof gen === 'number') {
    if (gen < state.highestGeneration) return;
    state.highestGeneration = gen;
  }
  switch (message.t) {
    case 'ready': {
      const w = state.ready;
      state.ready = null;
      w?.resolve();
      return;
    }
    case 'fatal': {
      const w = state.ready;
      state.ready = null;
      const text = typeof message.message === 'string' ? message.message : undefined;
      w?.reject(new AgentError(message.code === 'sdk-missing' ? 'sdk-missing' : 'failed', text));
      return;
    }
    case 'reply': {
      const id = message.id;
      if (typeof id !== 'string') return;
      const p = state.pending.get(id);
      if (!p) return;
      state.pending.delete(id);
      clearTimeout(p.timer);
      if (message.ok === true) p.resolve(message.data);
      else p.reject(new Error(typeof message.error === 'string' && message.error !== '' ? message.error : 'failed'));
      return;
    }
    case 'exit': {
      const stderr = typeof message.stderr === 'string' ? message.stderr : '';
      const w = state.ready;
      state.ready = null;
      w?.reject(new AgentError('exited', stderr));
      const pending = [...state.pending.values()];
      state.pending.clear();
      for (const p of pending) {
        clearTimeout(p.timer);
        p.reject(new AgentError('exited', stderr));
      }
      state.handler?.(message);
      return;
    }
    default:
      state.handler?.(message);
  }
}

/** Sends a request and waits for its reply's `data`. */
export function request<T = unknown>(type: string, fields: Record<string, unknown> = {}, limitMs = REQUEST_LIMIT_MS): Promise<T> {
  const transport = getTransport();
  if (!transport) return Promise.reject(new AgentError('unavailable'));
  state.counter += 1;
  const id = 'q' + state.counter;
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => {
      state.pending.delete(id);
      reject(new AgentError('timeout'));
    }, limitMs);
    state.pending.set(id, { resolve: resolve as (d: unknown) => void, reject, timer });
    Promise.resolve()
      .then(() => transport.send({ t: type, id, ...fields }))
      .catch((reason) => {
        clearTimeout(timer);
        state.pending.delete(id);
        reject(new Error(textOf(reason)));
      });
  });
}

/** Sends a notice; errors are ignored, and nothing happens without a transport. */
export function notify(type: string, fields: Record<string, unknown> = {}): void {
  const transport = getTransport();
  if (!transport) return;
  try {
    Promise.resolve(transport.send({ t: type, ...fields })).catch(() => {});
  } catch {
    /* ignored */
  }
}

// ---------------------------------------------------------------------------
// The tool-servers setting.

export interface McpProblem {
  key: 'mcp.notJson' | 'mcp.notServers' | 'mcp.reserved' | 'mcp.notObject' | 'mcp.noCommand' | 'mcp.badField' | 'mcp.noUrl' | 'mcp.badType';
  params: Record<string, string>;
}

export interface McpReading {
  servers: Record<string, Record<string, unknown>>;
  problem: McpProblem | null;
}

const isPlainObject = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);
const isTextArray = (v: unknown) => Array.isArray(v) && v.every((x) => typeof x === 'string');
const isTextObject = (v: unknown) => isPlainObject(v) && Object.values(v).every((x) => typeof x === 'string');

/** Reads the `agent.mcp` preference into the servers of "open"; the first problem gives no servers at all. */
export function readMcpSetting(text: string): McpReading {
  const none = (problem: McpProblem): McpReading => ({ servers: {}, problem });
  if (text.trim() === '') return { servers: {}, problem: null };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    return none({ key: 'mcp.notJson', params: { detail: error instanceof Error ? error.message : String(error) } });
  }
  if (isPlainObject(value) && 'mcpServers' in value) value = value.mcpServers;
  if (!isPlainObject(value)) return none({ key: 'mcp.notServers', params: {} });
  const servers: Record<string, Record<string, unknown>> = {};
  for (const [name, d] of Object.entries(value)) {
    if (name === 'mirelto') return none({ key: 'mcp.reserved', params: { name } });
    if (!isPlainObject(d)) return none({ key: 'mcp.notObject', params: { name } });
    const type = d.type;
    let out: Record<string, unknown>;
    if (type === undefined || type === 'stdio') {
      if (typeof d.command !== 'string' || d.command.trim() === '') return none({ key: 'mcp.noCommand', params: { name } });
      if (d.args !== undefined && !isTextArray(d.args)) return none({ key: 'mcp.badField', params: { name, field: 'args' } });
      if (d.env !== undefined && !isTextObject(d.env)) return none({ key: 'mcp.badField', params: { name, field: 'env' } });
      out = { type: 'stdio', command: d.command };
      if (d.args !== undefined) out.args = d.args;
      if (d.env !== undefined) out.env = d.env;
    } else if (type === 'http' || type === 'sse') {
      if (typeof d.url !== 'string' || !(d.url.startsWith('http://') || d.url.startsWith('https://'))) return none({ key: 'mcp.noUrl', params: { name } });
      if (d.headers !== undefined && !isTextObject(d.headers)) return none({ key: 'mcp.badField', params: { name, field: 'headers' } });
      out = { type, url: d.url };
      if (d.headers !== undefined) out.headers = d.headers;
    } else {
      return none({ key: 'mcp.badType', params: { name, type: String(type) } });
    }
    if (typeof d.timeout === 'number') out.timeout = d.timeout;
    servers[name] = out;
  }
  return { servers, problem: null };
}
