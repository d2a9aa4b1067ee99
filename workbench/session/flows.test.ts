// The document set and the file flows over the stand-in host: open, save, close,
// quit, recent files, the window title and the host error texts.
import { installHost } from '../host/host';
import { createStandInHost, type StandInHost } from '../host/standInHost';
import { applyLanguage, setShortcutSpelling } from '../prefs/i18n';
import { prefsStore } from '../prefs/prefsStore';
import { askStore, answerAsk } from './ask';
import {
  activateDocument,
  closeDocument,
  cycleDocument,
  dirtyDocuments,
  documentSet,
  documentState,
  goToDocument,
  moveDocumentTab,
  openDocument,
  registerFlush,
  resetDocuments,
} from './documentSet';
import { documentStore, docOps, isDirty } from './documentStore';
import {
  closeTabFlow,
  displayName,
  newCourseFlow,
  openCourseFlow,
  quitFlow,
  saveCourseFlow,
  syncWindowTitle,
  resetWindowTitle,
  windowTitle,
} from './flows';
import { hostErrorMessage, KeyedError } from './hostErrors';
import { uiStore } from './uiStore';

const placed = (title: string) => ({
  info: { 'source-language': 'en', title: [{ lang: 'en', text: title }], start: 'sm1' },
  nodes: [{ id: 'sm1', type: 'static-md', position: { x: 0, y: 0 }, title: [] }],
  edges: [],
});
const text = (c: unknown) => JSON.stringify(c, null, 2) + '\n';

let host: StandInHost;
const live = () => documentStore.getState();
const order = () => documentSet.getState().order;
const edit = (label = 'x') =>
  docOps.update((d: any) => {
    d.info.title[0].text += '!';
  }, label);

/** Answers every question with the next of the given choices, recording the questions. */
const answerers: (() => void)[] = [];
function answerQuestions(...choices: string[]): string[] {
  const asked: string[] = [];
  const off = askStore.subscribe((s) => {
    if (!s.request) return;
    asked.push(s.request.message);
    const choice = choices.shift() ?? 'cancel';
    queueMicrotask(() => answerAsk({ choice }));
  });
  answerers.push(off);
  return asked;
}

beforeEach(() => {
  applyLanguage('en');
  setShortcutSpelling(false);
  host = createStandInHost({
    files: {
      '/c/a.mgf': text(placed('A')),
      '/c/b.mgf': text(placed('B')),
      '/d/a.mgf': text(placed('A2')),
      '/c/old.json': text(placed('Old')),
      '/c/loose.mgf': text({ nodes: [{ id: 'sm1', type: 'static-md' }] }),
      '/c/broken.mgf': '{\n  "nodes": [1,]\n}',
      '/c/list.mgf': '[1, 2]',
    },
  });
  installHost(host);
  prefsStore.setState({ recent: [], loaded: true });
});

afterEach(() => {
  for (const off of answerers.splice(0)) off();
  resetDocuments();
  askStore.setState({ request: null });
  uiStore.setState({ modal: null, inspector: false });
  installHost(null);
  applyLanguage('pt');
  setShortcutSpelling(null);
  vi.useRealTimers();
});

