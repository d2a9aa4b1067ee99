import { checkCall, COMMANDS } from './commands';
import { EventHub } from './events';
import { COURSE_FILTER, getHost, hostErrorText, installHost, type Host } from './host';
import { createNativeHost, EVENT_DISPATCHER, TOKEN_GLOBAL, type NativeBridge } from './nativeHost';
import { hostFromChannel, wellFormed } from './operations';
import { createStandInHost, notFound } from './standInHost';

function recordingHost(answer: (cmd: string) => unknown = () => null) {
  const sent: { cmd: string; args: Record<string, unknown> }[] = [];
  const host = hostFromChannel(
    'native',
    async (cmd, args) => {
      sent.push({ cmd, args });
      return answer(cmd);
    },
    new EventHub(),
  );
  return { host, sent };
}

describe('operations name their command and arguments', () => {
  const cases: [string, (h: Host) => Promise<unknown>, string, Record<string, unknown>][] = [
    ['readText', (h) => h.readText('/a.mgf'), 'read_text', { path: '/a.mgf' }],
    ['writeText', (h) => h.writeText('/a.mgf', '{}'), 'write_text', { path: '/a.mgf', contents: '{}' }],
    ['filesExist', (h) => h.filesExist(['/a.mgf', '/b.mgf']), 'files_exist', { paths: ['/a.mgf', '/b.mgf'] }],
    ['takeOpenedFiles', (h) => h.takeOpenedFiles(), 'take_opened_files', {}],
    ['fileInfo', (h) => h.fileInfo('/a.mgf'), 'file_info', { path: '/a.mgf' }],
    ['recoveryWrite', (h) => h.recoveryWrite('doc-1', '{}'), 'recovery_write', { id: 'doc-1', text: '{}' }],
    ['recoveryRemove', (h) => h.recoveryRemove('doc-1'), 'recovery_remove', { id: 'doc-1' }],
    ['recoveryList', (h) => h.recoveryList(), 'recovery_list', {}],
    ['recoveryDiscard', (h) => h.recoveryDiscard('123-ab/doc-1'), 'recovery_discard', { key: '123-ab/doc-1' }],
    ['prefsLoad', (h) => h.prefsLoad(), 'prefs_load', {}],
    ['prefsSave', (h) => h.prefsSave({ theme: 'dark' }), 'prefs_save', { prefs: { theme: 'dark' } }],
    ['keyStatus', (h) => h.keyStatus(), 'key_status', {}],
    ['keySet', (h) => h.keySet('sk-1'), 'key_set', { key: 'sk-1' }],
    ['keyDelete', (h) => h.keyDelete(), 'key_delete', {}],
    ['aiPost', (h) => h.aiPost('u', { a: 1 }, 30), 'ai_post', { url: 'u', body: { a: 1 }, timeout: 30 }],
    ['aiPost without timeout', (h) => h.aiPost('u', null), 'ai_post', { url: 'u', body: null, timeout: null }],
    ['aiModels', (h) => h.aiModels(), 'ai_models', {}],
    ['setMenu', (h) => h.setMenu('en', ['/r.mgf'], { langs: ['pt', 'en'], current: 'en' }), 'set_menu',
      { lang: 'en', recent: ['/r.mgf'], map: { langs: ['pt', 'en'], current: 'en' } }],
    ['setMenu without map', (h) => h.setMenu('pt', []), 'set_menu', { lang: 'pt', recent: [], map: null }],
    ['agentStart', (h) => h.agentStart(), 'agent_start', {}],
    ['agentSend', (h) => h.agentSend({ t: 'hello' }), 'agent_send', { msg: { t: 'hello' } }],
    ['agentStop', (h) => h.agentStop(), 'agent_stop', {}],
    ['openFileDialog', (h) => h.openFileDialog(), 'open_file_dialog', { title: null, filters: [COURSE_FILTER] }],
    ['saveFileDialog', (h) => h.saveFileDialog({ defaultPath: 'x.html', filters: [{ name: 'HTML', extensions: ['html'] }] }),
      'save_file_dialog', { title: null, default_path: 'x.html', filters: [{ name: 'HTML', extensions: ['html'] }] }],
    ['message', (h) => h.message('Broken', { title: 'Could not open', kind: 'error' }), 'message_dialog',
      { message: 'Broken', title: 'Could not open', kind: 'error' }],
    ['askYesNo', (h) => h.askYesNo('Sure?'), 'yes_no_dialog', { message: 'Sure?', title: null, kind: 'info' }],
    ['openUrl', (h) => h.openUrl('https://x.org'), 'open_url', { url: 'https://x.org' }],
    ['revealFile', (h) => h.revealFile('/a.mgf'), 'reveal_file', { path: '/a.mgf' }],
    ['setWindowTitle', (h) => h.setWindowTitle('a.mgf — Mirelto Graph Editor'), 'set_window_title',
      { title: 'a.mgf — Mirelto Graph Editor' }],
    ['setTheme', (h) => h.setTheme('dark'), 'set_theme', { theme: 'dark' }],
    ['destroyWindow', (h) => h.destroyWindow(), 'destroy_window', {}],
    ['frameDocument', (h) => h.frameDocument('<p>x</p>'), 'frame_document', { html: '<p>x</p>' }],
  ];
  it.each(cases)('%s', async (_label, invoke, cmd, args) => {
    const { host, sent } = recordingHost();
    await invoke(host);
    expect(sent).toEqual([{ cmd, args }]);
    // Whatever the operation sends, the host's own check accepts it.
    expect(checkCall(cmd, args)).toBeNull();
  });

  it('passes results and failures through unchanged', async () => {
    const answer = { status: 200, json: { ok: 1 }, raw: '{"ok":1}', error: null, ms: 12 };
    const { host } = recordingHost((cmd) => {
      if (cmd === 'read_text') throw '/x.mgf: Permission denied (os error 13)';
      return answer;
    });
    await expect(host.aiPost('u', {})).resolves.toBe(answer);
    await expect(host.readText('/x.mgf')).rejects.toBe('/x.mgf: Permission denied (os error 13)');
  });
});

