// Files changed by someone else (save asks, a clean document reloads, edits get a
// bar, a deleted file is reported) and unsaved work kept for recovery (written
// after the pause, removed on save, close and quit, offered back on start).
import { installHost } from '../host/host';
import { createStandInHost, type StandInHost } from '../host/standInHost';
import { applyLanguage, setShortcutSpelling } from '../prefs/i18n';
import { prefsStore } from '../prefs/prefsStore';
import { askStore, answerAsk } from './ask';
import { activateDocument, closeDocument, documentSet, documentState, openDocument, resetDocuments } from './documentSet';
import { documentStore, docOps, isDirty } from './documentStore';
import { checkDocumentOnDisk, keepEditing, reloadFromDisk } from './diskWatch';
import { openCourseFlow, quitFlow, saveCourseFlow } from './flows';
import { noticeStore } from './notices';
import { installRecovery, offerRecovery, readEntry, resetRecovery, RECOVERY_DELAY_MS, writeRecoveryNow } from './recovery';

const course = (title: string) => ({
  info: { 'source-language': 'en', title: [{ lang: 'en', text: title }], start: 'sm1' },
  nodes: [{ id: 'sm1', type: 'static-md', position: { x: 0, y: 0 }, title: [] }],
  edges: [],
});
// Tabs: the file's own style, which recovery entries keep too.
const styled = (c: unknown) => JSON.stringify(c, null, '\t') + '\n';

let host: StandInHost;
const live = () => documentStore.getState();
const edit = (label: string | null = 'x') =>
  docOps.update((d: any) => {
    d.info.title[0].text += '!';
  }, label);

const stops: (() => void)[] = [];
function answerQuestions(...choices: string[]): string[] {
  const asked: string[] = [];
  stops.push(
    askStore.subscribe((s) => {
      if (!s.request) return;
      asked.push(s.request.message);
      const choice = choices.shift() ?? 'cancel';
      queueMicrotask(() => answerAsk({ choice }));
    }),
  );
  return asked;
}

beforeEach(() => {
  applyLanguage('en');
  setShortcutSpelling(false);
  host = createStandInHost({ files: { '/c/a.mgf': styled(course('A')), '/c/b.mgf': styled(course('B')) } });
  installHost(host);
  prefsStore.setState({ recent: [], loaded: true });
});

afterEach(() => {
  for (const off of stops.splice(0)) off();
  resetRecovery();
  resetDocuments();
  askStore.setState({ request: null });
  noticeStore.setState({ notices: [] });
  installHost(null);
  applyLanguage('pt');
  setShortcutSpelling(null);
  vi.useRealTimers();
});

describe('saving over a file another program changed', () => {
  it.each([
    ['cancel', 'rewritten', 1],
    ['overwrite', 'mine', 1],
  ])('asks first; %s leaves the %s text on disk', async (choice, expected, questions) => {
    await openCourseFlow('/c/a.mgf');
    edit();
    const theirs = styled(course('Theirs'));
    host.files.set('/c/a.mgf', theirs);
    const asked = answerQuestions(choice);
    const saved = await saveCourseFlow(false);
    expect(asked).toHaveLength(questions);
    expect(asked[0]).toContain('“a.mgf” was changed on disk by another program');
    if (expected === 'rewritten') {
      expect(saved).toBe(false);
      expect(host.files.get('/c/a.mgf')).toBe(theirs);
      expect(isDirty(live())).toBe(true);
    } else {
      expect(saved).toBe(true);
      expect(JSON.parse(host.files.get('/c/a.mgf')!).info.title[0].text).toBe('A!');
      expect(isDirty(live())).toBe(false);
    }
  });

  it('"save as" from the question writes elsewhere and leaves the other program\'s file', async () => {
    await openCourseFlow('/c/a.mgf');
    edit();
    host.files.set('/c/a.mgf', styled(course('Theirs')));
    host.saveAnswers.push('/c/mine.mgf');
    answerQuestions('saveAs');
    expect(await saveCourseFlow(false)).toBe(true);
    expect(live().path).toBe('/c/mine.mgf');
    expect(JSON.parse(host.files.get('/c/a.mgf')!).info.title[0].text).toBe('Theirs');
  });

  it.each([
    ['unchanged', (t: string) => t],
    ['gone', null],
  ])('saves without asking when the file is %s', async (_name, change) => {
    await openCourseFlow('/c/a.mgf');
    edit();
    if (change === null) host.files.delete('/c/a.mgf');
    const asked = answerQuestions('cancel');
    expect(await saveCourseFlow(false)).toBe(true);
    expect(asked).toEqual([]);
    expect(host.files.get('/c/a.mgf')).toContain('A!');
  });

  it('remembers its own save: a second save does not ask', async () => {
    await openCourseFlow('/c/a.mgf');
    edit();
    await saveCourseFlow(false);
    edit();
    const asked = answerQuestions('cancel');
    expect(await saveCourseFlow(false)).toBe(true);
    expect(asked).toEqual([]);
  });
});

