// Builds the host object from one command channel: each operation names its
// command and passes its arguments under the command's argument names.
import { EventHub } from './events';
import type { Host, HostAnswer, AgentStarted, HostEventName, HostEvents, MenuMap } from './host';
import { COURSE_FILTER } from './host';

/** Sends one command; resolves with its result or rejects with the error string. */
export type CommandChannel = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

/** The event the host sends when the window is asked to close. */
export const CLOSE_EVENT = 'close-requested';

export function hostFromChannel(kind: Host['kind'], call: CommandChannel, hub: EventHub): Host {
  const run = <T>(cmd: string, args: Record<string, unknown> = {}) => call(cmd, args) as Promise<T>;
  return {
    kind,
    readText: (path) => run<string>('read_text', { path }),
    writeText: (path, contents) => run<null>('write_text', { path, contents }),
    takeOpenedFiles: () => run<string[]>('take_opened_files'),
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