describe('document set', () => {
  async function openThree() {
    for (const p of ['/c/a.mgf', '/c/b.mgf', '/d/a.mgf']) await openCourseFlow(p);
    return order().slice();
  }

  it('parks the live document whole and restores it with its history', async () => {
    const [a, b] = (await openThree()).slice(0, 2);
    activateDocument(a);
    edit();
    const edited = live().course;
    activateDocument(b);
    expect(live().docId).toBe(b);
    expect(documentSet.getState().parked[a].course).toBe(edited);
    expect(documentSet.getState().parked[b]).toBeUndefined();
    activateDocument(a);
    expect(live().course).toBe(edited);
    docOps.undo();
    expect(isDirty(live())).toBe(false);
  });

  it.each([
    ['the middle tab shows the former third', 1, 2],
    ['the last tab shows the new last', 2, 1],
  ])('closing %s', async (_name, closeAt, showAt) => {
    const ids = await openThree();
    activateDocument(ids[closeAt]);
    closeDocument(ids[closeAt]);
    expect(live().docId).toBe(ids[showAt]);
    expect(order()).toEqual(ids.filter((_, i) => i !== closeAt));
  });

  it('closing the only tab leaves no document; a parked tab closes without showing', async () => {
    const ids = await openThree();
    closeDocument(ids[0]);
    expect(live().docId).toBe(ids[2]);
    closeDocument(ids[1]);
    closeDocument(ids[2]);
    expect(live().course).toBeNull();
    expect(order()).toEqual([]);
    closeDocument('nope');
  });

  it('cycles with wrap-around and goes to tab n, 9 meaning the last', async () => {
    const ids = await openThree();
    cycleDocument(1);
    expect(live().docId).toBe(ids[0]);
    cycleDocument(-1);
    expect(live().docId).toBe(ids[2]);
    goToDocument(2);
    expect(live().docId).toBe(ids[1]);
    goToDocument(9);
    expect(live().docId).toBe(ids[2]);
    goToDocument(5);
    expect(live().docId).toBe(ids[2]);
  });

  it('does nothing on cycling a single tab', async () => {
    await openCourseFlow('/c/a.mgf');
    const before = live();
    cycleDocument(1);
    expect(live()).toBe(before);
  });

  it.each([
    [0, 2, false, [1, 0, 2]],
    [0, 2, true, [1, 2, 0]],
    [2, 0, false, [2, 0, 1]],
    [1, 1, true, [0, 1, 2]],
  ])('moves tab %i next to tab %i (after: %s)', async (moved, target, after, expected) => {
    const ids = await openThree();
    moveDocumentTab(ids[moved], ids[target], after);
    expect(order()).toEqual(expected.map((i) => ids[i]));
  });

  it('lists dirty documents in tab order with the live one first', async () => {
    const ids = await openThree();
    for (const id of ids) {
      activateDocument(id);
      edit();
    }
    activateDocument(ids[1]);
    expect(dirtyDocuments()).toEqual([ids[1], ids[0], ids[2]]);
  });

  it('flushes pending edits before parking, so typing lands in the right document', async () => {
    const [a, b] = (await openThree()).slice(0, 2);
    activateDocument(a);
    let pending = true;
    const off = registerFlush(() => {
      if (pending) edit('json');
      pending = false;
    });
    activateDocument(b);
    off();
    expect(isDirty(documentState(a)!)).toBe(true);
    expect(isDirty(documentState(b)!)).toBe(false);
  });

  it('closes the languages and probe dialogs when another document comes on screen', async () => {
    const [a] = await openThree();
    uiStore.setState({ modal: 'languages' });
    activateDocument(a);
    expect(uiStore.getState().modal).toBeNull();
    uiStore.setState({ modal: 'help' });
    cycleDocument(1);
    expect(uiStore.getState().modal).toBe('help');
  });
});

describe('opening', () => {
  const messages = () => host.dialogs.filter((d) => d.dialog === 'message');

  it('opens a file clean, in its style, first in the recent list', async () => {
    uiStore.setState({ inspector: true });
    const id = await openCourseFlow('/c/a.mgf');
    expect(live().docId).toBe(id);
    expect(live().path).toBe('/c/a.mgf');
    expect(isDirty(live())).toBe(false);
    expect(live().layoutRequested).toBe(0);
    expect(uiStore.getState().inspector).toBe(false);
    expect(prefsStore.getState().recent).toEqual(['/c/a.mgf']);
  });

  it('asks for a layout when a node has no position', async () => {
    await openCourseFlow('/c/loose.mgf');
    expect(live().layoutRequested).toBeGreaterThan(0);
  });

  it('never reads a file that is open or being opened again', async () => {
    const reads = () => host.calls.filter((c) => c.cmd === 'read_text').length;
    const [first, second] = await Promise.all([openCourseFlow('/c/a.mgf'), openCourseFlow('/c/a.mgf')]);
    expect(first).not.toBeNull();
    expect(second).toBeNull();
    await openCourseFlow('/c/b.mgf');
    expect(await openCourseFlow('/c/a.mgf')).toBe(first);
    expect(live().docId).toBe(first);
    expect(reads()).toBe(2);
    expect(order()).toHaveLength(2);
  });

  it.each([
    ['/c/missing.mgf', '/c/missing.mgf does not exist (was it moved or deleted?).'],
    ['/c/broken.mgf', 'The file is not valid JSON.\nsyntax error at line 2, column 15'],
    ['/c/list.mgf', "The file has no 'nodes': it is not an Mirelto Graph course."],
  ])('refuses %s with one error box and leaves the session alone', async (path, message) => {
    await openCourseFlow('/c/a.mgf');
    const before = live();
    expect(await openCourseFlow(path)).toBeNull();
    expect(messages()).toEqual([expect.objectContaining({ title: 'Could not open', message, kind: 'error' })]);
    expect(live()).toBe(before);
    expect(order()).toHaveLength(1);
    expect(await openCourseFlow(path)).toBeNull();
  });

  it('opens through the dialog, and stops when it is dismissed', async () => {
    host.openAnswers.push(null, '/c/b.mgf');
    expect(await openCourseFlow()).toBeNull();
    await openCourseFlow();
    expect(live().path).toBe('/c/b.mgf');
  });
});

