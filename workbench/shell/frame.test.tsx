// @vitest-environment jsdom
// The frame as rendered: which toolbar groups and controls show and are enabled
// with and without a document, the problems badge, and the tab strip.
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { installHost } from '../host/host';
import { createStandInHost } from '../host/standInHost';
import { applyLanguage, setShortcutSpelling } from '../prefs/i18n';
import { openDocument, resetDocuments } from '../session/documentSet';
import { docOps, documentStore, isDirty } from '../session/documentStore';
import { prefsStore } from '../prefs/prefsStore';
import { initialUiState, uiStore } from '../session/uiStore';
import { registerAction } from './actions';
import { App } from './App';
import { filesExist } from './Welcome';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let container: HTMLDivElement;

const course = (extra: Record<string, unknown> = {}) => ({
  $schema: 'https://mirelto.org/graph/schema/v1/',
  info: {
    'course-id': '3f2b8f0e-9c1d-4b7a-8e2f-1a2b3c4d5e6f',
    'source-language': 'en',
    'other-languages': ['pt'],
    title: [{ lang: 'en', text: 'C' }, { lang: 'pt', text: 'C' }],
    author: 'Ana',
    version: '1.0.0',
    date: '2026-01-05',
    start: 'sm1',
  },
  nodes: [
    {
      id: 'sm1',
      type: 'static-md',
      position: { x: 0, y: 0 },
      title: [{ lang: 'en', text: 'Hello' }, { lang: 'pt', text: 'Olá' }],
      content: { item: [{ lang: 'en', text: 'word '.repeat(80) }, { lang: 'pt', text: 'palavra '.repeat(80) }] },
    },
  ],
  edges: [],
  ...extra,
});

const $ = (selector: string) => container.querySelector(selector) as HTMLElement | null;
const groups = () => [...container.querySelectorAll('[data-group]')].map((g) => g.getAttribute('data-group'));
const disabled = (action: string) => ($(`[data-action="${action}"]`) as HTMLButtonElement).disabled;

beforeEach(() => {
  installHost(createStandInHost());
  applyLanguage('en');
  setShortcutSpelling(true);
  uiStore.setState(initialUiState());
  docOps.setTab('canvas');
  container = document.createElement('div');
  document.body.appendChild(container);
  root = createRoot(container);
  act(() => root.render(<App />));
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  act(() => resetDocuments());
  installHost(null);
  applyLanguage('pt');
  setShortcutSpelling(null);
});

it('without a document shows the file, history, edit and app groups, and the start page', () => {
  expect(groups()).toEqual(['file', 'history', 'edit', 'app']);
  for (const action of ['save', 'undo', 'redo', 'insert', 'cut', 'copy', 'paste', 'delete']) expect(disabled(action), action).toBe(true);
  for (const action of ['new', 'open', 'prefs', 'help']) expect(disabled(action), action).toBe(false);
  expect($('[data-action="save"]')!.title).toBe('Save (Ctrl+S)');
  expect($('[role="tablist"]')).toBeNull();
  // Inside the main landmark: a level-one heading, the lead and the two first actions.
  const welcome = $('[data-welcome]')!;
  expect(welcome.closest('main')).not.toBeNull();
  expect(welcome.querySelector('h1')!.textContent).toBe('Mirelto Graph Editor');
  expect(welcome.querySelector('.wb-welcome-lead')!.textContent).toBe('Create a new course or open an existing one to start.');
  const buttons = [...welcome.querySelectorAll('.wb-welcome-actions button')].map((b) => b.textContent);
  expect(buttons).toEqual(['New course', 'Open…']);
});

