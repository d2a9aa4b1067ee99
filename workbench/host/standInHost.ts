// The host for a plain browser: files, preferences and the key in memory, dialogs
// answered from queues, AI and agent by replaceable doubles; same error texts.
import { checkCall } from './commands';
import { EventHub } from './events';
import type { AgentStarted, FileFilter, Host, HostAnswer, HostEventName, HostEvents, MessageKind, RecoveryFound } from './types';
import { CLOSE_EVENT, hostFromChannel } from './operations';

/** The stand-in's OpenRouter base address (as the desktop host's default). */
export const STAND_IN_AI_BASE = 'https://openrouter.ai/';

export interface StandInSeed {
  /** Files by path. */
  files?: Record<string, string>;
  /** Paths queued as if named on the command line. */
  openedFiles?: string[];
  /** The stored preferences (absent: `prefs_load` answers {}). */
  prefs?: unknown;
  /** The stored OpenRouter key. */
  key?: string;
  /** Answers of the open dialog, in order; null = dismissed. */
  openAnswers?: (string | null)[];
  /** Answers of the save dialog, in order; null = dismissed. */
  saveAnswers?: (string | null)[];
  /** Answers of the yes/no dialog, in order. */
  yesNoAnswers?: boolean[];
  /**
   * Where OpenRouter requests really go (a local test server): `ai_post` and
   * `ai_models` forward there with the stored key, answering as the desktop host does.
   */
  aiForward?: string;
  /** Recovery entries left by an editor that is no longer running. */
  leftBehind?: RecoveryFound[];
}

export interface DialogRecord {
  dialog: 'open' | 'save' | 'message' | 'yes-no';
  title: string | null;
  message?: string;
  kind?: MessageKind;
  defaultPath?: string | null;
  filters?: FileFilter[];
}

export interface CallRecord {
  cmd: string;
  args: Record<string, unknown>;
}

export type AiPostDouble = (url: string, body: unknown, timeout: number | null) => HostAnswer | Promise<HostAnswer>;
export type AiModelsDouble = () => unknown;

/** What the stand-in does for the agent; absent, `agent_start` fails with "node-missing". */
export interface AgentDouble {
  /** Called on start; `emit` sends an "agent" event (the generation is added when missing). */
  start?(emit: (message: Record<string, unknown>) => void, generation: number): void;
  receive(msg: unknown, emit: (message: Record<string, unknown>) => void): void;
  stop?(): void;
}

export interface StandInHost extends Host {
  readonly kind: 'stand-in';
  /** Every file by path; tests may read and change it directly. */
  readonly files: Map<string, string>;
  /** This editor's recovery entries by id. */
  readonly recovery: Map<string, string>;
  /** Entries of editors that are gone, as `recovery_list` finds them. */
  readonly leftBehind: RecoveryFound[];
  /** The preferences as last saved, or undefined when none were. */
  prefs: unknown;
  /** The stored key, or null. */
  key: string | null;
  readonly openAnswers: (string | null)[];
  readonly saveAnswers: (string | null)[];
  readonly yesNoAnswers: boolean[];
  /** Every dialog shown, in order. */
  readonly dialogs: DialogRecord[];
  /** Every command called, in order, with its arguments. */
  readonly calls: CallRecord[];
  readonly openedUrls: string[];
  readonly revealed: string[];
  /** The last title set (starts as the program's name). */
  readonly title: string;
  /** The last menu state sent with `setMenu`, or null. */
  readonly menu: { lang: string; recent: string[]; map: unknown } | null;
  readonly destroyed: boolean;
  readonly agentRunning: boolean;