describe('new course', () => {
  it('is clean, untitled on disk, in the interface language, titled "New course"', () => {
    applyLanguage('es');
    newCourseFlow();
    expect(isDirty(live())).toBe(false);
    expect(live().path).toBeNull();
    expect((live().course as any).info['source-language']).toBe('es');
    expect((live().course as any).info.title).toEqual([{ lang: 'es', text: 'Nuevo curso' }]);
    expect(live().canvasLang).toBe('es');
  });
});

describe('saving', () => {
  const saveDialogs = () => host.dialogs.filter((d) => d.dialog === 'save');

  it('writes in place to an .mgf path in the file style and marks it clean', async () => {
    host.files.set('/c/tabs.mgf', '{\n\t"nodes": []\n}');
    await openCourseFlow('/c/tabs.mgf');
    docOps.update((d: any) => {
      d.edges = [];
    }, 'x');
    expect(await saveCourseFlow(false)).toBe(true);
    expect(saveDialogs()).toEqual([]);
    expect(host.files.get('/c/tabs.mgf')).toBe('{\n\t"nodes": [],\n\t"edges": []\n}');
    expect(isDirty(live())).toBe(false);
  });

  it.each([
    ['/c/old.json', '/c/old.mgf', '/c/picked.JSON', '/c/picked.mgf'],
    [null, 'acoes-cia.mgf', '/c/out', '/c/out.mgf'],
  ])('shows the save dialog for %s proposing %s and normalises the choice', async (path, proposed, chosen, written) => {
    if (path) await openCourseFlow(path);
    else openDocument({ ...placed('Ações & Cia') }, { saved: true });
    host.saveAnswers.push(chosen);
    expect(await saveCourseFlow(false)).toBe(true);
    expect(saveDialogs()[0].defaultPath).toBe(proposed);
    expect(host.files.has(written)).toBe(true);
    expect(live().path).toBe(written);
    expect(prefsStore.getState().recent[0]).toBe(written);
  });

  it('save as always asks; a dismissed dialog changes nothing', async () => {
    await openCourseFlow('/c/a.mgf');
    edit();
    host.saveAnswers.push(null);
    expect(await saveCourseFlow(true)).toBe(false);
    expect(live().path).toBe('/c/a.mgf');
    expect(isDirty(live())).toBe(true);
  });

  it('records the course taken before the write; edits made meanwhile keep it dirty', async () => {
    await openCourseFlow('/c/a.mgf');
    edit();
    const taken = live().course;
    const saving = saveCourseFlow(false);
    edit('y');
    expect(await saving).toBe(true);
    expect(live().savedCourse).toBe(taken);
    expect(isDirty(live())).toBe(true);
    expect(JSON.parse(host.files.get('/c/a.mgf')!).info.title[0].text).toBe('A!');
  });

  it('saves a parked document into its own state', async () => {
    const a = (await openCourseFlow('/c/a.mgf'))!;
    edit();
    const saving = saveCourseFlow(false, a);
    await openCourseFlow('/c/b.mgf');
    expect(await saving).toBe(true);
    expect(isDirty(documentState(a)!)).toBe(false);
  });

  it('reports a failed write and keeps path and snapshot', async () => {
    await openCourseFlow('/c/a.mgf');
    edit();
    host.failNext('write_text', '/c/a.mgf: Read-only file system (os error 30)');
    expect(await saveCourseFlow(false)).toBe(false);
    expect(host.dialogs.at(-1)).toMatchObject({ title: 'Could not save', message: '/c/a.mgf is on a read-only disk.' });
    expect(isDirty(live())).toBe(true);
  });
});

