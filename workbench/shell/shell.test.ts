// @vitest-environment jsdom
// The shell's wiring: menu actions (and which wait for a dialog to close), the
// in-browser accelerators, the menu state sent to the host, panel commands,
// tab labels and where a problem leads.
import { installHost } from '../host/host';
import { createStandInHost, type StandInHost } from '../host/standInHost';
import { applyLanguage } from '../prefs/i18n';
import { defaultPrefs, prefsStore } from '../prefs/prefsStore';
import { askStore, answerAsk, confirm } from '../session/ask';
import { documentSet, openDocument, resetDocuments } from '../session/documentSet';
import { documentStore, docOps } from '../session/documentStore';
import { initialUiState, uiStore } from '../session/uiStore';
import type { Problem } from '../session/diagnostics';
import { registerAction, sidebarCommand, sidebarPressed } from './actions';
import { acceleratorAction, handleKeyDown } from './keyboard';
import { dispatchMenu } from './menu';
import { installMenuState, resetMenuState, sendMenuState } from './menuState';
import { goToProblem } from './ProblemsPanel';
import { tabInfos } from './TabStrip';

const course = (langs: string[] = ['pt']) => ({
  info: { 'source-language': langs[0], 'other-languages': langs.slice(1), title: [{ lang: langs[0], text: 'C' }] },
  nodes: [{ id: 'sm1', type: 'static-md', position: { x: 0, y: 0 } }],
  edges: [],
});

let host: StandInHost;
const live = () => documentStore.getState();
const menuCalls = () => host.calls.filter((c) => c.cmd === 'set_menu');

beforeEach(() => {
  host = createStandInHost({ files: { '/c/a.mgf': JSON.stringify(course()) } });
  installHost(host);
  prefsStore.setState({ ...defaultPrefs(), loaded: true });
  uiStore.setState(initialUiState());
  applyLanguage('en');
});

afterEach(() => {
  resetDocuments();
  askStore.setState({ request: null });
  installHost(null);
  resetMenuState();
  applyLanguage('pt');
  docOps.setTab('canvas');
});

describe('menu actions', () => {
  it.each([
    ['new', true],
    ['open', true],
    ['close-tab', true],
    ['next-tab', true],
    ['recent:/c/a.mgf', true],
    ['save', false],
    ['prefs', false],
    ['tab-json', false],
  ])('"%s" while a dialog is open is ignored: %s', async (action, blocked) => {
    openDocument(course(), { path: '/c/z.mgf', saved: true });
    openDocument(course(), { path: null, saved: true });
    uiStore.setState({ modal: 'help' });
    host.openAnswers.push('/c/a.mgf');
    host.saveAnswers.push('/c/new.mgf');
    const before = JSON.stringify([documentSet.getState().order, live().docId, live().tab, host.calls.length]);
    await dispatchMenu(action);
    const after = JSON.stringify([documentSet.getState().order, live().docId, live().tab, host.calls.length]);
    expect(after === before && uiStore.getState().modal === 'help').toBe(blocked);
  });

  it('a pending question counts as an open dialog', async () => {
    const answered = confirm('sure?');
    expect(askStore.getState().request).not.toBeNull();
    await dispatchMenu('new');
    expect(documentSet.getState().order).toEqual([]);
    answerAsk({ choice: 'cancel' });
    await answered;
  });

  it('switches the map language only to a course language, and always resends the menu state', async () => {
    installMenuState();
    openDocument(course(['pt', 'en']), { saved: true });
    sendMenuState();
    const sends = menuCalls().length;
    await dispatchMenu('map-lang:en');
    expect(live().canvasLang).toBe('en');
    await dispatchMenu('map-lang:fr');
    expect(live().canvasLang).toBe('en');
    expect(menuCalls().length).toBe(sends + 2);
  });

  it('inserts only known node types, through the canvas', async () => {
    const inserted: (string | undefined)[] = [];
    const off = registerAction('insert', (type) => {
      inserted.push(type);
    });
    openDocument(course(), { saved: true });
    await dispatchMenu('insert:quiz');
    await dispatchMenu('insert:banana');
    off();
    expect(inserted).toEqual(['quiz']);
  });

  it('deletes only on the map, with no dialog and the focus outside text fields', async () => {
    let deletes = 0;
    const off = registerAction('delete', () => {
      deletes += 1;
    });
    openDocument(course(), { saved: true });
    await dispatchMenu('delete');
    docOps.setTab('json');
    await dispatchMenu('delete');
    docOps.setTab('canvas');
    const input = document.createElement('input');
    document.body.appendChild(input);
    input.focus();
    await dispatchMenu('delete');
    input.remove();
    uiStore.setState({ modal: 'help' });
    await dispatchMenu('delete');
    off();
    expect(deletes).toBe(1);
  });

  it('clears the recent list and saves it', async () => {
    prefsStore.setState({ recent: ['/a.mgf'] });
    await dispatchMenu('recent-clear');
    expect(prefsStore.getState().recent).toEqual([]);
    expect(host.prefs).toMatchObject({ recent: [] });
  });

  it('routes undo to the document unless a text field has the focus', async () => {
    openDocument(course(), { saved: true });
    docOps.update((d: any) => {
      d.edges = [];
    }, 'x');
    const input = document.createElement('textarea');
    document.body.appendChild(input);
    input.focus();
    document.execCommand = vi.fn(() => true);
    await dispatchMenu('undo');
    expect(document.execCommand).toHaveBeenCalledWith('undo');
    expect(live().past).toHaveLength(1);
    input.blur();
    input.remove();
    await dispatchMenu('undo');
    expect(live().past).toHaveLength(0);
  });
});