describe('a document whose file changed comes on screen', () => {
  it('reloads a clean document in one undo step and says so', async () => {
    await openCourseFlow('/c/a.mgf');
    await openCourseFlow('/c/b.mgf');
    host.files.set('/c/a.mgf', styled(course('New A')));
    const id = documentSet.getState().order[0];
    activateDocument(id);
    await checkDocumentOnDisk(id);
    expect((live().course as any).info.title[0].text).toBe('New A');
    expect(isDirty(live())).toBe(false);
    expect(live().diskAlert).toEqual({ kind: 'reloaded' });
    docOps.undo();
    expect((live().course as any).info.title[0].text).toBe('A');
  });

  it('offers a bar with unsaved edits; "keep editing" keeps them and the bar stays away for that file state', async () => {
    await openCourseFlow('/c/a.mgf');
    edit();
    host.files.set('/c/a.mgf', styled(course('Theirs')));
    const id = live().docId!;
    await checkDocumentOnDisk(id);
    expect(live().diskAlert?.kind).toBe('changed');
    expect((live().course as any).info.title[0].text).toBe('A!');
    keepEditing(id);
    await checkDocumentOnDisk(id);
    expect(live().diskAlert).toBeNull();
    host.files.set('/c/a.mgf', styled(course('Theirs again')));
    await checkDocumentOnDisk(id);
    expect(live().diskAlert?.kind).toBe('changed');
    await reloadFromDisk(id);
    expect((live().course as any).info.title[0].text).toBe('Theirs again');
    expect(isDirty(live())).toBe(false);
  });

  it('reports a deleted file, and Save writes it back', async () => {
    await openCourseFlow('/c/a.mgf');
    host.files.delete('/c/a.mgf');
    await checkDocumentOnDisk(live().docId!);
    expect(live().diskAlert).toEqual({ kind: 'missing' });
    edit();
    expect(await saveCourseFlow(false)).toBe(true);
    expect(host.files.has('/c/a.mgf')).toBe(true);
    expect(live().diskAlert).toBeNull();
  });

  it('a touched file with the same content is not a change', async () => {
    await openCourseFlow('/c/a.mgf');
    const before = live().course;
    host.files.set('/c/a.mgf', host.files.get('/c/a.mgf')!);
    await checkDocumentOnDisk(live().docId!);
    expect(live().course).toBe(before);
    expect(live().diskAlert).toBeNull();
  });

  it('text that is not a course is never loaded: the reload says why', async () => {
    await openCourseFlow('/c/a.mgf');
    edit();
    host.files.set('/c/a.mgf', '{\n  "nodes": [1,]\n}');
    await expect(reloadFromDisk(live().docId!)).rejects.toMatchObject({ key: 'disk.reloadFailed' });
    expect((live().course as any).info.title[0].text).toBe('A!');
    expect(isDirty(live())).toBe(true);
  });
});

describe('recovery entries', () => {
  const entry = (id: string) => {
    const text = host.recovery.get(id);
    if (text === undefined) return undefined;
    const newline = text.indexOf('\n');
    return { ...JSON.parse(text.slice(0, newline)), text: text.slice(newline + 1) };
  };

  it('are written a pause after the last change, in the file style, and removed on save', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    installRecovery();
    await openCourseFlow('/c/a.mgf');
    const id = live().docId!;
    edit();
    await vi.advanceTimersByTimeAsync(RECOVERY_DELAY_MS - 500);
    edit();
    await vi.advanceTimersByTimeAsync(RECOVERY_DELAY_MS - 500);
    expect(host.recovery.size).toBe(0);
    await vi.advanceTimersByTimeAsync(600);
    expect(entry(id)).toMatchObject({ path: '/c/a.mgf', name: 'a.mgf' });
    expect(entry(id).text).toContain('{\n\t"info"');
    expect(JSON.parse(entry(id).text).info.title[0].text).toBe('A!!');
    await saveCourseFlow(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(host.recovery.size).toBe(0);
  });

  it('go when a document is closed without saving, and all go on a clean quit', async () => {
    installRecovery();
    await openCourseFlow('/c/a.mgf');
    edit();
    await openCourseFlow('/c/b.mgf');
    edit();
    await writeRecoveryNow();
    expect(host.recovery.size).toBe(2);
    closeDocument(live().docId!);
    await writeRecoveryNow();
    expect(host.recovery.size).toBe(1);
    answerQuestions('discard');
    expect(await quitFlow()).toBe(true);
    expect(host.recovery.size).toBe(0);
    expect(host.destroyed).toBe(true);
  });

  it('an undo back to the saved course while its entry is being written removes the entry once written', async () => {
    // The timed pass never comes here: only the removal the undo asks for can clear it.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    installRecovery();
    await openCourseFlow('/c/a.mgf');
    const id = live().docId!;
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    let writing = false;
    const write = host.recoveryWrite.bind(host);
    host.recoveryWrite = async (...args) => {
      writing = true;
      await held;
      return write(...args);
    };
    edit();
    const pass = writeRecoveryNow();
    for (let i = 0; i < 100 && !writing; i++) await Promise.resolve();
    expect(writing).toBe(true);
    docOps.undo();
    expect(isDirty(live())).toBe(false);
    release();
    await pass;
    await vi.advanceTimersByTimeAsync(0);
    expect(host.recovery.has(id)).toBe(false);
  });

  it('a failing write turns recovery off with one notice, never one per change', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    installRecovery();
    await openCourseFlow('/c/a.mgf');
    host.failNext('recovery_write', '/state/x.json: No space left on device (os error 28)');
    edit();
    await vi.advanceTimersByTimeAsync(RECOVERY_DELAY_MS);
    edit();
    await vi.advanceTimersByTimeAsync(RECOVERY_DELAY_MS);
    const notices = noticeStore.getState().notices;
    expect(notices).toHaveLength(1);
    expect(notices[0].text).toContain('Unsaved work cannot be kept for recovery');
    expect(host.calls.filter((c) => c.cmd === 'recovery_write')).toHaveLength(1);
  });
});

