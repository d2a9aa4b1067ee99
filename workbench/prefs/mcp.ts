// The agent's tool-server setting read into server descriptions, or the first
// problem found (a catalogue key "mcp.<problem>" with its parameters).

export interface McpServer {
  type: string;
  command?: string;
  args?: string[];
  env?: Record<string, string>;
  url?: string;
  headers?: Record<string, string>;
  timeout?: number;
}

export interface McpProblem {
  key: string;
  params: Record<string, string>;
}

export type McpReading = { servers: Record<string, McpServer>; problem: null } | { servers: Record<string, never>; problem: McpProblem };

function isRecord(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

function textRecord(v: unknown): v is Record<string, string> {
  return isRecord(v) && Object.values(v).every((x) => typeof x === 'string');
}

function fail(problem: string, params: Record<string, string> = {}): McpReading {
  return { servers: {}, problem: { key: 'mcp.' + problem, params } };
}

/** Reads the `agent.mcp` text: blank gives no servers; the first problem gives none at all. */
export function readMcpServers(text: string): McpReading {
  if (text.trim() === '') return { servers: {}, problem: null };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    return fail('notJson', { detail: error instanceof Error ? error.message : String(error) });
  }
  if (isRecord(value) && Object.hasOwn(value, 'mcpServers')) value = value.mcpServers;
  if (!isRecord(value)) return fail('notServers');
  const servers: Record<string, McpServer> = {};
  for (const [name, d] of Object.entries(value)) {
    if (name === 'mirelto') return fail('reserved', { name });
    if (!isRecord(d)) return fail('notObject', { name });
    const type = d.type;
    let server: McpServer;
    if (type === undefined || type === 'stdio') {
      if (typeof d.command !== 'string' || d.command.trim() === '') return fail('noCommand', { name });
      server = { type: 'stdio', command: d.command };
      if (d.args !== undefined) {
        if (!Array.isArray(d.args) || !d.args.every((a) => typeof a === 'string')) return fail('badField', { name, field: 'args' });
        server.args = d.args as string[];
      }
      if (d.env !== undefined) {
        if (!textRecord(d.env)) return fail('badField', { name, field: 'env' });
        server.env = d.env;
      }
    } else if (type === 'http' || type === 'sse') {
      if (typeof d.url !== 'string' || !/^https?:\/\//.test(d.url)) return fail('noUrl', { name });
      server = { type, url: d.url };
      if (d.headers !== undefined) {
        if (!textRecord(d.headers)) return fail('badField', { name, field: 'headers' });
        server.headers = d.headers;
      }
    } else {
      return fail('badType', { name, type: typeof type === 'string' ? type : JSON.stringify(type) ?? String(type) });
    }
    if (typeof d.timeout === 'number' && Number.isFinite(d.timeout)) server.timeout = d.timeout;
    Object.defineProperty(servers, name, { value: server, enumerable: true, writable: true, configurable: true });
  }
  return { servers, problem: null };
}
