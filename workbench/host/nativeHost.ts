// The desktop host: commands go through the web view's message handler, whose
// promise carries the reply; events arrive through one page-global dispatcher.
import { EventHub } from './events';
import type { Host } from './host';
import { hostFromChannel } from './operations';

/** Name of the script message handler the host registers. */
export const BRIDGE_NAME = 'mirelto';
/** The page-global function the host calls with (event name, payload). */
export const EVENT_DISPATCHER = '__mireltoHostEvent';

export interface NativeBridge {
  postMessage(message: { cmd: string; args: Record<string, unknown> }): Promise<unknown>;
}

interface WebKitWindow {
  webkit?: { messageHandlers?: Record<string, NativeBridge | undefined> };
  [EVENT_DISPATCHER]?: (name: string, payload: unknown) => void;
}

export function nativeBridge(win: object): NativeBridge | undefined {
  const handler = (win as WebKitWindow).webkit?.messageHandlers?.[BRIDGE_NAME];
  return handler && typeof handler.postMessage === 'function' ? handler : undefined;
}

/** The host's error reaches the page as an Error (or a string); hand on its text. */
function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  if (reason && typeof reason === 'object' && typeof (reason as { message?: unknown }).message === 'string') {
    return (reason as { message: string }).message;
  }
  return String(reason);
}

export function createNativeHost(bridge: NativeBridge, win: object): Host {
  const hub = new EventHub();
  (win as WebKitWindow)[EVENT_DISPATCHER] = (name, payload) => hub.emit(name, payload);
  const call = async (cmd: string, args: Record<string, unknown>) => {
    try {
      return await bridge.postMessage({ cmd, args });
    } catch (reason) {
      throw errorText(reason);
    }
  };
  return hostFromChannel('native', call, hub);
}