describe('panel commands', () => {
  beforeEach(() => {
    openDocument(course(), { saved: true });
  });

  it('the sidebar closes an open agent panel and hides the inspector', () => {
    uiStore.setState({ agent: true, inspector: true });
    expect(sidebarPressed()).toBe(true);
    sidebarCommand();
    expect(uiStore.getState()).toMatchObject({ agent: false, inspector: false });
  });

  it('the sidebar flips the preview side panel on the preview, else the inspector', () => {
    sidebarCommand();
    expect(uiStore.getState().inspector).toBe(true);
    docOps.setTab('preview');
    expect(sidebarPressed()).toBe(true);
    sidebarCommand();
    expect(uiStore.getState()).toMatchObject({ previewSide: false, inspector: true });
  });

  it('problems toggles the bottom panel; agent and sidebar need a document', async () => {
    await dispatchMenu('problems');
    expect(uiStore.getState().bottom).toBe('problems');
    await dispatchMenu('problems');
    expect(uiStore.getState().bottom).toBeNull();
    resetDocuments();
    await dispatchMenu('agent');
    await dispatchMenu('sidebar');
    await dispatchMenu('problems');
    expect(uiStore.getState()).toMatchObject({ agent: false, inspector: false, bottom: null });
  });
});

describe('menu state', () => {
  beforeEach(() => installMenuState());

  it('is sent only when language, recent list or map languages change', () => {
    sendMenuState();
    sendMenuState();
    openDocument(course(['pt', 'es']), { saved: true });
    sendMenuState();
    docOps.update((d: any) => {
      d.edges = [];
    }, 'x');
    sendMenuState();
    const sent = menuCalls().map((c) => c.args);
    expect(sent).toEqual([
      { lang: 'pt', recent: [], map: { langs: [], current: 'en' } },
      { lang: 'pt', recent: [], map: { langs: ['pt', 'es'], current: 'pt' } },
    ]);
  });

  it('is not sent before the preferences are loaded', () => {
    prefsStore.setState({ loaded: false });
    sendMenuState(true);
    expect(menuCalls()).toEqual([]);
  });
});