describe('the start page', () => {
  const flush = () => act(async () => void (await new Promise((r) => setTimeout(r, 0))));
  const until = async (check: () => boolean) => {
    for (let i = 0; i < 100 && !check(); i++) await flush();
    expect(check()).toBe(true);
  };

  it('opens each sample course as a new copy with no file and nothing to save', async () => {
    await until(() => container.querySelectorAll('[data-sample]').length >= 2);
    const titles = [...container.querySelectorAll('[data-sample] .wb-welcome-item-title')].map((e) => e.textContent);
    expect(titles).toEqual(['Escrever um bom parágrafo', 'Sleep well']);
    const sample = $('[data-sample="sleep-well.mgf"]')!;
    act(() => sample.click());
    const state = documentStore.getState();
    expect(state.path).toBeNull();
    expect(isDirty(state)).toBe(false);
    expect((state.course as any).info.title[0].text).toBe('Sleep well');
    const firstId = (state.course as any).info['course-id'];
    expect(firstId).not.toBe('a3c9e1d4-7f2b-4c6a-8e2f-1b0f9a2c4e67');
    expect($('[data-welcome]')).toBeNull();
    // A second copy is a document of its own, with an id of its own.
    act(() => resetDocuments());
    await until(() => container.querySelector('[data-sample="sleep-well.mgf"]') !== null);
    act(() => ($('[data-sample="sleep-well.mgf"]') as HTMLElement).click());
    expect((documentStore.getState().course as any).info['course-id']).not.toBe(firstId);
  });

  it('lists the recent files, marking those that are gone instead of hiding them', async () => {
    act(() => root.unmount());
    installHost(createStandInHost({ files: { '/home/ana/here.mgf': JSON.stringify(course()) } }));
    prefsStore.setState({ recent: ['/home/ana/here.mgf', '/home/ana/gone.mgf'] });
    root = createRoot(container);
    act(() => root.render(<App />));
    await until(() => container.querySelector('.wb-welcome-item.missing') !== null);
    const items = [...container.querySelectorAll('[data-recent]')];
    expect(items.map((e) => e.getAttribute('data-recent'))).toEqual(['/home/ana/here.mgf', '/home/ana/gone.mgf']);
    expect(items[0].classList.contains('missing')).toBe(false);
    expect(items[0].textContent).toContain('here.mgf');
    expect(items[1].classList.contains('missing')).toBe(true);
    expect(items[1].textContent).toContain('/home/ana/gone.mgf does not exist');
    // The one that exists opens.
    await act(async () => (items[0] as HTMLElement).click());
    await until(() => documentStore.getState().path === '/home/ana/here.mgf');
    prefsStore.setState({ recent: [] });
  });

  it('tells gone files by reading them when the host has no existence check', async () => {
    const host = createStandInHost({ files: { '/a/here.mgf': '{}' } });
    host.filesExist = () => Promise.reject('files_exist: unknown command');
    const real = host.readText.bind(host);
    host.readText = (path: string) => (path === '/a/locked.mgf' ? Promise.reject('/a/locked.mgf: Permission denied (os error 13)') : real(path));
    installHost(host);
    expect(await filesExist(['/a/here.mgf', '/a/gone.mgf', '/a/locked.mgf'])).toEqual([true, false, null]);
  });
});

it('with a document adds the views, map and end groups, and enables what applies', () => {
  act(() => {
    openDocument(course(), { path: '/c/a.mgf', saved: true });
  });
  expect(groups()).toEqual(['file', 'history', 'edit', 'views', 'map', 'app', 'end']);
  expect(disabled('save')).toBe(false);
  expect(disabled('undo')).toBe(true);
  act(() => docOps.update((d: any) => void (d.info.author = 'Bea'), 'info:author'));
  expect(disabled('undo')).toBe(false);
  // Edit controls follow the map and the selection, once the map provides them.
  const offs = ['cut', 'delete'].map((name) => registerAction(name as 'cut', () => {}));
  act(() => {});
  expect(disabled('cut')).toBe(true);
  act(() => docOps.select({ nodes: ['sm1'] }));
  expect(disabled('cut')).toBe(false);
  expect(disabled('delete')).toBe(false);
  act(() => docOps.setTab('json'));
  expect(disabled('cut')).toBe(true);
  act(() => offs.forEach((off) => off()));
  const langs = [...container.querySelectorAll('[data-group="map"] option')].map((o) => o.textContent);
  expect(langs).toEqual(['en', 'pt']);
  expect($('[data-view="json"]')!.getAttribute('aria-pressed')).toBe('true');
});