describe('offering back what a killed editor left', () => {
  const left = (path: string | null, title: string) => ({
    key: `4242-abcd/doc-${title}`,
    text:
      JSON.stringify({ version: 1, path, name: path ? path.split('/').pop() : title, time: '2026-12-16T10:00:00Z' }) +
      '\n' +
      styled(course(title)),
  });

  it('restores as unsaved documents bound to their paths; Save writes there', async () => {
    installRecovery();
    host.leftBehind.push(left('/c/a.mgf', 'Edited'), left(null, 'Fresh'));
    const asked = answerQuestions('restore');
    await offerRecovery();
    expect(asked[0]).toContain('a.mgf — /c/a.mgf');
    const [first, second] = documentSet.getState().order.map((id) => documentState(id)!);
    expect(first.path).toBe('/c/a.mgf');
    expect((first.course as any).info.title[0].text).toBe('Edited');
    expect(isDirty(first)).toBe(true);
    expect(second.path).toBeNull();
    // Kept by this editor now, and the old entries are gone.
    expect(host.recovery.size).toBe(2);
    expect(host.leftBehind).toEqual([]);
    activateDocument(documentSet.getState().order[0]);
    const asked2 = answerQuestions('cancel');
    expect(await saveCourseFlow(false)).toBe(true);
    expect(asked2).toEqual([]);
    expect(JSON.parse(host.files.get('/c/a.mgf')!).info.title[0].text).toBe('Edited');
    expect(host.files.get('/c/a.mgf')).toContain('{\n\t"info"');
  });

  it.each([
    ['discard', 0],
    ['cancel', 1],
  ])('"%s" leaves %i entries for next time and opens nothing', async (choice, kept) => {
    host.leftBehind.push(left('/c/a.mgf', 'Edited'));
    answerQuestions(choice);
    await offerRecovery();
    expect(documentSet.getState().order).toEqual([]);
    expect(host.leftBehind).toHaveLength(kept);
  });

  it('reports entries it cannot read and keeps them', async () => {
    host.leftBehind.push(
      { key: '1-a/doc-x', error: '/s/1-a/doc-x.json: stream did not contain valid UTF-8' },
      { key: '1-a/doc-y', text: '{"version": 1}\n[1, 2]' },
      left(null, 'Fine'),
    );
    const asked = answerQuestions('discard');
    await offerRecovery();
    expect(asked[0]).toContain('could not be read and were kept');
    expect(asked[0]).toContain('1-a/doc-x: /s/1-a/doc-x.json: stream did not contain valid UTF-8');
    expect(host.leftBehind.map((e) => e.key)).toEqual(['1-a/doc-x', '1-a/doc-y']);
  });

  it.each([
    ['no header line', '{"info": {}}'],
    ['a header that is not JSON', 'nope\n{"nodes": []}'],
    ['another version', '{"version": 2}\n{"nodes": []}'],
    ['text that is not a course', '{"version": 1}\n"x"'],
  ])('an entry with %s is not a course to restore', (_name, text) => {
    expect(readEntry(text).ok).toBe(false);
  });
});

it('opening a document remembers the file it read', async () => {
  await openCourseFlow('/c/a.mgf');
  expect(live().disk?.size).toBe(new TextEncoder().encode(host.files.get('/c/a.mgf')!).length);
  openDocument(course('New'), { saved: true });
  expect(live().disk).toBeNull();
});
