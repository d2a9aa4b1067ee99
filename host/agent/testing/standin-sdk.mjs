// A stand-in for the Claude Agent SDK, loaded by the sidecar only when tests set
// MIRELTO_AGENT_STANDIN_SDK. It plays a scripted conversation (the JSON file named
// by MIRELTO_STANDIN_SCRIPT): texts streamed like the real library, tool calls that
// go through the permission callback and the registered tool servers, asks,
// plans, failures and crashes. It never reaches a network.
import { readFileSync } from 'node:fs';

const script = (() => {
  const path = process.env.MIRELTO_STANDIN_SCRIPT;
  if (!path) return {};
  return JSON.parse(readFileSync(path, 'utf8'));
})();

if (script.crashOnLoad) {
  process.stderr.write('stand-in: crashing while loading\n');
  process.exit(3);
}
if (script.neverReady) await new Promise(() => {});
if (script.loadDelayMs) await new Promise((r) => setTimeout(r, script.loadDelayMs));

// --- a small schema builder in place of zod -------------------------------
function schema(kind, extra = {}) {
  const s = { kind, ...extra, isOptional: false };
  s.optional = () => ({ ...s, isOptional: true });
  s.passthrough = () => s;
  s.describe = () => s;
  return s;
}
export const z = {
  string: () => schema('string'),
  boolean: () => schema('boolean'),
  number: () => schema('number'),
  array: (item) => schema('array', { item }),
  object: (shape) => schema('object', { shape }),
  any: () => schema('any'),
};

export function tool(name, description, inputSchema, handler) {
  return { name, description, inputSchema, handler };
}

export function createSdkMcpServer({ name, version, tools }) {
  return { type: 'sdk', name, version, instance: { tools: Object.fromEntries((tools ?? []).map((t) => [t.name, t])) } };
}

// --- stored sessions -------------------------------------------------------
const stored = new Map((script.sessions ?? []).map((s) => [s.sessionId, { ...s }]));

export async function listSessions() {
  return [...stored.values()].map(({ messages: _m, ...rest }) => rest);
}

export async function getSessionMessages(sessionId) {
  const s = stored.get(sessionId);
  if (!s) throw new Error('no session ' + sessionId);
  if (s.historyThrows) throw new Error(s.historyThrows);
  return s.messages ?? [];
}

export async function deleteSession(sessionId) {
  if (!stored.delete(sessionId)) throw new Error('no session ' + sessionId);
}

