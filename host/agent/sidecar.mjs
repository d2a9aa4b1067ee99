// The agent sidecar: runs the AI agent on the user's Node.js with the Claude Agent
// SDK and speaks the editor's line protocol (one JSON object per line) on stdin/stdout.
// The editor's course tools run in the interface: each call goes out as "tool" and
// comes back as "tool_reply". Everything the model wants to do that needs the
// person's consent goes out as "ask" and waits for "answer".
import { createInterface } from 'node:readline';
import { readdir, readFile } from 'node:fs/promises';
import { homedir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { randomUUID } from 'node:crypto';

// stdout belongs to the protocol: anything else a library prints goes to stderr.
const protocolOut = process.stdout.write.bind(process.stdout);
console.log = (...args) => console.error(...args);
console.info = (...args) => console.error(...args);

function emit(message) {
  protocolOut(JSON.stringify(message) + '\n');
}

const CWD = process.env.MIRELTO_AGENT_CWD || process.cwd();
const TOOL_PREFIX = 'mcp__mirelto__';
const TOOL_REPLY_LIMIT_MS = 120000;

// Course tools that only read or show: they never ask.
const READING_TOOLS = ['get_editor_state', 'read_course', 'validate_course', 'get_schema', 'show_node'];
// Course tools that change a course or the editor: asked in mode "ask".
const CHANGING_TOOLS = ['edit_course', 'replace_course', 'new_course', 'auto_layout'];
// Asked every time: a whole course is rewritten or a new document opens.
const ONCE_TOOLS = new Set(['replace_course', 'new_course']);

const EDITOR_PROMPT = [
  'You work inside Mirelto Graph Editor, a desktop editor for adaptive courses (a course is a directed graph of nodes and conditional edges in one JSON document).',
  'Work on the courses open in the editor only through the mirelto tools: get_editor_state, read_course, validate_course, get_schema, edit_course, replace_course, new_course, show_node and auto_layout.',
  'Prefer edit_course for changes; each call is one undoable step and its answer ends with the checker\'s verdict: repair what the verdict reports.',
  'Each user message starts with an <editor-context> block describing what is on screen.',
].join('\n');

// ---------------------------------------------------------------------------
// Loading the agent library. The stand-in is a test seam: only tests set it.

async function loadSdk() {
  const standIn = process.env.MIRELTO_AGENT_STANDIN_SDK;
  try {
    if (standIn) {
      const sdk = await import(pathToFileURL(resolve(standIn)).href);
      return { sdk, z: sdk.z };
    }
    const sdk = await import('@anthropic-ai/claude-agent-sdk');
    const { z } = await import('zod');
    return { sdk, z };
  } catch (error) {
    const missing = error && (error.code === 'ERR_MODULE_NOT_FOUND' || error.code === 'MODULE_NOT_FOUND');
    return { error: { code: missing ? 'sdk-missing' : 'failed', message: String(error && error.message ? error.message : error) } };
  }
}

// ---------------------------------------------------------------------------
// Replies: exactly one per request id.

const answered = new Set();

function reply(id, ok, payload) {
  if (typeof id !== 'string' && typeof id !== 'number') return;
  if (answered.has(id)) return;
  answered.add(id);
  if (ok) emit({ t: 'reply', id, ok: true, data: payload === undefined ? null : payload });
  else emit({ t: 'reply', id, ok: false, error: String(payload || 'failed') });
}

function errorText(error) {
  if (error && typeof error.message === 'string' && error.message !== '') return error.message;
  return String(error || 'failed');
}

// ---------------------------------------------------------------------------
// An async queue of user messages: the prompt stream of a session.

function messageQueue() {
  const items = [];
  const waiters = [];
  let ended = false;
  return {
    push(item) {
      if (ended) return false;
      const waiter = waiters.shift();
      if (waiter) waiter({ value: item, done: false });
      else items.push(item);
      return true;
    },
    end() {
      ended = true;
      for (const w of waiters.splice(0)) w({ value: undefined, done: true });
    },
    [Symbol.asyncIterator]() {
      return {
        next: () => {
          if (items.length > 0) return Promise.resolve({ value: items.shift(), done: false });
          if (ended) return Promise.resolve({ value: undefined, done: true });
          return new Promise((r) => waiters.push(r));
        },
        return: () => {
          ended = true;
          return Promise.resolve({ value: undefined, done: true });
        },
      };
    },
  };
}

// ---------------------------------------------------------------------------
// State: one open session at a time.

let sdk = null;
let z = null;
let session = null;
let askCounter = 0;
let toolCounter = 0;
const pendingTools = new Map(); // tool request id → { resolve, timer }

function sdkMode(mode) {
  // Passed explicitly, always: the library's own default would let a classifier approve tools.
  return mode === 'plan' ? 'plan' : 'default';
}

function editorMode(mode) {
  return mode === 'auto' || mode === 'plan' ? mode : 'ask';
}

function bareToolName(name) {
  return typeof name === 'string' && name.startsWith(TOOL_PREFIX) ? name.slice(TOOL_PREFIX.length) : name;
}

function cancelAsks(s, message) {
  for (const [id, ask] of s.asks) {
    s.asks.delete(id);
    emit({ t: 'ask_cancel', id });
    ask.resolve({ behavior: 'deny', message });
  }
}

function closeSession(reason) {
  const s = session;
  if (!s) return;
  session = null;
  s.closed = true;
  cancelAsks(s, reason);
  s.input.end();
  try {
    s.query.close?.();
  } catch {
    /* already gone */
  }
}

// The person's decision on one tool use.
function ask(s, fields, signal) {
  askCounter += 1;
  const id = 'a' + askCounter;
  return new Promise((resolveAsk) => {
    s.asks.set(id, { resolve: resolveAsk });
    if (signal) {
      const onAbort = () => {
        if (!s.asks.has(id)) return;
        s.asks.delete(id);
        emit({ t: 'ask_cancel', id });
        resolveAsk({ behavior: 'deny', message: 'The request was withdrawn.' });
      };
      if (signal.aborted) onAbort();
      else signal.addEventListener('abort', onAbort, { once: true });
    }
    emit({ t: 'ask', sid: s.sid, id, ...fields });
  });
}

function permissionFor(s) {
  return async (toolName, input, options = {}) => {
    if (s.closed) return { behavior: 'deny', message: 'That conversation is no longer open.' };
    const bare = bareToolName(toolName);
    const mirelto = toolName.startsWith(TOOL_PREFIX);
    const base = {
      tool: bare,
      input: input ?? {},
      toolUseId: options.toolUseID ?? null,
      reason: options.decisionReason ?? null,
      blockedPath: options.blockedPath ?? null,
    };
    if (toolName === 'AskUserQuestion') {
      const a = await ask(s, { kind: 'question', ...base, once: true }, options.signal);
      return a.behavior === 'allow'
        ? { behavior: 'allow', updatedInput: a.updatedInput ?? input }
        : { behavior: 'deny', message: a.message || 'The person chose not to answer.' };
    }
    if (toolName === 'ExitPlanMode') {
      const a = await ask(s, { kind: 'plan', ...base, once: true }, options.signal);
      if (a.behavior !== 'allow') return { behavior: 'deny', message: a.message || 'Keep planning.' };
      if (a.mode) await applyMode(s, a.mode);
      return { behavior: 'allow', updatedInput: input };
    }
    if (mirelto && READING_TOOLS.includes(bare)) return { behavior: 'allow', updatedInput: input };
    if (mirelto && CHANGING_TOOLS.includes(bare)) {
      if (s.mode === 'auto' || s.always.has(toolName)) return { behavior: 'allow', updatedInput: input };
    } else if (s.always.has(toolName)) {
      return { behavior: 'allow', updatedInput: input };
    }
    const once = ONCE_TOOLS.has(bare);
    const a = await ask(s, { kind: 'tool', ...base, once }, options.signal);
    if (a.mode) await applyMode(s, a.mode);
    if (a.behavior !== 'allow') return { behavior: 'deny', message: a.message || 'The person declined.' };
    const result = { behavior: 'allow', updatedInput: a.updatedInput ?? input };
    if (a.always && !once) {
      s.always.add(toolName);
      if (Array.isArray(options.suggestions) && options.suggestions.length > 0) result.updatedPermissions = options.suggestions;
    }
    return result;
  };
}

async function applyMode(s, mode) {
  s.mode = editorMode(mode);
  try {
    await s.query.setPermissionMode(sdkMode(s.mode));
  } catch (error) {
    console.error('mirelto-agent: the permission mode could not be changed:', errorText(error));
  }
}

// ---------------------------------------------------------------------------
// The editor's course tools, relayed to the interface.

function callEditor(name, args) {
  toolCounter += 1;
  const id = 't' + toolCounter;
  return new Promise((resolveTool) => {
    const timer = setTimeout(() => {
      pendingTools.delete(id);
      resolveTool({ content: [{ type: 'text', text: 'The editor did not answer in time.' }], isError: true });
    }, TOOL_REPLY_LIMIT_MS);
    pendingTools.set(id, { resolve: resolveTool, timer });
    emit({ t: 'tool', id, name, args: args ?? {} });
  });
}

function settleTools(text) {
  for (const [id, p] of pendingTools) {
    pendingTools.delete(id);
    clearTimeout(p.timer);
    p.resolve({ content: [{ type: 'text', text }], isError: true });
  }
}

function courseToolServer() {
  const op = z.object({}).passthrough();
  const defs = [
    ['get_editor_state', 'What the editor shows: the course on screen, the open courses, the view and the selection.', {}],
    ['read_course', 'Read the target course: an outline (default), the whole course (full: true) or some nodes in full (nodes: [ids]).', { full: z.boolean().optional(), nodes: z.array(z.string()).optional() }],
    ['validate_course', 'Check the target course and list its errors and warnings.', {}],
    ['get_schema', 'The course schema: without a definition the list of definitions; "course", "all" or a definition name.', { definition: z.string().optional() }],
    ['edit_course', 'Apply operations to the target course as one undoable step: add_node, update_node, delete_node, rename_node, set_edges, update_info. All or nothing; the answer ends with the verdict.', { operations: z.array(op), summary: z.string() }],
    ['replace_course', 'Replace the whole target course (or open it in a new tab when none is open) as one undoable step.', { course: z.object({}).passthrough(), summary: z.string() }],
    ['new_course', 'Open a new course in a new tab, in the given language, with the given title.', { language: z.string(), title: z.string() }],
    ['show_node', 'Select a node of the target course and bring it into view on the canvas.', { id: z.string() }],
    ['auto_layout', 'Arrange the nodes of the target course automatically on the canvas.', {}],
  ];
  const tools = defs.map(([name, description, shape]) => sdk.tool(name, description, shape, (args) => callEditor(name, args)));
  return sdk.createSdkMcpServer({ name: 'mirelto', version: '1.0.0', tools });
}

// ---------------------------------------------------------------------------
// Requests.

function messageText(text, uuid, sid) {
  return { type: 'user', message: { role: 'user', content: text }, parent_tool_use_id: null, session_id: sid, uuid };
}

async function settled(promise, fallback) {
  try {
    const value = await promise;
    return value === undefined ? fallback : value;
  } catch (error) {
    console.error('mirelto-agent:', errorText(error));
    return fallback;
  }
}

function modelList(models) {
  if (!Array.isArray(models)) return [];
  return models.map((m) => ({
    value: m.value,
    displayName: m.displayName ?? m.value,
    description: m.description ?? '',
    resolvedModel: m.resolvedModel,
    supportedEffortLevels: Array.isArray(m.supportedEffortLevels) ? m.supportedEffortLevels : [],
  }));
}

function serverList(servers) {
  if (!Array.isArray(servers)) return [];
  return servers
    .filter((s) => s && s.name !== 'mirelto')
    .map((s) => ({ name: String(s.name), status: String(s.status ?? 'pending'), error: s.error ?? null }));
}

async function open(msg) {
  closeSession('That conversation is no longer open.');
  const resume = typeof msg.resume === 'string' && msg.resume !== '' ? msg.resume : undefined;
  const sid = resume ?? randomUUID();
  const mode = editorMode(msg.mode);
  const input = messageQueue();
  const s = { sid, mode, input, asks: new Map(), always: new Set(), closed: false, query: null };
  const instructions = typeof msg.instructions === 'string' && msg.instructions.trim() !== '' ? '\n\nThe person\'s standing instructions:\n' + msg.instructions.trim() : '';
  const extraServers = msg.mcp && typeof msg.mcp === 'object' && !Array.isArray(msg.mcp) ? msg.mcp : {};
  const options = {
    cwd: CWD,
    permissionMode: sdkMode(mode),
    canUseTool: permissionFor(s),
    allowedTools: READING_TOOLS.map((n) => TOOL_PREFIX + n),
    mcpServers: { ...extraServers, mirelto: courseToolServer() },
    systemPrompt: { type: 'preset', preset: 'claude_code', append: EDITOR_PROMPT + instructions },
    // Allow rules in the person's own settings must not let a course change skip
    // its ask: the hook sends every change through the permission callback.
    hooks: {
      PreToolUse: [
        {
          matcher: CHANGING_TOOLS.map((n) => TOOL_PREFIX + n).join('|'),
          hooks: [async () => ({ hookSpecificOutput: { hookEventName: 'PreToolUse', permissionDecision: 'ask', permissionDecisionReason: 'The editor asks before course changes.' } })],
        },
      ],
    },
    includePartialMessages: true,
    settingSources: ['user'],
    stderr: (data) => process.stderr.write(data),
  };
  if (resume) options.resume = resume;
  else options.sessionId = sid;
  if (typeof msg.model === 'string' && msg.model !== '' && msg.model !== 'default') options.model = msg.model;
  if (typeof msg.effort === 'string' && msg.effort !== 'auto' && msg.effort !== '') options.effort = msg.effort;
  s.query = sdk.query({ prompt: input, options });
  session = s;
  pump(s);
  const [account, models, mcp, skills] = await Promise.all([
    settled(s.query.accountInfo?.(), {}),
    settled(s.query.supportedModels?.(), []),
    settled(s.query.mcpServerStatus?.(), []),
    settled(listSkills(), { skills: [] }),
  ]);
  if (s.closed) throw new Error('The session ended while it opened.');
  const acct = {};
  for (const k of ['email', 'subscriptionType', 'apiKeySource', 'tokenSource']) if (account && account[k]) acct[k] = account[k];
  return { sessionId: sid, account: acct, models: modelList(models), mcp: serverList(mcp), skills: skills.skills };
}

// Streams a session's conversation to the interface until it ends.
async function pump(s) {
  let error = null;
  let lastMcp = '';
  try {
    for await (const message of s.query) {
      if (s.closed) break;
      emit({ t: 'sdk', sid: s.sid, msg: message });
      if (message && message.type === 'system' && message.subtype === 'init' && Array.isArray(message.mcp_servers)) {
        const servers = serverList(message.mcp_servers);
        const key = JSON.stringify(servers);
        if (key !== lastMcp) {
          lastMcp = key;
          emit({ t: 'mcp', sid: s.sid, servers });
        }
      }
    }
  } catch (e) {
    error = errorText(e);
    console.error('mirelto-agent: the conversation failed:', error);
  }
  if (s.closed && session !== s) return;
  if (session === s) session = null;
  s.closed = true;
  cancelAsks(s, 'That conversation is no longer open.');
  settleTools('The conversation ended.');
  emit(error ? { t: 'ended', sid: s.sid, error } : { t: 'ended', sid: s.sid });
}

function requireSession() {
  if (!session) throw new Error('No session is open.');
  return session;
}

async function send(msg) {
  const s = requireSession();
  if (typeof msg.text !== 'string' || msg.text.trim() === '') throw new Error('The message is empty.');
  const uuid = typeof msg.uuid === 'string' && msg.uuid !== '' ? msg.uuid : randomUUID();
  if (!s.input.push(messageText(msg.text, uuid, s.sid))) throw new Error('No session is open.');
  return null;
}

async function listSessionsReply() {
  const list = await sdk.listSessions({ dir: CWD });
  return (Array.isArray(list) ? list : []).map((x) => ({
    sessionId: x.sessionId,
    summary: x.summary ?? '',
    customTitle: x.customTitle ?? null,
    firstPrompt: x.firstPrompt ?? null,
    lastModified: typeof x.lastModified === 'number' ? x.lastModified : 0,
  }));
}

function sessionIdOf(msg) {
  if (typeof msg.sessionId !== 'string' || msg.sessionId === '') throw new Error('sessionId must be a session id.');
  return msg.sessionId;
}

async function history(msg) {
  const messages = await sdk.getSessionMessages(sessionIdOf(msg), { dir: CWD });
  return Array.isArray(messages) ? messages : [];
}

async function deleteSessionReply(msg) {
  const sid = sessionIdOf(msg);
  if (session && session.sid === sid) closeSession('That conversation is no longer open.');
  await sdk.deleteSession(sid, { dir: CWD });
  return null;
}

// The account's usage report: what the library's /usage command prints.
async function usage() {
  const q = sdk.query({
    prompt: '/usage',
    options: {
      cwd: CWD,
      permissionMode: 'default',
      canUseTool: async () => ({ behavior: 'deny', message: 'No tools while the usage is read.' }),
      maxTurns: 1,
      persistSession: false,
      settingSources: [],
    },
  });
  const parts = [];
  for await (const m of q) {
    if (m?.type === 'system' && m.subtype === 'local_command_output' && typeof m.content === 'string') parts.push(m.content);
    else if (m?.type === 'result' && typeof m.result === 'string' && m.result !== '') parts.push(m.result);
  }
  return { text: parts.join('\n').trim(), at: Date.now() };
}

function frontMatter(text) {
  const m = /^---\r?\n([\s\S]*?)\r?\n---/.exec(text);
  const out = {};
  if (!m) return out;
  for (const line of m[1].split(/\r?\n/)) {
    const kv = /^([A-Za-z_-]+):\s*(.*)$/.exec(line);
    if (kv) out[kv[1]] = kv[2].replace(/^["']|["']$/g, '').trim();
  }
  return out;
}

async function listSkills() {
  const dir = process.env.MIRELTO_AGENT_SKILLS_DIR || join(process.env.CLAUDE_CONFIG_DIR || join(homedir(), '.claude'), 'skills');
  let entries = [];
  try {
    entries = await readdir(dir, { withFileTypes: true });
  } catch {
    return { dir, skills: [] };
  }
  const skills = [];
  for (const e of entries) {
    if (!e.isDirectory()) continue;
    const skillDir = join(dir, e.name);
    try {
      const meta = frontMatter(await readFile(join(skillDir, 'SKILL.md'), 'utf8'));
      skills.push({ name: meta.name || e.name, description: meta.description || '', dir: skillDir });
    } catch {
      /* a folder without SKILL.md is not a skill */
    }
  }
  skills.sort((a, b) => a.name.localeCompare(b.name));
  return { dir, skills };
}

const REQUESTS = {
  open,
  send,
  history,
  list: listSessionsReply,
  delete: deleteSessionReply,
  usage,
  skills: listSkills,
};

function notice(msg) {
  switch (msg.t) {
    case 'interrupt': {
      const s = session;
      if (s) Promise.resolve(s.query.interrupt?.()).catch((e) => console.error('mirelto-agent: interrupt failed:', errorText(e)));
      return;
    }
    case 'answer': {
      const s = session;
      const a = s && s.asks.get(msg.id);
      if (!a) return;
      s.asks.delete(msg.id);
      a.resolve({
        behavior: msg.behavior === 'allow' ? 'allow' : 'deny',
        message: typeof msg.message === 'string' ? msg.message : undefined,
        always: msg.always === true,
        mode: typeof msg.mode === 'string' ? msg.mode : undefined,
        updatedInput: msg.updatedInput && typeof msg.updatedInput === 'object' ? msg.updatedInput : undefined,
      });
      return;
    }
    case 'set': {
      const s = session;
      if (!s) return;
      if (typeof msg.mode === 'string') void applyMode(s, msg.mode);
      if (typeof msg.model === 'string') {
        Promise.resolve(s.query.setModel?.(msg.model === 'default' ? undefined : msg.model)).catch((e) => console.error('mirelto-agent:', errorText(e)));
      }
      if (typeof msg.effort === 'string') {
        const level = msg.effort === 'auto' ? null : msg.effort;
        Promise.resolve(s.query.applyFlagSettings?.({ effortLevel: level })).catch((e) => console.error('mirelto-agent:', errorText(e)));
      }
      return;
    }
    case 'tool_reply': {
      const p = pendingTools.get(msg.id);
      if (!p) return;
      pendingTools.delete(msg.id);
      clearTimeout(p.timer);
      const text = typeof msg.text === 'string' ? msg.text : '';
      p.resolve({ content: [{ type: 'text', text }], isError: msg.isError === true });
      return;
    }
    default:
      console.error('mirelto-agent: unknown message type:', JSON.stringify(msg.t));
  }
}

async function handleLine(line) {
  if (line.trim() === '') return;
  let msg;
  try {
    msg = JSON.parse(line);
  } catch {
    console.error('mirelto-agent: a line that is not JSON was ignored');
    return;
  }
  if (!msg || typeof msg !== 'object' || Array.isArray(msg)) {
    console.error('mirelto-agent: a message that is not an object was ignored');
    return;
  }
  const handler = Object.prototype.hasOwnProperty.call(REQUESTS, msg.t) ? REQUESTS[msg.t] : null;
  if (msg.id !== undefined && handler) {
    try {
      reply(msg.id, true, await handler(msg));
    } catch (error) {
      reply(msg.id, false, errorText(error));
    }
    return;
  }
  if (msg.id !== undefined && !['answer', 'tool_reply'].includes(msg.t)) {
    reply(msg.id, false, 'unknown message type: ' + String(msg.t));
    return;
  }
  notice(msg);
}

// ---------------------------------------------------------------------------

process.on('uncaughtException', (error) => console.error('mirelto-agent: uncaught:', errorText(error)));
process.on('unhandledRejection', (error) => console.error('mirelto-agent: unhandled:', errorText(error)));

const loaded = await loadSdk();
if (loaded.error) {
  emit({ t: 'fatal', code: loaded.error.code, message: loaded.error.message });
  process.exit(1);
}
sdk = loaded.sdk;
z = loaded.z;

const lines = createInterface({ input: process.stdin, crlfDelay: Infinity });
lines.on('line', (line) => {
  void handleLine(line);
});
lines.on('close', () => {
  closeSession('The editor closed.');
  settleTools('The editor closed.');
  setTimeout(() => process.exit(0), 50).unref();
});
emit({ t: 'ready' });