describe('keyboard', () => {
  const key = (k: string, mods: Partial<Record<'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey', boolean>> = {}, code?: string) => ({
    key: k,
    code,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    ...mods,
  });

  it.each([
    [key('Tab', { ctrlKey: true }), false, 'next-tab'],
    [key('Tab', { ctrlKey: true, shiftKey: true }), false, 'prev-tab'],
    [key('º', { ctrlKey: true, altKey: true }, 'Digit0'), false, 'sidebar'],
    [key('A', { metaKey: true, shiftKey: true }), false, 'agent'],
    [key('n', { ctrlKey: true }), false, 'new'],
    [key('o', { ctrlKey: true }), false, 'open'],
    [key('s', { ctrlKey: true }), true, 'save'],
    [key('S', { ctrlKey: true, shiftKey: true }), false, 'save-as'],
    [key('z', { ctrlKey: true }), false, 'undo'],
    [key('z', { ctrlKey: true }), true, null],
    [key('Z', { ctrlKey: true, shiftKey: true }), false, 'redo'],
    [key('d', { ctrlKey: true }), false, 'duplicate'],
    [key('d', { ctrlKey: true }), true, null],
    [key('0', { ctrlKey: true }), false, 'fit'],
    [key('m', { ctrlKey: true }), false, 'tab-canvas'],
    [key('j', { ctrlKey: true }), false, 'tab-json'],
    [key('p', { ctrlKey: true }), false, 'tab-preview'],
    [key(',', { ctrlKey: true }), false, 'prefs'],
    [key('L', { ctrlKey: true, shiftKey: true }), false, 'layout'],
    [key('M', { ctrlKey: true, shiftKey: true }), false, 'problems'],
    [key('n', {}), false, null],
    [key('x', { ctrlKey: true }), false, null],
  ])('%j (in a text field: %s) → %s', (input, inText, action) => {
    expect(acceleratorAction(input, inText)).toBe(action);
  });

  function press(init: KeyboardEventInit, native = false): KeyboardEvent {
    const e = new KeyboardEvent('keydown', { cancelable: true, bubbles: true, ...init });
    handleKeyDown(e, native);
    return e;
  }

  it('Ctrl+digit goes to a tab, 9 to the last, and does nothing while a dialog is open', () => {
    const ids = [1, 2].map(() => openDocument(course(), { saved: true }));
    const e = press({ key: '1', ctrlKey: true }, true);
    expect(e.defaultPrevented).toBe(true);
    expect(live().docId).toBe(ids[0]);
    press({ key: '5', ctrlKey: true }, true);
    expect(live().docId).toBe(ids[0]);
    press({ key: '9', ctrlKey: true }, true);
    expect(live().docId).toBe(ids[1]);
    uiStore.setState({ modal: 'prefs' });
    const blocked = press({ key: '1', ctrlKey: true }, true);
    expect(blocked.defaultPrevented).toBe(true);
    expect(live().docId).toBe(ids[1]);
  });

  it('leaves the accelerators to the native menu inside the host', () => {
    const e = press({ key: 'n', ctrlKey: true }, true);
    expect(e.defaultPrevented).toBe(false);
    expect(documentSet.getState().order).toEqual([]);
    press({ key: 'n', ctrlKey: true }, false);
    expect(documentSet.getState().order).toHaveLength(1);
  });

  it('on the map: Escape clears the selection and Ctrl+A selects every node', () => {
    openDocument({ ...course(), nodes: [{ id: 'sm1' }, { id: 'q1' }] }, { saved: true });
    press({ key: 'a', ctrlKey: true });
    expect(live().selection.nodes).toEqual(['sm1', 'q1']);
    press({ key: 'Escape' });
    expect(live().selection.nodes).toEqual([]);
  });
});

describe('tab labels', () => {
  it('add the folder only where two open files share a name', () => {
    const a = openDocument(course(), { path: '/x/one/course.mgf', saved: true });
    const b = openDocument(course(), { path: '/x/two/course.mgf', saved: true });
    const c = openDocument(course(), { path: '/x/two/other.mgf', saved: true });
    const d = openDocument(course(), { path: null, saved: false });
    expect(tabInfos([a, b, c, d])).toEqual([
      { id: a, name: 'course.mgf', folder: 'one', path: '/x/one/course.mgf', dirty: false },
      { id: b, name: 'course.mgf', folder: 'two', path: '/x/two/course.mgf', dirty: false },
      { id: c, name: 'other.mgf', folder: null, path: '/x/two/other.mgf', dirty: false },
      { id: d, name: 'C', folder: null, path: null, dirty: true },
    ]);
  });
});

describe('going to a problem', () => {
  const problem = (fields: Partial<Problem>): Problem => ({
    level: 'error',
    where: 'graph',
    message: 'm',
    code: 'rule.x',
    params: {},
    source: 'rules',
    ...fields,
  });

  beforeEach(() => {
    openDocument(course(), { saved: true });
    docOps.setTab('json');
    docOps.select({ nodes: ['sm1'] });
  });

  it('reveals an edge on the map', () => {
    goToProblem(problem({ where: 'edge sm1 -> q1', edge: 2 }));
    expect(live().tab).toBe('canvas');
    expect(live().selection).toEqual({ nodes: [], edge: 2 });
  });

  it('clears the selection for the course information and the translations', () => {
    goToProblem(problem({ where: 'translations', level: 'warning' }));
    expect(live().selection).toEqual({ nodes: [], edge: null });
  });

  it('does nothing for the graph', () => {
    goToProblem(problem({ where: 'graph' }));
    expect(live().tab).toBe('json');
    expect(live().selection.nodes).toEqual(['sm1']);
  });
});