  /** Runs one command as the desktop host's message handler would: its result, or a rejection with its error string. */
  channel(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** The next call of `cmd` fails with `error` (once). */
  failNext(cmd: string, error: string): void;
  /** Queues paths as a second launch would, sending one "open-file" event per path. */
  secondLaunch(paths: string[]): void;
  /** Sends a host event to the interface, e.g. a "menu" choice. */
  raise<E extends HostEventName>(name: E, payload: HostEvents[E]): void;
  /** The close button: handed to the interface when it listens, else the window closes. */
  requestClose(): void;
  aiPostDouble: AiPostDouble;
  aiModelsDouble: AiModelsDouble;
  agentDouble: AgentDouble | null;
}

const PROGRAM_NAME = 'Mirelto Graph Editor';
const PLAIN_NAME = /^[A-Za-z0-9_-]{1,100}$/;

/** The desktop host's time limit rule: whole seconds from 5 to 600, 45 when absent. */
function limitSeconds(timeout: number | null): number {
  if (timeout === null || !Number.isFinite(timeout)) return 45;
  return Math.min(600, Math.max(5, Math.trunc(timeout)));
}

function isRecordValue(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

/** Sends a request to the forwarding address and answers as the desktop host's proxy. */
async function forward(target: string, key: string | null, body: unknown, timeout: number | null): Promise<HostAnswer> {
  const started = performance.now();
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), limitSeconds(timeout) * 1000);
  try {
    const res = await fetch(target, {
      method: body === undefined ? 'GET' : 'POST',
      headers: key === null ? {} : { Authorization: `Bearer ${key}`, 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: abort.signal,
    });
    const raw = await res.text();
    let json: unknown = null;
    try {
      json = JSON.parse(raw);
    } catch {
      json = null;
    }
    let error: string | null = null;
    if (res.status >= 400) {
      const message = isRecordValue(json) && isRecordValue(json.error) ? json.error.message : undefined;
      error = typeof message === 'string' ? message : `request failed (${res.status})`;
    } else if (json === null) {
      error = 'unreadable answer';
    }
    return { status: res.status, json, raw, error, ms: Math.round(performance.now() - started) };
  } catch (e) {
    const error = abort.signal.aborted ? `Timeout was reached` : e instanceof Error ? e.message : String(e);
    return { status: 0, json: null, raw: '', error, ms: Math.round(performance.now() - started) };
  } finally {
    clearTimeout(timer);
  }
}

/** The desktop host's read error for a path that does not exist. */
export function notFound(path: string): string {
  return `${path}: No such file or directory (os error 2)`;
}

const offlineAnswer: AiPostDouble = () => ({
  status: 0,
  json: null,
  raw: '',
  error: 'Could not connect to server',
  ms: 0,
});

/** Where a frame document lives in a plain browser: the test server's frame
 *  store when the page came from it (own policy, like the desktop host), else a blob. */
async function frameAddress(html: string): Promise<string> {
  if (typeof location !== 'undefined' && /^https?:$/.test(location.protocol) && typeof fetch === 'function') {
    try {
      const answer = await fetch(FRAME_STORE, { method: 'POST', body: html });
      if (answer.ok) return new URL(await answer.text(), location.href).href;
    } catch {
      /* no frame store: fall back to a blob */
    }
  }
  return URL.createObjectURL(new Blob([html], { type: 'text/html' }));
}

/** The test server's frame store (tests/e2e/serve.mjs). */
export const FRAME_STORE = '/__frames';

function isFolderPath(path: string): boolean {
  return path === '' || path.endsWith('/');
}

async function sha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
}

function copyJson<T>(value: T): T {
  return value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T);
}