describe('closing a tab', () => {
  it('asks about a dirty tab after showing it: cancel keeps, discard closes, save saves and closes', async () => {
    const a = (await openCourseFlow('/c/a.mgf'))!;
    edit();
    const b = (await openCourseFlow('/c/b.mgf'))!;
    const asked = answerQuestions('cancel', 'discard');
    expect(await closeTabFlow(a)).toBe(false);
    expect(live().docId).toBe(a);
    expect(asked[0]).toBe('“a.mgf” has changes that were not saved. What should happen to them?');
    expect(await closeTabFlow(a)).toBe(true);
    expect(order()).toEqual([b]);
    expect(host.files.get('/c/a.mgf')).toBe(text(placed('A')));
  });

  it('saving from the question writes the file before closing', async () => {
    const a = (await openCourseFlow('/c/a.mgf'))!;
    edit();
    answerQuestions('save');
    expect(await closeTabFlow(a)).toBe(true);
    expect(JSON.parse(host.files.get('/c/a.mgf')!).info.title[0].text).toBe('A!');
  });

  it('closes a clean parked tab without showing it', async () => {
    const a = (await openCourseFlow('/c/a.mgf'))!;
    const b = (await openCourseFlow('/c/b.mgf'))!;
    const seen: (string | null)[] = [];
    const off = documentStore.subscribe((s) => seen.push(s.docId));
    expect(await closeTabFlow(a)).toBe(true);
    off();
    expect(seen.every((id) => id === b)).toBe(true);
  });
});

describe('quitting', () => {
  it('closes at once with nothing dirty', async () => {
    await openCourseFlow('/c/a.mgf');
    expect(await quitFlow()).toBe(true);
    expect(host.destroyed).toBe(true);
  });

  it('asks about the document on screen first; cancel on the second keeps the window with it shown', async () => {
    const a = (await openCourseFlow('/c/a.mgf'))!;
    edit();
    const b = (await openCourseFlow('/c/b.mgf'))!;
    edit();
    const asked = answerQuestions('discard', 'cancel');
    expect(await quitFlow()).toBe(false);
    expect(asked.map((m) => m.slice(0, 7))).toEqual(['“b.mgf”', '“a.mgf”']);
    expect(live().docId).toBe(a);
    expect(host.destroyed).toBe(false);
    expect(order()).toEqual([a, b]);
  });

  it('destroys the window without a further question when every answer passes', async () => {
    await openCourseFlow('/c/a.mgf');
    edit();
    await openCourseFlow('/c/b.mgf');
    edit();
    const asked = answerQuestions('discard', 'save');
    expect(await quitFlow()).toBe(true);
    expect(asked).toHaveLength(2);
    expect(host.destroyed).toBe(true);
    expect(JSON.parse(host.files.get('/c/a.mgf')!).info.title[0].text).toBe('A!');
  });
});

describe('names and titles', () => {
  it.each([
    [{ path: '/c/x/course.mgf', course: placed('T') }, 'course.mgf'],
    [{ path: null, course: placed('  Álgebra  ') }, 'Álgebra'],
    [{ path: null, course: placed('') }, 'Untitled'],
    [{ path: null, course: { nodes: [] } }, 'Untitled'],
  ])('displayName %#', (state, name) => {
    expect(displayName(state as never)).toBe(name);
  });

  it('splits Windows paths on backslashes only on Windows', () => {
    expect(displayName({ path: 'C:\\c\\a.mgf', course: {} }, true)).toBe('a.mgf');
    expect(displayName({ path: 'C:\\c\\a.mgf', course: {} }, false)).toBe('C:\\c\\a.mgf');
  });

  it('window title shows the dot when dirty and is sent only when it changes', async () => {
    resetWindowTitle();
    syncWindowTitle();
    await openCourseFlow('/c/a.mgf');
    syncWindowTitle();
    edit();
    syncWindowTitle();
    syncWindowTitle();
    expect(windowTitle(live())).toBe('• a.mgf — Mirelto Graph Editor');
    const sent = host.calls.filter((c) => c.cmd === 'set_window_title').map((c) => c.args.title);
    expect(sent).toEqual(['Mirelto Graph Editor', 'a.mgf — Mirelto Graph Editor', '• a.mgf — Mirelto Graph Editor']);
  });
});

