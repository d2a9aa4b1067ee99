// The session's check: a frozen course is checked once however often it is asked
// about; anything that could still change is checked every time.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { runCheck } from './diagnostics';

const course = (title: string) => ({
  info: { 'source-language': 'en', 'other-languages': [], title: [{ lang: 'en', text: title }], start: 'sm1' },
  nodes: [{ id: 'sm1', type: 'static-md', title: [{ lang: 'en', text: 'One' }], content: { item: [{ lang: 'en', text: 'Hi' }] } }],
  edges: [{ from: 'sm1', to: 'sm9' }],
});

const deepFreeze = <T>(value: T): T => {
  if (value && typeof value === 'object') {
    Object.values(value).forEach(deepFreeze);
    Object.freeze(value);
  }
  return value;
};

describe('runCheck', () => {
  it('answers a frozen course it has just checked with the same result', () => {
    const a = deepFreeze(course('A'));
    const first = runCheck(a);
    expect(first.errors).toBeGreaterThan(0);
    expect(runCheck(a)).toBe(first);
    const b = deepFreeze(course('B'));
    expect(runCheck(b)).not.toBe(first);
  });

  it('checks a course that can still change every time, and sees the change', () => {
    const open = course('A');
    const before = runCheck(open);
    expect(before.issues.some((p) => JSON.stringify(p).includes('sm9'))).toBe(true);
    open.edges = [];
    const after = runCheck(open);
    expect(after).not.toBe(before);
    expect(after.issues.some((p) => JSON.stringify(p).includes('sm9'))).toBe(false);
  });
});

// A fresh page: the checker is not part of the first screen and loads on demand.
describe('before the checker has loaded', () => {
  afterEach(() => {
    vi.doUnmock('../../checker/result');
    vi.resetModules();
  });

  it('opens a course without its problems, then shows them for the course on screen', async () => {
    vi.resetModules();
    const diagnostics = await import('./diagnostics');
    const { docOps, documentStore } = await import('./documentStore');
    expect(diagnostics.checkerLoaded()).toBe(false);
    expect(() => diagnostics.runCheck(course('A'))).toThrow(/not loaded/);
    docOps.load(deepFreeze(course('A')), { docId: 'd1' });
    expect(documentStore.getState().diagnostics).toBeNull();
    // An edit before the checker arrives: the problems shown are the edited course's.
    docOps.update((draft) => {
      (draft as { edges: unknown[] }).edges = [];
    }, 'edges');
    await diagnostics.loadChecker();
    await vi.waitFor(() => expect(documentStore.getState().diagnostics).not.toBeNull());
    const shown = documentStore.getState().diagnostics!;
    expect(shown).toBe(diagnostics.runCheck(documentStore.getState().course));
    expect(shown.issues.some((p) => JSON.stringify(p).includes('sm9'))).toBe(false);
  });

  it('keeps the course open without problems when the checker cannot load, and loads it on a later try', async () => {
    vi.resetModules();
    vi.doMock('../../checker/result', () => {
      throw new Error('file gone');
    });
    const diagnostics = await import('./diagnostics');
    const { docOps, documentStore } = await import('./documentStore');
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    try {
      docOps.load(deepFreeze(course('A')), { docId: 'd1' });
      await expect(diagnostics.loadChecker()).rejects.toThrow();
      await vi.waitFor(() => expect(error).toHaveBeenCalled());
      expect(documentStore.getState().course).not.toBeNull();
      expect(documentStore.getState().diagnostics).toBeNull();
    } finally {
      error.mockRestore();
    }
    vi.doUnmock('../../checker/result');
    await diagnostics.loadChecker();
    expect(diagnostics.runCheck(course('B')).errors).toBeGreaterThan(0);
  });
});
