// The host door's vocabulary: the operations every host offers, their records, and
// the one reading of a host failure as text. Both hosts and every caller share it.

/** The answer of `ai_post`, members in this order. */
export interface HostAnswer {
  status: number;
  json: unknown;
  raw: string;
  error: string | null;
  ms: number;
}

/** The map-language part of the menu state. */
export interface MenuMap {
  langs: string[];
  current: string;
}

/** The state of a file on disk (`file_info`); null from the host when it does not exist. */
export interface DiskInfo {
  size: number;
  /** Milliseconds since the epoch, with the fraction. */
  mtime: number;
  /** SHA-256 of the bytes, lower-case hex. */
  sha256: string;
}

/** A recovery entry left by an editor that is no longer running: its text, or why it could not be read. */
export interface RecoveryFound {
  key: string;
  text?: string;
  error?: string;
}

export interface AgentStarted {
  generation: number;
  fresh: boolean;
}

/** A file-type filter of the open and save dialogs. */
export interface FileFilter {
  name: string;
  /** Extensions without the dot, e.g. "mgf". */
  extensions: string[];
}

export const COURSE_FILTER: FileFilter = { name: 'Mirelto Graph', extensions: ['mgf'] };

export interface OpenDialogOptions {
  title?: string;
  /** Defaults to the course filter. */
  filters?: FileFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  /** Proposed path: a bare file name, or a full path whose folder the dialog opens in. */
  defaultPath?: string;
  /** Defaults to the course filter. */
  filters?: FileFilter[];
}

export type MessageKind = 'info' | 'warning' | 'error';

export interface MessageOptions {
  title?: string;
  kind?: MessageKind;
}

export interface HostEvents {
  /** The id of the chosen menu item. */
  menu: string;
  /** A path queued by a second launch (informational: take the queue). */
  'open-file': string;
  /** One line of agent output, or its end. */
  agent: Record<string, unknown>;
}

export type HostEventName = keyof HostEvents;
export type Unsubscribe = () => void;

/**
 * Every operation resolves with the host's result or rejects with the host's
 * error string itself (a `string`, not an `Error`), exactly as the host wrote it.
 */
export interface Host {
  readonly kind: 'native' | 'stand-in';

  readText(path: string): Promise<string>;
  writeText(path: string, contents: string): Promise<null>;
  /** For each path, whether it names a file that exists now. */
  filesExist(paths: string[]): Promise<boolean[]>;
  takeOpenedFiles(): Promise<string[]>;
  fileInfo(path: string): Promise<DiskInfo | null>;
  /** Keeps this editor's recovery entry `id` (replacing it); written in order, off the window's thread. */
  recoveryWrite(id: string, text: string): Promise<null>;
  recoveryRemove(id: string): Promise<null>;
  /** Entries of editors that are no longer running. */
  recoveryList(): Promise<RecoveryFound[]>;
  /** Removes one entry of `recoveryList`. */
  recoveryDiscard(key: string): Promise<null>;
  prefsLoad(): Promise<unknown>;
  prefsSave(prefs: unknown): Promise<null>;
  keyStatus(): Promise<boolean>;
  keySet(key: string): Promise<null>;
  keyDelete(): Promise<null>;
  /** `timeout` in whole seconds; absent or null means the host's default (45). */
  aiPost(url: string, body: unknown, timeout?: number | null): Promise<HostAnswer>;
  aiModels(): Promise<unknown>;
  setMenu(lang: string, recent: string[], map?: MenuMap | null): Promise<null>;
  agentStart(): Promise<AgentStarted>;
  agentSend(msg: unknown): Promise<null>;
  agentStop(): Promise<null>;

  /** The chosen path, or null when the dialog was dismissed. */
  openFileDialog(options?: OpenDialogOptions): Promise<string | null>;
  /** The chosen path, or null when the dialog was dismissed. */
  saveFileDialog(options?: SaveDialogOptions): Promise<string | null>;
  message(text: string, options?: MessageOptions): Promise<null>;
  askYesNo(text: string, options?: MessageOptions): Promise<boolean>;
  /** http, https and mailto addresses only; anything else is refused. */
  openUrl(url: string): Promise<null>;
  revealFile(path: string): Promise<null>;
  setWindowTitle(title: string): Promise<null>;
  /** The native parts (menu bar, dialogs) follow the interface's colour theme. */
  setTheme(theme: 'system' | 'light' | 'dark'): Promise<null>;
  /** Closes the window for good; call it once the close request was allowed. */
  destroyWindow(): Promise<null>;
  /**
   * An address a frame can load `html` from, under its own policy: inline
   * scripts and styles run, https: scripts, styles and images load, nothing is
   * fetched. (A blob: or srcdoc frame would inherit the editor's policy, under
   * which no inline script runs.) The most recent 16 documents stay available.
   */
  frameDocument(html: string): Promise<string>;

  onEvent<E extends HostEventName>(name: E, handler: (payload: HostEvents[E]) => void): Unsubscribe;
  /**
   * While at least one handler is registered the window does not close by
   * itself: the handler decides and calls `destroyWindow` to close.
   */
  onCloseRequested(handler: () => void): Unsubscribe;
}

/**
 * The text of whatever a host call rejected with: the host's error string itself,
 * an Error's message, or an object's `message` (as the web view may hand it on).
 */
export function hostErrorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  if (reason && typeof reason === 'object' && typeof (reason as { message?: unknown }).message === 'string') {
    return (reason as { message: string }).message;
  }
  return String(reason);
}
