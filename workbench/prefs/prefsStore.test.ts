// @vitest-environment jsdom
// The preferences store: defaults completed member by member, saving whole members
// and its effects (language, theme, menu state), and the key status.
import { installHost } from '../host/host';
import { createStandInHost, type StandInHost } from '../host/standInHost';
import { applyLanguage, currentLanguage } from './i18n';
import { completePrefs, defaultPrefs, loadPrefs, prefsStore, refreshKey, savePrefs, setMenuStateSender } from './prefsStore';

let host: StandInHost;
let menuSends = 0;

function start(seed: Parameters<typeof createStandInHost>[0] = {}) {
  host = createStandInHost(seed);
  installHost(host);
}

beforeEach(() => {
  menuSends = 0;
  setMenuStateSender(() => {
    menuSends += 1;
  });
  prefsStore.setState({ ...defaultPrefs(), loaded: false, hasKey: false });
});

afterEach(() => {
  setMenuStateSender(null);
  installHost(null);
  applyLanguage('pt');
  delete document.documentElement.dataset.theme;
});

describe('completing a stored record', () => {
  it('takes top-level members and completes the groups member by member', () => {
    const prefs = completePrefs({ uiLang: 'es', ai: { temperature: 1 } });
    expect(prefs.uiLang).toBe('es');
    expect(prefs.ai).toEqual({ ...defaultPrefs().ai, temperature: 1 });
    expect({ ...prefs, uiLang: 'pt', ai: defaultPrefs().ai }).toEqual(defaultPrefs());
  });

  it.each([
    ['not a list', { recent: 'a.mgf' }, []],
    ['with a number', { recent: ['/a.mgf', 3, null, '/b.mgf'] }, ['/a.mgf', '/b.mgf']],
  ])('keeps only the text entries of recent (%s)', (_name, stored, recent) => {
    expect(completePrefs(stored).recent).toEqual(recent);
  });

  it.each([null, 'text', [1], 42])('gives the defaults for %j', (stored) => {
    expect(completePrefs(stored)).toEqual(defaultPrefs());
  });

  it('never brings back the planning mode, and ignores unknown languages and themes', () => {
    const prefs = completePrefs({ agent: { mode: 'plan' }, uiLang: 'fr', theme: 'blue', extra: 1 });
    expect(prefs.agent.mode).toBe('ask');
    expect(prefs.uiLang).toBe('pt');
    expect(prefs.theme).toBe('system');
    expect('extra' in prefs).toBe(false);
  });
});

describe('load', () => {
  it('applies language and theme, sends the menu state once and asks for the key', async () => {
    start({ prefs: { uiLang: 'en', theme: 'dark' }, key: 'sk-or-1' });
    await loadPrefs();
    const s = prefsStore.getState();
    expect(s.loaded).toBe(true);
    expect(s.hasKey).toBe(true);
    expect(currentLanguage()).toBe('en');
    expect(document.documentElement.lang).toBe('en');
    expect(document.documentElement.dataset.theme).toBe('dark');
    expect(menuSends).toBe(1);
  });

  it('counts a failed load as an empty record', async () => {
    start({ prefs: { uiLang: 'es' } });
    host.failNext('prefs_load', 'prefs.json: expected value at line 1 column 1');
    await loadPrefs();
    expect(prefsStore.getState()).toMatchObject({ ...defaultPrefs(), loaded: true });
    expect(currentLanguage()).toBe('pt');
  });
});

describe('save', () => {
  beforeEach(async () => {
    start();
    await loadPrefs();
    menuSends = 0;
  });

  it('writes the seven members in order, with plan stored as ask', async () => {
    await savePrefs({ agent: { ...defaultPrefs().agent, mode: 'plan' } });
    expect(Object.keys(host.prefs as object)).toEqual(['uiLang', 'theme', 'ai', 'judge', 'agent', 'sidebar', 'recent']);
    expect((host.prefs as { agent: { mode: string } }).agent.mode).toBe('ask');
    expect(prefsStore.getState().agent.mode).toBe('plan');
  });

  it.each([
    [{ uiLang: 'es' as const }, 1, 'es'],
    [{ recent: ['/x.mgf'] }, 1, 'pt'],
    [{ theme: 'light' as const }, 0, 'pt'],
    [{ sidebar: { inspector: 500, preview: 440 } }, 0, 'pt'],
  ])('%j sends the menu state %i time(s)', async (changes, sends, lang) => {
    await savePrefs(changes);
    expect(menuSends).toBe(sends);
    expect(currentLanguage()).toBe(lang);
  });

  it('applies and removes a forced theme, in the page and in the native parts', async () => {
    await savePrefs({ theme: 'light' });
    expect(document.documentElement.dataset.theme).toBe('light');
    await savePrefs({ theme: 'system' });
    expect(document.documentElement.dataset.theme).toBeUndefined();
    // The load in beforeEach sent the stored choice first.
    expect(host.calls.filter((c) => c.cmd === 'set_theme').map((c) => c.args.theme)).toEqual(['system', 'light', 'system']);
  });

  it('keeps the new values for this run when writing fails', async () => {
    host.failNext('prefs_save', '/cfg/prefs.json: Permission denied (os error 13)');
    await savePrefs({ recent: ['/x.mgf'] });
    expect(prefsStore.getState().recent).toEqual(['/x.mgf']);
  });
});

describe('refreshKey', () => {
  it('is false when the key store fails', async () => {
    start({ key: 'sk-or-1' });
    prefsStore.setState({ hasKey: true });
    host.failNext('key_status', 'no OpenRouter key in the Keychain');
    await refreshKey();
    expect(prefsStore.getState().hasKey).toBe(false);
    await refreshKey();
    expect(prefsStore.getState().hasKey).toBe(true);
  });
});