/** A stand-in; `hub` is given when another host object shares its events. */
export function createStandInHost(seed: StandInSeed = {}, hub: EventHub = new EventHub()): StandInHost {
  const files = new Map<string, string>(Object.entries(seed.files ?? {}));
  const mtimes = new Map<string, number>();
  let opened = [...(seed.openedFiles ?? [])];
  const failures = new Map<string, string>();
  let intercepting = false;
  let agentGeneration = 0;
  let agentRunning = false;

  const forwardBase = seed.aiForward ? (seed.aiForward.endsWith('/') ? seed.aiForward : seed.aiForward + '/') : null;

  const emitAgent = (message: Record<string, unknown>) =>
    hub.emit('agent', 'gen' in message ? message : { ...message, gen: agentGeneration });

  const handlers: Record<string, (args: Record<string, unknown>) => unknown> = {
    read_text: ({ path }) => {
      const p = path as string;
      if (isFolderPath(p) && p !== '') throw `${p}: Is a directory (os error 21)`;
      const text = files.get(p);
      if (text === undefined) throw notFound(p);
      return text;
    },
    files_exist: ({ paths }) => (paths as unknown[]).map((p) => typeof p === 'string' && files.has(p)),
    write_text: ({ path, contents }) => {
      const p = path as string;
      if (isFolderPath(p)) throw p === '' ? notFound(p) : `${p}: Is a directory (os error 21)`;
      files.set(p, contents as string);
      mtimes.set(p, Date.now());
      return null;
    },
    file_info: async ({ path }) => {
      const p = path as string;
      const text = files.get(p);
      if (text === undefined) return null;
      return { size: new TextEncoder().encode(text).length, mtime: mtimes.get(p) ?? 0, sha256: await sha256Hex(text) };
    },
    recovery_write: ({ id, text }) => {
      if (!PLAIN_NAME.test(id as string)) throw `not a recovery entry name: ${id as string}`;
      standIn.recovery.set(id as string, text as string);
      return null;
    },
    recovery_remove: ({ id }) => {
      if (!PLAIN_NAME.test(id as string)) throw `not a recovery entry name: ${id as string}`;
      standIn.recovery.delete(id as string);
      return null;
    },
    recovery_list: () => standIn.leftBehind,
    recovery_discard: ({ key }) => {
      const at = standIn.leftBehind.findIndex((entry) => entry.key === key);
      if (at < 0 && !/^[A-Za-z0-9_-]{1,100}\/[A-Za-z0-9_-]{1,100}$/.test(key as string)) {
        throw `not a recovery entry: ${key as string}`;
      }
      if (at >= 0) standIn.leftBehind.splice(at, 1);
      return null;
    },
    take_opened_files: () => {
      const list = opened;
      opened = [];
      return list;
    },
    prefs_load: () => (standIn.prefs === undefined ? {} : copyJson(standIn.prefs)),
    prefs_save: ({ prefs }) => {
      standIn.prefs = copyJson(prefs);
      return null;
    },
    key_set: ({ key }) => {
      if ((key as string).trim() === '') throw 'empty key';
      standIn.key = (key as string).trim();
      return null;
    },
    key_status: () => standIn.key !== null && standIn.key !== '',
    key_delete: () => {
      standIn.key = null;
      return null;
    },
    ai_post: async ({ url, body, timeout }) => {
      const u = url as string;
      if (u.length < STAND_IN_AI_BASE.length || !u.startsWith(STAND_IN_AI_BASE)) {
        throw `refused: ${u} is not an OpenRouter address`;
      }
      if (!standIn.key || standIn.key.trim() === '') throw 'no OpenRouter key in the Keychain';
      return standIn.aiPostDouble(u, copyJson(body), (timeout as number | null | undefined) ?? null);
    },
    ai_models: async () => {
      if (forwardBase !== null) {
        // As the desktop host: no key, and any JSON answer is passed on as it is.
        const answer = await forward(forwardBase + 'api/v1/models', null, undefined, null);
        if (answer.status === 0) throw answer.error ?? 'request failed';
        if (answer.json === null) throw 'unreadable answer';
        return answer.json;
      }
      return standIn.aiModelsDouble();
    },
    agent_start: () => {
      const double = standIn.agentDouble;
      if (!double) throw 'node-missing';
      if (agentRunning) return { generation: agentGeneration, fresh: false } satisfies AgentStarted;
      agentGeneration += 1;
      agentRunning = true;
      double.start?.(emitAgent, agentGeneration);
      return { generation: agentGeneration, fresh: true } satisfies AgentStarted;
    },
    agent_send: ({ msg }) => {
      if (!agentRunning || !standIn.agentDouble) throw 'the agent is not running';
      standIn.agentDouble.receive(copyJson(msg), emitAgent);
      return null;
    },
    agent_stop: () => {
      if (agentRunning) {
        agentRunning = false;
        standIn.agentDouble?.stop?.();
        emitAgent({ t: 'exit', code: 0 });
      }
      return null;
    },
    set_menu: ({ lang, recent, map }) => {
      menu = { lang: lang as string, recent: [...(recent as string[])], map: copyJson(map ?? null) };
      return null;
    },
    open_file_dialog: ({ title, filters }) => {
      standIn.dialogs.push({ dialog: 'open', title: (title as string | null) ?? null, filters: filters as FileFilter[] });
      return standIn.openAnswers.length ? standIn.openAnswers.shift()! : null;
    },
    save_file_dialog: ({ title, default_path, filters }) => {
      standIn.dialogs.push({
        dialog: 'save',
        title: (title as string | null) ?? null,
        defaultPath: (default_path as string | null) ?? null,
        filters: filters as FileFilter[],
      });
      return standIn.saveAnswers.length ? standIn.saveAnswers.shift()! : null;
    },
    message_dialog: ({ message, title, kind }) => {
      standIn.dialogs.push({
        dialog: 'message',
        title: (title as string | null) ?? null,
        message: message as string,
        kind: ((kind as MessageKind | null) ?? 'info'),
      });
      return null;
    },
    yes_no_dialog: ({ message, title, kind }) => {
      standIn.dialogs.push({
        dialog: 'yes-no',
        title: (title as string | null) ?? null,
        message: message as string,
        kind: ((kind as MessageKind | null) ?? 'info'),
      });
      return standIn.yesNoAnswers.length ? standIn.yesNoAnswers.shift()! : false;
    },
    open_url: ({ url }) => {
      const u = url as string;
      if (!/^(https?:\/\/[^\s]+|mailto:[^\s]+)$/i.test(u)) throw `refused: ${u} is not a web or mail address`;
      standIn.openedUrls.push(u);
      return null;
    },
    reveal_file: ({ path }) => {
      const p = path as string;
      if (!files.has(p)) throw notFound(p);
      standIn.revealed.push(p);
      return null;
    },
    set_window_title: ({ title: t }) => {
      title = t as string;
      if (typeof document !== 'undefined') document.title = title;
      return null;
    },
    set_theme: ({ theme }) => {
      const choice = theme as string;
      if (choice !== 'system' && choice !== 'light' && choice !== 'dark') {
        throw 'set_theme: the theme must be "system", "light" or "dark"';
      }
      return null;
    },
    destroy_window: () => {
      destroyed = true;
      return null;
    },
    frame_document: async ({ html }) => frameAddress(html as string),
    intercept_close: ({ on }) => {
      intercepting = on as boolean;
      return null;
    },
  };

  let title = PROGRAM_NAME;
  let menu: StandInHost['menu'] = null;
  let destroyed = false;

  const call = async (cmd: string, args: Record<string, unknown>) => {
    standIn.calls.push({ cmd, args: copyJson(args) });
    const refused = checkCall(cmd, args);
    if (refused) throw refused;
    const failure = failures.get(cmd);
    if (failure !== undefined) {
      failures.delete(cmd);
      throw failure;
    }
    return copyJson(await handlers[cmd]!(args));
  };

  const base = hostFromChannel('stand-in', call, hub);
  // A literal (not Object.assign) so the getters stay live.
  const standIn: StandInHost = {
    ...base,
    kind: 'stand-in' as const,
    files,
    recovery: new Map<string, string>(),
    leftBehind: copyJson(seed.leftBehind ?? []),
    prefs: copyJson(seed.prefs),
    key: seed.key ?? null,
    openAnswers: [...(seed.openAnswers ?? [])],
    saveAnswers: [...(seed.saveAnswers ?? [])],
    yesNoAnswers: [...(seed.yesNoAnswers ?? [])],
    dialogs: [] as DialogRecord[],
    calls: [] as CallRecord[],
    openedUrls: [] as string[],
    revealed: [] as string[],
    get title() {
      return title;
    },
    get menu() {
      return menu;
    },
    get destroyed() {
      return destroyed;
    },
    get agentRunning() {
      return agentRunning;
    },
    failNext(cmd: string, error: string) {
      failures.set(cmd, error);
    },
    secondLaunch(paths: string[]) {
      opened.push(...paths);
      for (const path of paths) hub.emit('open-file', path);
    },
    raise<E extends HostEventName>(name: E, payload: HostEvents[E]) {
      hub.emit(name, payload);
    },
    requestClose() {
      if (destroyed) return;
      if (intercepting && hub.count(CLOSE_EVENT) > 0) hub.emit(CLOSE_EVENT, null);
      else destroyed = true;
    },
    aiPostDouble:
      forwardBase === null
        ? offlineAnswer
        : (url: string, body: unknown, timeout: number | null) => forward(forwardBase + url.slice(STAND_IN_AI_BASE.length), standIn.key ?? '', body, timeout),
    aiModelsDouble: (() => ({ data: [] })) as AiModelsDouble,
    agentDouble: null as AgentDouble | null,
    channel: call,
  };
  return standIn;
}