describe('recent files', () => {
  it('puts the path first, drops its other occurrences and keeps ten', async () => {
    prefsStore.setState({ recent: ['/c/b.mgf', '/c/a.mgf', ...Array.from({ length: 9 }, (_, i) => `/r/${i}.mgf`)] });
    await openCourseFlow('/c/a.mgf');
    const recent = prefsStore.getState().recent;
    expect(recent.slice(0, 2)).toEqual(['/c/a.mgf', '/c/b.mgf']);
    expect(recent).toHaveLength(10);
    expect(new Set(recent).size).toBe(10);
    expect(host.prefs).toMatchObject({ recent });
  });
});

describe('host error messages', () => {
  it.each([
    ['/p/a.mgf: stream did not contain valid UTF-8', '/p/a.mgf is not a UTF-8 text file.'],
    ['/p/a.mgf: Operation not permitted (os error 1)', 'No permission to access /p/a.mgf.'],
    ['/p/a.mgf: Permission denied (os error 13)', 'No permission to access /p/a.mgf.'],
    ['/p/a.mgf: No such file or directory (os error 2)', '/p/a.mgf does not exist (was it moved or deleted?).'],
    ['/p/a.mgf: Not a directory (os error 20)', '/p/a.mgf does not exist (was it moved or deleted?).'],
    ['/p/a.mgf: Is a directory (os error 21)', '/p/a.mgf is a folder, not a file.'],
    ['/p/a.mgf: No space left on device (os error 28)', 'There is no free disk space to write /p/a.mgf.'],
    ['/p/a.mgf: Read-only file system (os error 30)', '/p/a.mgf is on a read-only disk.'],
    ['/p/a.mgf: File name too long (os error 63)', 'The file name is too long: /p/a.mgf'],
    ['/p/a.mgf: File name too long (os error 36)', 'The file name is too long: /p/a.mgf'],
    [
      '/p/caf\uFFFD.mgf: Invalid or incomplete multibyte or wide character (os error 84)',
      '/p/caf\uFFFD.mgf cannot be opened or saved: its name, or the name of a folder above it, is not valid UTF-8. Rename it and try again.',
    ],
    ['/p/a.mgf: Input/output error (os error 5)', 'Error accessing /p/a.mgf (Input/output error).'],
    ['C:\\x: y\\a.mgf: Access is denied. (os error 13)', 'No permission to access C:\\x: y\\a.mgf.'],
    ['no OpenRouter key in the Keychain', 'No OpenRouter key saved. Add it in Preferences.'],
    ['refused: https://evil.example/x is not an OpenRouter address', 'Refused: https://evil.example/x is not an OpenRouter address.'],
    ['unreadable answer', 'unreadable answer'],
    ['request failed (503)', 'the request failed (HTTP 503)'],
    ['empty key', 'The key is empty.'],
    ['something else: odd (os error x)', 'something else: odd (os error x)'],
    ['not available yet', 'not available yet'],
  ])('%s', (message, shown) => {
    expect(hostErrorMessage(message)).toBe(shown);
    expect(hostErrorMessage(new Error(message))).toBe(shown);
  });

  it('renders keyed errors from the catalogue, mapping their error parameter first', () => {
    expect(hostErrorMessage(new KeyedError('ai.why.unreachable', { error: 'request failed (500)' }))).toBe(
      'could not reach the model: the request failed (HTTP 500)',
    );
    applyLanguage('pt');
    expect(hostErrorMessage(new KeyedError('ai.why.no-prompt', { node: 'dm1' }))).toBe('o nó dm1 não tem prompt');
  });
});