describe('argument check', () => {
  it.each([
    ['read_text', {}, 'read_text: missing argument "path"'],
    ['read_text', { path: 7 }, 'read_text: argument "path" must be a string'],
    ['read_text', { path: null }, 'read_text: argument "path" must be a string'],
    ['write_text', { path: '/a' }, 'write_text: missing argument "contents"'],
    ['ai_post', { url: 'u', body: 1, timeout: 2.5 }, 'ai_post: argument "timeout" must be a whole number'],
    ['ai_post', { url: 'u' }, 'ai_post: missing argument "body"'],
    ['set_menu', { lang: 'pt', recent: 'x' }, 'set_menu: argument "recent" must be an array'],
    ['set_menu', { lang: 'pt', recent: [], map: [] }, 'set_menu: argument "map" must be an object'],
    ['intercept_close', { on: 'yes' }, 'intercept_close: argument "on" must be a boolean'],
    ['read_text', [], 'read_text: arguments must be an object'],
    ['format_disk', {}, 'unknown command "format_disk"'],
    ['toString', {}, 'unknown command "toString"'],
  ])('%s %j is refused', (cmd, args, error) => {
    expect(checkCall(cmd, args)).toBe(error);
  });

  it.each([
    ['ai_post', { url: 'u', body: null }],
    ['ai_post', { url: 'u', body: {}, timeout: null }],
    ['prefs_save', { prefs: null }],
    ['set_menu', { lang: 'pt', recent: [], map: null }],
    ['take_opened_files', undefined],
  ])('%s %j is accepted', (cmd, args) => {
    expect(checkCall(cmd, args)).toBeNull();
  });

  it('knows every command the interface needs', () => {
    expect(Object.keys(COMMANDS)).toEqual(expect.arrayContaining([
      'read_text', 'write_text', 'take_opened_files', 'prefs_load', 'prefs_save', 'key_set', 'key_status',
      'key_delete', 'ai_post', 'ai_models', 'agent_start', 'agent_send', 'agent_stop', 'set_menu',
    ]));
  });
});

