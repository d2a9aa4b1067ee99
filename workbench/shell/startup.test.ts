// @vitest-environment jsdom
// The start sequence against the stand-in host: preferences first, then the menu
// state, the queued files in order, host events and the held close request.
import { installHost } from '../host/host';
import { createStandInHost } from '../host/standInHost';
import { currentLanguage } from '../prefs/i18n';
import { prefsStore } from '../prefs/prefsStore';
import { askStore, answerAsk } from '../session/ask';
import { documentSet } from '../session/documentSet';
import { documentStore, docOps } from '../session/documentStore';
import { startWorkbench } from './startup';

const course = (title: string) =>
  JSON.stringify({ info: { 'source-language': 'en', title: [{ lang: 'en', text: title }] }, nodes: [], edges: [] });

const host = createStandInHost({
  files: { '/c/one.mgf': course('One'), '/c/two.mgf': course('Two'), '/c/three.mgf': course('Three') },
  openedFiles: ['/c/one.mgf', '/c/missing.mgf', '/c/two.mgf'],
  prefs: { uiLang: 'en', theme: 'dark', recent: ['/c/old.mgf'] },
  key: 'sk-or-v1-x',
});

const until = async (what: () => boolean) => {
  for (let i = 0; i < 100 && !what(); i++) await new Promise((r) => setTimeout(r, 5));
  expect(what()).toBe(true);
};

beforeAll(async () => {
  installHost(host);
  await startWorkbench();
});

afterAll(() => installHost(null));

it('loads the preferences before anything else and applies them', () => {
  const first = host.calls.map((c) => c.cmd);
  expect(first.indexOf('prefs_load')).toBe(0);
  expect(first.indexOf('set_menu')).toBeLessThan(first.indexOf('take_opened_files'));
  expect(currentLanguage()).toBe('en');
  expect(document.documentElement.dataset.theme).toBe('dark');
  expect(prefsStore.getState().hasKey).toBe(true);
});

it('opens the queued files one after the other, reporting the missing one', () => {
  const paths = documentSet.getState().order.map((id) => (id === documentStore.getState().docId ? documentStore.getState().path : documentSet.getState().parked[id].path));
  expect(paths).toEqual(['/c/one.mgf', '/c/two.mgf']);
  expect(host.dialogs.filter((d) => d.dialog === 'message').map((d) => d.message)).toEqual([
    '/c/missing.mgf does not exist (was it moved or deleted?).',
  ]);
  expect(host.title).toBe('two.mgf — Mirelto Graph Editor');
  expect(host.menu).toEqual({
    lang: 'en',
    recent: ['/c/two.mgf', '/c/one.mgf', '/c/old.mgf'],
    map: { langs: ['en'], current: 'en' },
  });
});

it('follows menu events and second launches', async () => {
  host.raise('menu', 'new');
  await until(() => documentSet.getState().order.length === 3);
  expect(host.title).toBe('New course — Mirelto Graph Editor');
  host.secondLaunch(['/c/three.mgf']);
  await until(() => documentStore.getState().path === '/c/three.mgf');
  expect(documentSet.getState().order).toHaveLength(4);
});

it('holds the close request while a document is dirty and asks about it', async () => {
  docOps.update((d: any) => {
    d.edges = [];
  }, 'x');
  expect(host.title).toBe('• three.mgf — Mirelto Graph Editor');
  host.requestClose();
  await until(() => askStore.getState().request !== null);
  expect(host.destroyed).toBe(false);
  answerAsk({ choice: 'cancel' });
  await new Promise((r) => setTimeout(r, 10));
  expect(host.destroyed).toBe(false);
  host.requestClose();
  await until(() => askStore.getState().request !== null);
  answerAsk({ choice: 'discard' });
  await until(() => host.destroyed);
});

it('holds what the first screen can do later until the files of the launch are open', async () => {
  vi.resetModules();
  const hostModule = await import('../host/host');
  const { createStandInHost: create } = await import('../host/standInHost');
  const fresh = await import('./startup');
  const session = await import('../session/documentStore');
  // Without a start sequence (a view on its own) nothing is held.
  await fresh.afterLaunch();
  hostModule.installHost(create({ files: { '/c/one.mgf': course('One') }, openedFiles: ['/c/one.mgf'] }));
  try {
    let openWhenSettled: unknown;
    const start = fresh.startWorkbench();
    void fresh.afterLaunch().then(() => {
      openWhenSettled = session.documentStore.getState().path;
    });
    await start;
    expect(openWhenSettled).toBe('/c/one.mgf');
  } finally {
    hostModule.installHost(null);
    vi.resetModules();
  }
});
