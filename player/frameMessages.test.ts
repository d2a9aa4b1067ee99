// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import {
  aiMessage, aiResultMessage, courseMessage, frameMessage, heightMessage, heightReporterScript, postFrameMessage, readFrameMessage,
  screenMessage, stateMessage, themeMessage, type FrameMessage,
} from './frameMessages';

const READERS = [heightMessage, stateMessage, screenMessage, aiMessage, aiResultMessage, courseMessage, themeMessage];

describe('frame messages', () => {
  const valid: FrameMessage[] = [
    frameMessage('height', { id: 'slot-1', height: 320 }),
    frameMessage('state', { state: '{"lang":"en"}' }),
    frameMessage('screen', { cover: true, reviewing: null }),
    frameMessage('screen', { cover: false, reviewing: 'q1' }),
    frameMessage('ai', { id: 1, body: '{}' }),
    frameMessage('ai-result', { id: 1, status: 200, json: { judged: true } }),
    frameMessage('ai-result', { id: 2, status: 502, json: null }),
    frameMessage('course', { boot: '{"course":{}}', seed: null }),
    frameMessage('course', { boot: '{}', seed: '{"lang":"en"}' }),
    frameMessage('theme', { theme: 'dark' }),
  ];

  it.each(valid.map((m) => [m.mirelto, m]))('reads back a %s message as written', (_kind, message) => {
    expect(readFrameMessage(structuredClone(message))).toEqual(message);
    const own = READERS.find((r) => r.kind === message.mirelto)!;
    expect(own.read(message)).toEqual(message);
    // Every other reader refuses it.
    for (const r of READERS) if (r !== own) expect(r.read(message)).toBeNull();
  });

  it.each([
    ['another page’s message', { type: 'resize', height: 10 }],
    ['an unknown name', { mirelto: 'reload' }],
    ['a text', 'height'],
    ['null', null],
    ['a list', [{ mirelto: 'theme', theme: 'dark' }]],
    ['a height that is not a number', { mirelto: 'height', id: 's', height: 'tall' }],
    ['a height without a slot', { mirelto: 'height', height: 300 }],
    ['a state that is not text', { mirelto: 'state', state: { lang: 'en' } }],
    ['a screen without cover', { mirelto: 'screen', reviewing: null }],
    ['an ai request with a text id', { mirelto: 'ai', id: '1', body: '{}' }],
    ['an ai result without json', { mirelto: 'ai-result', id: 1, status: 200 }],
    ['a course whose boot is not text', { mirelto: 'course', boot: { course: {} }, seed: null }],
    ['a course without a seed member', { mirelto: 'course', boot: '{}' }],
    ['a theme outside the three', { mirelto: 'theme', theme: 'sepia' }],
  ])('refuses %s', (_name, data) => {
    expect(readFrameMessage(data)).toBeNull();
  });

  it('posts to any origin and survives a window that is gone', () => {
    const target = { postMessage: vi.fn() } as unknown as Window;
    const message = frameMessage('theme', { theme: 'system' });
    postFrameMessage(target, message);
    expect(target.postMessage).toHaveBeenCalledWith(message, '*');
    const gone = { postMessage: () => { throw new Error('detached'); } } as unknown as Window;
    expect(() => postFrameMessage(gone, message)).not.toThrow();
    expect(() => postFrameMessage(null, message)).not.toThrow();
  });

  it('reports the height from a frame as a message the reader accepts, with a hostile slot id kept inert', () => {
    const slot = 'a"</script><script>alert(1)//';
    const script = heightReporterScript(slot);
    expect(script.match(/<\/script/gi)).toHaveLength(1);
    const sent: unknown[] = [];
    const body = /^<script>([\s\S]*)<\/script>$/.exec(script)![1];
    // Run the reporter against a stand-in parent, as the frame would.
    new Function('parent', 'document', 'addEventListener', 'ResizeObserver', body)(
      { postMessage: (data: unknown, origin: string) => sent.push([data, origin]) },
      { documentElement: { scrollHeight: 432 } },
      () => undefined,
      undefined,
    );
    expect(sent).toEqual([[{ mirelto: 'height', id: slot, height: 432 }, '*']]);
    expect(heightMessage.read((sent[0] as unknown[])[0])).toEqual({ mirelto: 'height', id: slot, height: 432 });
  });
});
