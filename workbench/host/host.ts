// The interface's one door to the host: the desktop host when the page runs inside
// the editor, else the stand-in, which is loaded only when it is needed.
import { EventHub } from './events';
import { createNativeHost, nativeBridge } from './nativeHost';
import { hostFromChannel } from './operations';
import type { StandInHost, StandInSeed } from './standInHost';
import type { Host } from './types';

export * from './types';
export type { StandInHost, StandInSeed } from './standInHost';

let current: Host | null = null;

/**
 * The stand-in behind a host whose operations wait for its module: the desktop build
 * never loads it. Events share one hub, so handlers registered before it arrives hear it.
 */
function lazyStandIn(win: Window | undefined): Host {
  const hub = new EventHub();
  let loading: Promise<StandInHost> | null = null;
  const load = () =>
    (loading ??= import('./standInHost').then(({ createStandInHost }) => {
      const standIn = createStandInHost(win?.__mireltoSeed, hub);
      if (win) win.__mirelto = standIn;
      return standIn;
    }));
  void load();
  return hostFromChannel('stand-in', async (cmd, args) => (await load()).channel(cmd, args), hub);
}

/** The native host when the page runs inside the editor, else the stand-in. */
export function getHost(): Host {
  if (current) return current;
  const win = typeof window === 'undefined' ? undefined : window;
  const bridge = win ? nativeBridge(win) : undefined;
  current = bridge ? createNativeHost(bridge, win!) : lazyStandIn(win);
  return current;
}

/** Replaces the host `getHost` returns (tests); null forgets it. */
export function installHost(host: Host | null): void {
  current = host;
}

declare global {
  interface Window {
    /** The stand-in host, for browser tests (set once it has loaded). */
    __mirelto?: StandInHost;
    /** Read once by the stand-in when it is created (set it with an init script). */
    __mireltoSeed?: StandInSeed;
  }
}