describe('native host', () => {
  type Posted = { cmd: string; args: Record<string, unknown>; token: string };
  // The fake host reads the JSON text and answers with JSON text, like the real one.
  function fakeWindow(reply: (msg: Posted) => Promise<unknown>) {
    const posted: Posted[] = [];
    const texts: string[] = [];
    const bridge: NativeBridge = {
      postMessage: async (text) => {
        texts.push(text);
        const msg = JSON.parse(text) as Posted;
        posted.push(msg);
        return JSON.stringify(await reply(msg));
      },
    };
    const win: Record<string, unknown> = { webkit: { messageHandlers: { mirelto: bridge } }, [TOKEN_GLOBAL]: 'tok-1' };
    return { win, bridge, posted, texts };
  }

  it('keeps member order both ways: the call goes as JSON text, the answer comes back as JSON text', async () => {
    const stored = { uiLang: 'en', theme: 'dark', ai: { model: 'm', temperature: 0.2 }, recent: ['/b', '/a'] };
    const { win, bridge, texts } = fakeWindow(async (msg) => (msg.cmd === 'prefs_load' ? { z: 1, a: { y: 2, b: 3 } } : null));
    const host = createNativeHost(bridge, win);
    await host.prefsSave(stored);
    expect(texts[0]).toBe(`{"cmd":"prefs_save","args":{"prefs":${JSON.stringify(stored)}},"token":"tok-1"}`);
    const loaded = (await host.prefsLoad()) as Record<string, Record<string, unknown>>;
    expect(Object.keys(loaded)).toEqual(['z', 'a']);
    expect(Object.keys(loaded.a)).toEqual(['y', 'b']);
  });

  it.each([
    ['an object', { not: 'text' }],
    ['text that is not JSON', '{broken'],
  ])('refuses an answer that is %s with a clear error', async (_what, answer) => {
    const bridge: NativeBridge = { postMessage: async () => answer };
    const host = createNativeHost(bridge, { webkit: { messageHandlers: { mirelto: bridge } } });
    await expect(host.readText('/a.mgf')).rejects.toBe("read_text: the host's answer is not JSON text");
  });

  it('sends every call with the token the host gave the page, and hides the token', async () => {
    const { win, bridge, posted } = fakeWindow(async () => 'text');
    const host = createNativeHost(bridge, win);
    expect(TOKEN_GLOBAL in win).toBe(false);
    await expect(host.readText('/a.mgf')).resolves.toBe('text');
    expect(posted).toEqual([{ cmd: 'read_text', args: { path: '/a.mgf' }, token: 'tok-1' }]);
  });

  it('makes every string well-formed before it crosses, so a lone surrogate cannot make the call unreadable', async () => {
    // The desktop host reads each call as UTF-8 JSON; a lone surrogate has no UTF-8 form.
    const readable = (value: unknown) => (JSON.stringify(value) as string & { isWellFormed(): boolean }).isWellFormed();
    const { win, bridge, posted } = fakeWindow(async (msg) => {
      if (!readable(msg)) throw 'a host call must be JSON';
      return null;
    });
    const host = createNativeHost(bridge, win);
    const title = 'Curso \uD83D';
    await expect(host.writeText('/out/course.html', `<title>${title}</title>`)).resolves.toBeNull();
    await expect(host.agentSend({ t: 'user', text: ['ok 😀', 'x\uDE00y'], ['k\uD800']: 1 })).resolves.toBeNull();
    await expect(host.setMenu('en', ['/a\uDC00.mgf'])).resolves.toBeNull();
    expect(posted.map((m) => m.args)).toEqual([
      { path: '/out/course.html', contents: '<title>Curso \uFFFD</title>' },
      { msg: { t: 'user', text: ['ok 😀', 'x\uFFFDy'], ['k\uFFFD']: 1 } },
      { lang: 'en', recent: ['/a\uFFFD.mgf'], map: null },
    ]);
    const course = { info: { title: [{ lang: 'en', text: 'fine' }] } };
    expect(wellFormed(course)).toBe(course);
  });

  it('rejects with the host error text whether the page sees an Error or a string', async () => {
    const { win, bridge } = fakeWindow(async (msg) => {
      if (msg.cmd === 'read_text') throw new Error('/nope.mgf: No such file or directory (os error 2)');
      throw 'no OpenRouter key in the Keychain';
    });
    const host = createNativeHost(bridge, win);
    await expect(host.readText('/nope.mgf')).rejects.toBe('/nope.mgf: No such file or directory (os error 2)');
    await expect(host.aiPost('https://openrouter.ai/x', {})).rejects.toBe('no OpenRouter key in the Keychain');
  });

  it('delivers host events through the page dispatcher to the right handlers', () => {
    const { win, bridge } = fakeWindow(async () => null);
    const host = createNativeHost(bridge, win);
    const menus: string[] = [];
    const files: string[] = [];
    const offMenu = host.onEvent('menu', (id) => menus.push(id));
    host.onEvent('open-file', (path) => files.push(path));
    host.onEvent('menu', () => {
      throw new Error('a broken handler');
    });
    const dispatch = win[EVENT_DISPATCHER] as (name: string, payload: unknown) => void;
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => {});
    dispatch('menu', 'save');
    dispatch('open-file', '/w/b.mgf');
    offMenu();
    dispatch('menu', 'open');
    dispatch('unknown-event', 1);
    quiet.mockRestore();
    expect(menus).toEqual(['save']);
    expect(files).toEqual(['/w/b.mgf']);
  });

  it('asks the host to hold the close while someone listens, and to stop when nobody does', async () => {
    const { win, bridge, posted } = fakeWindow(async () => null);
    const host = createNativeHost(bridge, win);
    let asked = 0;
    const off1 = host.onCloseRequested(() => asked++);
    const off2 = host.onCloseRequested(() => asked++);
    (win[EVENT_DISPATCHER] as (n: string, p: unknown) => void)('close-requested', null);
    off1();
    off1();
    off2();
    expect(asked).toBe(2);
    expect(posted.filter((m) => m.cmd === 'intercept_close').map((m) => m.args)).toEqual([{ on: true }, { on: false }]);
  });
});

