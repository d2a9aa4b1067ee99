// The desktop host: commands go through the web view's message handler, whose
// promise carries the reply; events arrive through one page-global dispatcher.
import { EventHub } from './events';
import { hostErrorText, type Host } from './types';
import { hostFromChannel } from './operations';

/** Name of the script message handler the host registers. */
export const BRIDGE_NAME = 'mirelto';
/** The page-global function the host calls with (event name, payload). */
export const EVENT_DISPATCHER = '__mireltoHostEvent';
/** Set by the host in the editor's own top frame only: proves a call comes from it. */
export const TOKEN_GLOBAL = '__mireltoBridgeToken';

/**
 * The message handler: each call travels as the JSON text of {cmd, args, token}
 * and the answer comes back as JSON text. WebKit's own conversion of objects does
 * not keep member order, and the files the host writes (prefs.json) must.
 */
export interface NativeBridge {
  postMessage(message: string): Promise<unknown>;
}

interface WebKitWindow {
  webkit?: { messageHandlers?: Record<string, NativeBridge | undefined> };
  [EVENT_DISPATCHER]?: (name: string, payload: unknown) => void;
  [TOKEN_GLOBAL]?: string;
}

export function nativeBridge(win: object): NativeBridge | undefined {
  const handler = (win as WebKitWindow).webkit?.messageHandlers?.[BRIDGE_NAME];
  return handler && typeof handler.postMessage === 'function' ? handler : undefined;
}

export function createNativeHost(bridge: NativeBridge, win: object): Host {
  const hub = new EventHub();
  const w = win as WebKitWindow;
  // Kept in this closure only, so nothing else on the page can pick it up later.
  const token = typeof w[TOKEN_GLOBAL] === 'string' ? w[TOKEN_GLOBAL] : '';
  delete w[TOKEN_GLOBAL];
  w[EVENT_DISPATCHER] = (name, payload) => hub.emit(name, payload);
  const call = async (cmd: string, args: Record<string, unknown>) => {
    let answer: unknown;
    try {
      answer = await bridge.postMessage(JSON.stringify({ cmd, args, token }));
    } catch (reason) {
      // The host's error reaches the page as an Error (or a string); hand on its text.
      throw hostErrorText(reason);
    }
    if (typeof answer !== 'string') throw `${cmd}: the host's answer is not JSON text`;
    try {
      return JSON.parse(answer) as unknown;
    } catch {
      throw `${cmd}: the host's answer is not JSON text`;
    }
  };
  return hostFromChannel('native', call, hub);
}
