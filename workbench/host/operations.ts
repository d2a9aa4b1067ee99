// Builds the host object from one command channel: each operation names its
// command and passes its arguments under the command's argument names.
import { EventHub } from './events';
import { COURSE_FILTER, type Host, type HostAnswer, type AgentStarted, type DiskInfo, type HostEventName, type HostEvents, type MenuMap, type RecoveryFound } from './types';

/** Sends one command; resolves with its result or rejects with the error string. */
export type CommandChannel = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

/** The event the host sends when the window is asked to close. */
export const CLOSE_EVENT = 'close-requested';

// A UTF-16 surrogate without its partner: it has no UTF-8 form, so the host
// could not read a call that carried one.
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/**
 * `value` with every lone surrogate in its strings and member names replaced by
 * U+FFFD, as a UTF-8 encoder would; values that need no change come back as they are.
 */
export function wellFormed(value: unknown): unknown {
  if (typeof value === 'string') return value.replace(LONE_SURROGATE, '\uFFFD');
  if (Array.isArray(value)) {
    let copy: unknown[] | null = null;
    value.forEach((item, i) => {
      const fixed = wellFormed(item);
      if (fixed !== item) (copy ??= value.slice())[i] = fixed;
    });
    return copy ?? value;
  }
  if (value && typeof value === 'object' && Object.getPrototypeOf(value) === Object.prototype) {
    let copy: Record<string, unknown> | null = null;
    for (const [key, item] of Object.entries(value)) {
      const fixedKey = wellFormed(key) as string;
      const fixed = wellFormed(item);
      if (fixedKey !== key || fixed !== item) {
        copy ??= { ...(value as Record<string, unknown>) };
        if (fixedKey !== key) delete copy[key];
        copy[fixedKey] = fixed;
      }
    }
    return copy ?? value;
  }
  return value;
}

export function hostFromChannel(kind: Host['kind'], call: CommandChannel, hub: EventHub): Host {
  const run = <T>(cmd: string, args: Record<string, unknown> = {}) => {
    let sent: Record<string, unknown>;
    try {
      sent = wellFormed(args) as Record<string, unknown>;
    } catch (error) {
      // Arguments nested too deep to walk could not cross either.
      return Promise.reject(`${cmd}: arguments cannot be sent (${error instanceof Error ? error.message : String(error)})`);
    }
    return call(cmd, sent) as Promise<T>;
  };
  return {
    kind,
    readText: (path) => run<string>('read_text', { path }),
    writeText: (path, contents) => run<null>('write_text', { path, contents }),
    filesExist: (paths) => run<boolean[]>('files_exist', { paths }),
    takeOpenedFiles: () => run<string[]>('take_opened_files'),
    fileInfo: (path) => run<DiskInfo | null>('file_info', { path }),
    recoveryWrite: (id, text) => run<null>('recovery_write', { id, text }),
    recoveryRemove: (id) => run<null>('recovery_remove', { id }),
    recoveryList: () => run<RecoveryFound[]>('recovery_list'),
    recoveryDiscard: (key) => run<null>('recovery_discard', { key }),
    prefsLoad: () => run<unknown>('prefs_load'),
    prefsSave: (prefs) => run<null>('prefs_save', { prefs }),
    keyStatus: () => run<boolean>('key_status'),
    keySet: (key) => run<null>('key_set', { key }),
    keyDelete: () => run<null>('key_delete'),
    aiPost: (url, body, timeout) => run<HostAnswer>('ai_post', { url, body, timeout: timeout ?? null }),
    aiModels: () => run<unknown>('ai_models'),
    setMenu: (lang: string, recent: string[], map?: MenuMap | null) =>
      run<null>('set_menu', { lang, recent, map: map ?? null }),
    agentStart: () => run<AgentStarted>('agent_start'),
    agentSend: (msg) => run<null>('agent_send', { msg }),
    agentStop: () => run<null>('agent_stop'),

    openFileDialog: (options = {}) =>
      run<string | null>('open_file_dialog', {
        title: options.title ?? null,
        filters: options.filters ?? [COURSE_FILTER],
      }),
    saveFileDialog: (options = {}) =>
      run<string | null>('save_file_dialog', {
        title: options.title ?? null,
        default_path: options.defaultPath ?? null,
        filters: options.filters ?? [COURSE_FILTER],
      }),
    message: (message, options = {}) =>
      run<null>('message_dialog', { message, title: options.title ?? null, kind: options.kind ?? 'info' }),
    askYesNo: (message, options = {}) =>
      run<boolean>('yes_no_dialog', { message, title: options.title ?? null, kind: options.kind ?? 'info' }),
    openUrl: (url) => run<null>('open_url', { url }),
    revealFile: (path) => run<null>('reveal_file', { path }),
    setWindowTitle: (title) => run<null>('set_window_title', { title }),
    setTheme: (theme) => run<null>('set_theme', { theme }),
    destroyWindow: () => run<null>('destroy_window'),
    frameDocument: (html) => run<string>('frame_document', { html }),

    onEvent<E extends HostEventName>(name: E, handler: (payload: HostEvents[E]) => void) {
      return hub.on(name, handler as (payload: unknown) => void);
    },
    onCloseRequested(handler) {
      const off = hub.on(CLOSE_EVENT, () => handler());
      if (hub.count(CLOSE_EVENT) === 1) void call('intercept_close', { on: true }).catch(logFailure);
      let active = true;
      return () => {
        if (!active) return;
        active = false;
        off();
        if (hub.count(CLOSE_EVENT) === 0) void call('intercept_close', { on: false }).catch(logFailure);
      };
    },
  };
}

function logFailure(reason: unknown): void {
  console.error('host: close interception failed:', reason);
}