describe('getHost', () => {
  afterEach(() => {
    installHost(null);
    vi.unstubAllGlobals();
  });

  it('chooses the native host when the bridge is present', async () => {
    const postMessage = vi.fn(async () => '["/a.mgf"]');
    vi.stubGlobal('window', { webkit: { messageHandlers: { mirelto: { postMessage } } } });
    const host = getHost();
    expect(host.kind).toBe('native');
    await expect(host.takeOpenedFiles()).resolves.toEqual(['/a.mgf']);
    expect(postMessage).toHaveBeenCalledWith('{"cmd":"take_opened_files","args":{},"token":""}');
    expect(getHost()).toBe(host);
  });

  it('falls back to the seeded stand-in, loaded on first use, and exposes it for browser tests', async () => {
    const win: Window & Record<string, unknown> = {
      __mireltoSeed: { files: { '/w/a.mgf': '{"nodes":[]}' }, openedFiles: ['/w/a.mgf'] },
    } as never;
    vi.stubGlobal('window', win);
    const host = getHost();
    expect(host.kind).toBe('stand-in');
    const heard: string[] = [];
    // Registered before the stand-in has arrived, still heard once it has.
    host.onEvent('menu', (id) => heard.push(id));
    await expect(host.takeOpenedFiles()).resolves.toEqual(['/w/a.mgf']);
    await expect(host.readText('/w/a.mgf')).resolves.toBe('{"nodes":[]}');
    await expect(host.readText('/w/missing.mgf')).rejects.toBe(notFound('/w/missing.mgf'));
    const standIn = win.__mirelto!;
    expect(standIn.calls.map((c) => c.cmd)).toEqual(['take_opened_files', 'read_text', 'read_text']);
    standIn.raise('menu', 'save');
    expect(heard).toEqual(['save']);
    // The window's close goes to the interface once it listens through the door.
    const off = host.onCloseRequested(() => heard.push('close'));
    await vi.waitFor(() => expect(standIn.calls.at(-1)).toEqual({ cmd: 'intercept_close', args: { on: true } }));
    standIn.requestClose();
    expect(heard).toEqual(['save', 'close']);
    expect(standIn.destroyed).toBe(false);
    off();
    expect(getHost()).toBe(host);
  });
});

