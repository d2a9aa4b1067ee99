// The messages between a player page, its sandboxed step frames and the editor around it, typed on
// both sides. All travel by postMessage with target origin "*"; the member `mirelto` names the message.

export const MESSAGE_TAG = 'mirelto';

export type PreviewTheme = 'system' | 'light' | 'dark';

/** An HTML step frame → the player page: the content height of a sandboxed step. */
export interface HeightMessage {
  mirelto: 'height';
  /** The slot id of the frame. */
  id: string;
  /** Pixels. */
  height: number;
}

/** Player page → editor: the player wrote its state (preview only). */
export interface StateMessage {
  mirelto: 'state';
  /** The player state as JSON text. */
  state: string;
}

/** Player page → editor: what the player shows (preview only). */
export interface ScreenMessage {
  mirelto: 'screen';
  /** The welcome screen is shown. */
  cover: boolean;
  /** The node shown in review mode, or null. */
  reviewing: string | null;
}

/** Player page → editor: an AI request to answer (preview only). */
export interface AiMessage {
  mirelto: 'ai';
  /** 1, 2, … per page. */
  id: number;
  /** The request body text. */
  body: string;
}

/** Editor → player page: the answer to an "ai" message. */
export interface AiResultMessage {
  mirelto: 'ai-result';
  id: number;
  /** HTTP-like status. */
  status: number;
  json: unknown;
}

/**
 * Editor → player page: the played course changed ("Apply changes"). The running player starts over on this
 * boot record, its storage holding only the seed, as a fresh page would (preview only).
 */
export interface CourseMessage {
  mirelto: 'course';
  /** The boot record as JSON text. */
  boot: string;
  /** The player state to start from, as JSON text, or null to start afresh. */
  seed: string | null;
}

/** Editor → player page: the editor's theme changed. */
export interface ThemeMessage {
  mirelto: 'theme';
  theme: PreviewTheme;
}

export type FrameMessage = HeightMessage | StateMessage | ScreenMessage | AiMessage | AiResultMessage | CourseMessage | ThemeMessage;
export type FrameMessageKind = FrameMessage['mirelto'];
export type MessageOf<K extends FrameMessageKind> = Extract<FrameMessage, { mirelto: K }>;

type Fields = Record<string, unknown>;
const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/** Reads one kind of message: its own name and the members it must carry, else null. */
export interface MessageReader<K extends FrameMessageKind> {
  kind: K;
  read(data: unknown): MessageOf<K> | null;
}

function reader<K extends FrameMessageKind>(kind: K, shape: (m: Fields) => boolean): MessageReader<K> {
  return {
    kind,
    read: (data) =>
      data && typeof data === 'object' && (data as Fields)[MESSAGE_TAG] === kind && shape(data as Fields) ? (data as MessageOf<K>) : null,
  };
}

// One reader per kind, so a page that listens for one message carries only that reader.
export const heightMessage = /* @__PURE__ */ reader('height', (m) => typeof m.id === 'string' && finite(m.height));
export const stateMessage = /* @__PURE__ */ reader('state', (m) => typeof m.state === 'string');
export const screenMessage = /* @__PURE__ */ reader(
  'screen',
  (m) => typeof m.cover === 'boolean' && (m.reviewing === null || typeof m.reviewing === 'string'),
);
export const aiMessage = /* @__PURE__ */ reader('ai', (m) => finite(m.id) && typeof m.body === 'string');
export const aiResultMessage = /* @__PURE__ */ reader('ai-result', (m) => finite(m.id) && finite(m.status) && 'json' in m);
export const courseMessage = /* @__PURE__ */ reader('course', (m) => typeof m.boot === 'string' && (m.seed === null || typeof m.seed === 'string'));
export const themeMessage = /* @__PURE__ */ reader('theme', (m) => m.theme === 'system' || m.theme === 'light' || m.theme === 'dark');

/** A message of the given kind with its members. */
export function frameMessage<K extends FrameMessageKind>(kind: K, fields: Omit<MessageOf<K>, 'mirelto'>): MessageOf<K> {
  return { [MESSAGE_TAG]: kind, ...fields } as MessageOf<K>;
}

/**
 * What was received, read as one of the messages: null for anything else (other pages' messages,
 * a known name with missing or wrongly typed members). Switch on `mirelto` to handle each kind.
 */
export function readFrameMessage(data: unknown): FrameMessage | null {
  for (const r of [heightMessage, stateMessage, screenMessage, aiMessage, aiResultMessage, courseMessage, themeMessage]) {
    const message = r.read(data);
    if (message) return message;
  }
  return null;
}

/** Sends a message to a window (a frame's, or the parent). Never throws: a closed window just misses it. */
export function postFrameMessage(target: Window | null | undefined, message: FrameMessage): void {
  try {
    target?.postMessage(message, '*');
  } catch {
    // The target went away.
  }
}

/**
 * The script a sandboxed step frame runs to report its height, as source text for its document.
 * It cannot import this module, so it is written from the same names.
 */
export function heightReporterScript(slotId: string): string {
  // JSON text with "<" escaped keeps the slot id inert inside the script.
  const id = JSON.stringify(slotId).replace(/</g, '\\u003c');
  return (
    '<script>(function(){var id=' + id + ';function r(){try{parent.postMessage({' + MESSAGE_TAG + ':"height",id:id,' +
    'height:document.documentElement.scrollHeight},"*")}catch(e){}}r();addEventListener("load",r);' +
    'try{new ResizeObserver(r).observe(document.documentElement)}catch(e){}})();<\/script>'
  );
}