// --- the conversation --------------------------------------------------------
const EXPLICIT_MODES = new Set(['default', 'plan', 'acceptEdits', 'dontAsk']);
const turns = [...(script.turns ?? [])];
let toolUseCounter = 0;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function query({ prompt, options = {} }) {
  if (typeof prompt === 'string') return oneShot(prompt, options);
  if (!EXPLICIT_MODES.has(options.permissionMode)) {
    throw new Error('stand-in: the permission mode must be passed explicitly and never hand approval to a classifier, got ' + options.permissionMode);
  }
  const sid = options.resume ?? options.sessionId;
  let mode = options.permissionMode;
  let model = options.model ?? 'default';
  let interruptRequested = false;
  let onInterrupt = null;
  const outbox = [];
  let wake = null;
  const push = (m) => {
    outbox.push(m);
    if (wake) wake();
  };
  const servers = options.mcpServers ?? {};
  const tools = {};
  for (const [name, server] of Object.entries(servers)) {
    if (server && server.type === 'sdk') for (const [t, def] of Object.entries(server.instance.tools)) tools[`mcp__${name}__${t}`] = def;
  }
  if (!stored.has(sid)) stored.set(sid, { sessionId: sid, summary: '', lastModified: Date.now(), messages: [] });

  push({
    type: 'system',
    subtype: 'init',
    session_id: sid,
    permissionMode: mode,
    model,
    tools: Object.keys(tools),
    mcp_servers: Object.keys(servers).map((name) => ({ name, status: 'connected' })),
  });

  async function useTool(step) {
    toolUseCounter += 1;
    const id = 'toolu_' + toolUseCounter;
    const name = step.tool;
    push({ type: 'assistant', uuid: 'u-' + id, session_id: sid, parent_tool_use_id: null, message: { id: 'msg-' + id, role: 'assistant', content: [{ type: 'tool_use', id, name, input: step.input ?? {} }] } });
    let input = step.input ?? {};
    let allowed = true;
    let denial = '';
    const preApproved = (options.allowedTools ?? []).includes(name);
    if (!preApproved && options.canUseTool) {
      const controller = new AbortController();
      const decision = await options.canUseTool(name, input, { signal: controller.signal, toolUseID: id, suggestions: name === 'Bash' ? [{ type: 'addRules', rules: [{ toolName: 'Bash' }], behavior: 'allow', destination: 'session' }] : undefined });
      if (decision.behavior === 'allow') input = decision.updatedInput ?? input;
      else {
        allowed = false;
        denial = decision.message ?? '';
      }
    } else if (!preApproved && mode !== 'bypassPermissions') {
      allowed = false;
      denial = 'no permission callback';
    }
    let content;
    let isError = false;
    if (!allowed) {
      content = denial;
      isError = true;
    } else if (tools[name]) {
      const r = await tools[name].handler(input, {});
      content = r.content;
      isError = r.isError === true;
    } else if (name === 'ExitPlanMode' || name === 'AskUserQuestion') {
      content = name === 'AskUserQuestion' ? 'answers: ' + JSON.stringify(input.answers ?? {}) : 'plan approved';
    } else {
      content = 'ran ' + name;
    }
    push({ type: 'user', uuid: 'r-' + id, session_id: sid, parent_tool_use_id: null, message: { role: 'user', content: [{ type: 'tool_result', tool_use_id: id, content, is_error: isError }] } });
  }

  function streamText(text, n) {
    const messageId = 'msg-' + sid.slice(0, 4) + '-' + n;
    push({ type: 'stream_event', session_id: sid, parent_tool_use_id: null, event: { type: 'message_start', message: { id: messageId } } });
    push({ type: 'stream_event', session_id: sid, parent_tool_use_id: null, event: { type: 'content_block_start', index: 0, content_block: { type: 'text', text: '' } } });
    const half = Math.ceil(text.length / 2);
    for (const piece of [text.slice(0, half), text.slice(half)]) {
      push({ type: 'stream_event', session_id: sid, parent_tool_use_id: null, event: { type: 'content_block_delta', index: 0, delta: { type: 'text_delta', text: piece } } });
    }
    push({ type: 'stream_event', session_id: sid, parent_tool_use_id: null, event: { type: 'content_block_stop', index: 0 } });
    push({ type: 'assistant', uuid: 'a-' + messageId, session_id: sid, parent_tool_use_id: null, message: { id: messageId, role: 'assistant', content: [{ type: 'text', text }] } });
  }

  async function playTurn(userText, n) {
    const s = stored.get(sid);
    if (s && !s.summary) s.summary = userText.split('\n').pop().slice(0, 50);
    const turn = turns.shift() ?? { steps: [{ text: 'No scripted turn for: ' + userText.split('\n').pop() }] };
    for (const step of turn.steps ?? []) {
      if (interruptRequested) break;
      if (step.text !== undefined) streamText(step.text, n + ':' + Math.random().toString(36).slice(2, 6));
      else if (step.tool) await useTool(step);
      else if (step.delay) await sleep(step.delay);
      else if (step.throw) throw new Error(step.throw);
      else if (step.exit !== undefined) {
        process.stderr.write('stand-in: crashing mid-turn\n');
        process.exit(step.exit);
      } else if (step.stdout) process.stdout.write(step.stdout + '\n');
      else if (step.waitForInterrupt) {
        if (!interruptRequested) await new Promise((r) => (onInterrupt = r));
        break;
      } else if (step.message) push(step.message);
    }
    if (interruptRequested) {
      push({ type: 'user', uuid: 'int-' + n, session_id: sid, parent_tool_use_id: null, message: { role: 'user', content: [{ type: 'text', text: '[Request interrupted by user]' }] } });
      push({ type: 'result', subtype: 'error_during_execution', session_id: sid, terminal_reason: 'aborted_streaming', errors: [] });
      interruptRequested = false;
      onInterrupt = null;
      return;
    }
    push({ type: 'result', subtype: 'success', session_id: sid, result: '', is_error: false });
  }

  let closed = false;
  const input = prompt[Symbol.asyncIterator]();
  const reader = (async () => {
    let n = 0;
    for (;;) {
      const next = await input.next();
      if (next.done || closed) break;
      n += 1;
      const content = next.value?.message?.content;
      await playTurn(typeof content === 'string' ? content : JSON.stringify(content), n);
    }
  })();
  let failure = null;
  let finished = false;
  reader.then(
    () => {
      finished = true;
      if (wake) wake();
    },
    (e) => {
      failure = e;
      if (wake) wake();
    },
  );

  const gen = (async function* () {
    for (;;) {
      while (outbox.length > 0) yield outbox.shift();
      if (failure) throw failure;
      if (finished || closed) return;
      await new Promise((r) => (wake = r));
      wake = null;
    }
  })();

  return Object.assign(gen, {
    async interrupt() {
      interruptRequested = true;
      onInterrupt?.();
    },
    async setPermissionMode(m) {
      if (!EXPLICIT_MODES.has(m)) throw new Error('stand-in: refused mode ' + m);
      mode = m;
      push({ type: 'system', subtype: 'status', session_id: sid, permissionMode: m });
    },
    async setModel(m) {
      model = m ?? 'default';
    },
    async applyFlagSettings() {},
    async accountInfo() {
      if (script.accountThrows) throw new Error(script.accountThrows);
      return script.account ?? { email: 'teacher@example.org', subscriptionType: 'pro' };
    },
    async supportedModels() {
      return script.models ?? [
        { value: 'default', displayName: 'Default', description: 'The account default', resolvedModel: 'claude-sonnet', supportedEffortLevels: ['low', 'medium', 'high'] },
        { value: 'haiku', displayName: 'Haiku', description: 'Fast', supportedEffortLevels: [] },
      ];
    },
    async mcpServerStatus() {
      return Object.keys(servers).map((name) => ({ name, status: 'connected' }));
    },
    close() {
      closed = true;
      if (wake) wake();
    },
  });
}

function oneShot(prompt, options) {
  return (async function* () {
    if (prompt === '/usage') {
      if (script.usageThrows) throw new Error(script.usageThrows);
      yield { type: 'system', subtype: 'local_command_output', content: script.usage ?? 'Current session: 12% used\nCurrent week (all models): 40% used\nResets Monday' };
      yield { type: 'result', subtype: 'success', result: '' };
      return;
    }
    yield { type: 'result', subtype: 'success', result: 'one-shot ' + prompt + ' ' + (options.permissionMode ?? '') };
  })();
}