/** The text a screen reader reads from an element's content: everything but what is hidden from it. */
function readText(el: Node): string {
  if (el instanceof Element && el.getAttribute('aria-hidden') === 'true') return '';
  return el.nodeType === Node.TEXT_NODE ? el.textContent ?? '' : [...el.childNodes].map(readText).join('');
}

it.each([
  [{}, '✓', null, /^Problems: The course is valid: no errors, no warnings\.$/],
  [{ edges: [{ from: 'sm1', to: 'zz' }] }, '✖', 'err', /^Problems: Errors 1( Warnings \d+)?$/],
])('the problems badge for %j shows %s, and its name holds what it shows', (extra, mark, cls, name) => {
  act(() => {
    openDocument(course(extra), { saved: true });
  });
  const badge = $('[data-action="problems"]')!;
  expect(badge.getAttribute('aria-label')).toBeNull();
  expect(readText(badge)).toMatch(name);
  expect(badge.textContent).toContain(mark);
  if (cls) expect(badge.querySelector(`.${cls}`)).not.toBeNull();
  act(() => badge.click());
  expect(uiStore.getState().bottom).toBe('problems');
  expect($('[aria-label="Problems"].wb-problems')).not.toBeNull();
});

it('the tab strip shows names, folders for shared names, the dirty mark and the active tab', () => {
  act(() => {
    openDocument(course(), { path: '/x/one/course.mgf', saved: true });
    openDocument(course(), { path: '/x/two/course.mgf', saved: true });
    openDocument(course(), { path: null, saved: true });
  });
  act(() => docOps.update((d: any) => void (d.info.author = 'x'), 'x'));
  const tabs = [...container.querySelectorAll('[role="tab"]')] as HTMLElement[];
  expect(tabs.map((t) => t.querySelector('.wb-tab-name')!.textContent)).toEqual(['course.mgf', 'course.mgf', 'C']);
  expect(tabs.map((t) => t.querySelector('.wb-tab-folder')?.textContent ?? null)).toEqual(['one', 'two', null]);
  expect(tabs.map((t) => t.getAttribute('aria-selected'))).toEqual(['false', 'false', 'true']);
  expect(tabs[2].className).toContain('dirty');
  expect(tabs[2].title).toBe('C — not saved to a file yet');
  expect(tabs[0].title).toBe('/x/one/course.mgf');
  // A tab holds no button: its close button stands beside it, and the tab list owns the tabs alone.
  expect(tabs[0].querySelector('button')).toBeNull();
  expect(tabs[0].nextElementSibling!.getAttribute('aria-label')).toBe('Close tab: course.mgf');
  expect(container.querySelector('[role="tablist"]')!.getAttribute('aria-owns')!.split(' ')).toEqual(tabs.map((t) => t.id));
  act(() => tabs[0].click());
  expect(([...container.querySelectorAll('[role="tab"]')] as HTMLElement[])[0].getAttribute('aria-selected')).toBe('true');
});

it('the stage says that a view is not built yet, and keeps the preview once shown', () => {
  act(() => {
    openDocument(course(), { saved: true });
  });
  expect($('[data-placeholder="canvas"]')!.textContent).toBe('“Map” arrives in a later version of the editor.');
  act(() => docOps.setTab('preview'));
  act(() => docOps.setTab('canvas'));
  expect($('[data-placeholder="preview"]')).not.toBeNull();
  expect(($('[data-placeholder="preview"]')!.parentElement as HTMLElement).hidden).toBe(true);
});