describe('stand-in host', () => {
  it('keeps files in memory with the desktop error texts', async () => {
    const host = createStandInHost({ files: { '/w/a.mgf': 'A' } });
    await expect(host.readText('/w/missing.mgf')).rejects.toBe('/w/missing.mgf: No such file or directory (os error 2)');
    expect(notFound('x')).toBe('x: No such file or directory (os error 2)');
    await expect(host.readText('/w/')).rejects.toBe('/w/: Is a directory (os error 21)');
    await host.writeText('/w/b.mgf', 'B');
    await expect(host.readText('/w/b.mgf')).resolves.toBe('B');
    expect(host.files.get('/w/b.mgf')).toBe('B');
    host.failNext('write_text', '/w/a.mgf: Permission denied (os error 13)');
    await expect(host.writeText('/w/a.mgf', 'changed')).rejects.toBe('/w/a.mgf: Permission denied (os error 13)');
    await expect(host.readText('/w/a.mgf')).resolves.toBe('A');
    await expect(host.writeText('/w/a.mgf', 'changed')).resolves.toBeNull();
  });

  it('refuses badly typed calls as the desktop host does', async () => {
    const host = createStandInHost();
    await expect(host.readText(42 as unknown as string)).rejects.toBe('read_text: argument "path" must be a string');
    await expect(host.writeText('/a', undefined as unknown as string)).rejects.toBe(
      'write_text: missing argument "contents"',
    );
  });

  it('hands each queued path out once, including those of a second launch, with one event each', async () => {
    const host = createStandInHost({ openedFiles: ['a.mgf'] });
    const events: string[] = [];
    host.onEvent('open-file', (p) => events.push(p));
    await expect(host.takeOpenedFiles()).resolves.toEqual(['a.mgf']);
    await expect(host.takeOpenedFiles()).resolves.toEqual([]);
    host.secondLaunch(['/f/b.mgf', '/f/c.json']);
    expect(events).toEqual(['/f/b.mgf', '/f/c.json']);
    await expect(host.takeOpenedFiles()).resolves.toEqual(['/f/b.mgf', '/f/c.json']);
    await expect(host.takeOpenedFiles()).resolves.toEqual([]);
  });

  it('stores prefs as values, not shared objects', async () => {
    const host = createStandInHost();
    await expect(host.prefsLoad()).resolves.toEqual({});
    const prefs = { ui: { lang: 'en' } };
    await host.prefsSave(prefs);
    prefs.ui.lang = 'es';
    await expect(host.prefsLoad()).resolves.toEqual({ ui: { lang: 'en' } });
  });

  it('guards the AI proxy like the desktop host: address, key, then the double', async () => {
    const host = createStandInHost();
    await expect(host.aiPost('https://evil.example/api', {})).rejects.toBe(
      'refused: https://evil.example/api is not an OpenRouter address',
    );
    await expect(host.aiPost('https://openrouter.ai/api/v1/chat/completions', {})).rejects.toBe(
      'no OpenRouter key in the Keychain',
    );
    await expect(host.keySet('   ')).rejects.toBe('empty key');
    await expect(host.keyStatus()).resolves.toBe(false);
    await host.keySet('sk-test');
    await expect(host.keyStatus()).resolves.toBe(true);
    const seen: unknown[] = [];
    host.aiPostDouble = (url, body, timeout) => {
      seen.push({ url, body, timeout });
      return { status: 200, json: { ok: true }, raw: '{"ok":true}', error: null, ms: 3 };
    };
    await expect(host.aiPost('https://openrouter.ai/api/v1/chat/completions', { m: 1 }, 60)).resolves.toEqual({
      status: 200, json: { ok: true }, raw: '{"ok":true}', error: null, ms: 3,
    });
    expect(seen).toEqual([{ url: 'https://openrouter.ai/api/v1/chat/completions', body: { m: 1 }, timeout: 60 }]);
    await host.keyDelete();
    await expect(host.keyStatus()).resolves.toBe(false);
  });

  it('answers dialogs from the queues and records what was shown', async () => {
    const host = createStandInHost({ openAnswers: ['/w/a.mgf'], saveAnswers: [null], yesNoAnswers: [true] });
    await expect(host.openFileDialog()).resolves.toBe('/w/a.mgf');
    await expect(host.openFileDialog()).resolves.toBeNull();
    await expect(host.saveFileDialog({ defaultPath: 'course.mgf' })).resolves.toBeNull();
    await expect(host.askYesNo('Replace?')).resolves.toBe(true);
    await expect(host.askYesNo('Again?')).resolves.toBe(false);
    await host.message('The file is not valid JSON.', { title: 'Could not open', kind: 'error' });
    expect(host.dialogs.map((d) => d.dialog)).toEqual(['open', 'open', 'save', 'yes-no', 'yes-no', 'message']);
    expect(host.dialogs[2]).toMatchObject({ defaultPath: 'course.mgf', filters: [COURSE_FILTER] });
    expect(host.dialogs[5]).toMatchObject({ title: 'Could not open', kind: 'error' });
  });

  it.each([
    ['https://openrouter.ai/keys', true],
    ['http://localhost:8080/x', true],
    ['mailto:help@mirelto.org', true],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['ftp://x.org/', false],
    ['https://', false],
  ])('openUrl %s allowed: %s', async (url, allowed) => {
    const host = createStandInHost();
    const outcome = host.openUrl(url);
    if (allowed) await expect(outcome).resolves.toBeNull();
    else await expect(outcome).rejects.toBe(`refused: ${url} is not a web or mail address`);
    expect(host.openedUrls).toEqual(allowed ? [url] : []);
  });

  it('hands the close request to the interface only while it listens', async () => {
    const host = createStandInHost();
    let asked = 0;
    const off = host.onCloseRequested(() => asked++);
    await Promise.resolve();
    host.requestClose();
    expect(asked).toBe(1);
    expect(host.destroyed).toBe(false);
    await host.destroyWindow();
    expect(host.destroyed).toBe(true);

    const other = createStandInHost();
    other.onCloseRequested(() => {})();
    await new Promise((r) => setTimeout(r, 0));
    other.requestClose();
    expect(other.destroyed).toBe(true);
    off();
  });

  it('hands out frame documents that hold the given text', async () => {
    const { resolveObjectURL } = await import('node:buffer');
    const host = createStandInHost();
    const html = '<!doctype html><script>parent.postMessage("hi", "*")</script>';
    const url = await host.frameDocument(html);
    expect(url.startsWith('blob:')).toBe(true);
    await expect(resolveObjectURL(url)!.text()).resolves.toBe(html);
    await expect(host.frameDocument(7 as unknown as string)).rejects.toBe('frame_document: argument "html" must be a string');
  });

  it('tracks the title and the menu state', async () => {
    const host = createStandInHost();
    expect(host.title).toBe('Mirelto Graph Editor');
    await host.setWindowTitle('• a.mgf — Mirelto Graph Editor');
    expect(host.title).toBe('• a.mgf — Mirelto Graph Editor');
    await host.setMenu('en', ['/r.mgf']);
    expect(host.menu).toEqual({ lang: 'en', recent: ['/r.mgf'], map: null });
  });

  it('runs an agent double and tags its output with the generation', async () => {
    const host = createStandInHost();
    await expect(host.agentStart()).rejects.toBe('node-missing');
    await expect(host.agentSend({ t: 'x' })).rejects.toBe('the agent is not running');
    const out: Record<string, unknown>[] = [];
    host.onEvent('agent', (m) => out.push(m));
    host.agentDouble = {
      start: (emit) => emit({ t: 'ready' }),
      receive: (msg, emit) => emit({ t: 'echo', msg }),
    };
    await expect(host.agentStart()).resolves.toEqual({ generation: 1, fresh: true });
    await expect(host.agentStart()).resolves.toEqual({ generation: 1, fresh: false });
    await host.agentSend({ t: 'hi' });
    await host.agentStop();
    expect(out).toEqual([
      { t: 'ready', gen: 1 },
      { t: 'echo', msg: { t: 'hi' }, gen: 1 },
      { t: 'exit', code: 0, gen: 1 },
    ]);
    expect(host.agentRunning).toBe(false);
  });
});

describe('hostErrorText', () => {
  it.each([
    ['plain', 'plain'],
    [new Error('boxed'), 'boxed'],
    [{ message: 'as the web view hands it on' }, 'as the web view hands it on'],
    [42, '42'],
  ])('%s', (reason, text) => expect(hostErrorText(reason)).toBe(text));
});
