// The checker's worker behind the session: what it answers, which answers reach
// the screen (never one for an older course or another tab), the answers it need
// not be asked for, and the page's own check when the worker fails.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freeze } from 'immer';
import { courseWith, en } from '../../checker/fixtures';
import { check } from '../../checker/result';
import { answerCheck, type CheckRequest } from './checkerMessages';
import {
  checkInBackground,
  isCheckOf,
  runCheck,
  setCheckerWorkerFactory,
  WORKER_ANSWER_LIMIT_MS,
  type CheckerWorker,
  type Diagnostics,
} from './diagnostics';
import { docOps, documentStore } from './documentStore';
import { activateDocument, openDocument, resetDocuments } from './documentSet';

/** A worker in the test's hands: it keeps what it is sent and answers when told, through a copy as a real one would. */
class FakeWorker implements CheckerWorker {
  onmessage: ((event: MessageEvent) => void) | null = null;
  onmessageerror: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  sent: CheckRequest[] = [];
  answeredUpTo = 0;
  terminated = false;

  postMessage(message: CheckRequest): void {
    this.sent.push(structuredClone(message));
  }

  terminate(): void {
    this.terminated = true;
  }

  /** Answers the oldest request not answered yet. */
  answer(): void {
    const request = this.sent[this.answeredUpTo++];
    this.onmessage?.({ data: structuredClone(answerCheck(request, check)) } as MessageEvent);
  }

  titles(): string[] {
    return this.sent.map((m) => (m.course as { info: { title: { text: string }[] } }).info.title[0].text);
  }
}

/** The sound course titled `title`, with one error (an edge to a node that is not there) unless `sound`. */
function course(title: string, sound = false) {
  return freeze(
    courseWith((c) => {
      c.info.title = en(title);
      if (!sound) c.edges.push({ from: 'sm2', to: 'sm9' });
    }),
    true,
  );
}

const mentionsSm9 = (d: Diagnostics | null) => d !== null && d.issues.some((p) => JSON.stringify(p).includes('sm9'));
const state = () => documentStore.getState();
// A turn of the event loop: every answer already given has reached the store.
const settle = () => new Promise<void>((resolve) => setImmediate(resolve));
const setTitle = (text: string) => (draft: any) => {
  draft.info.title[0].text = text;
};
const mendEdge = (draft: any) => {
  draft.edges = draft.edges.filter((e: { to: string }) => e.to !== 'sm9');
};

let fake: FakeWorker;
let made: number;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  fake = new FakeWorker();
  made = 0;
  setCheckerWorkerFactory(() => {
    made++;
    return fake;
  });
});

afterEach(() => {
  resetDocuments();
  docOps.unload();
  setCheckerWorkerFactory(undefined);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the worker side', () => {
  const fails = () => {
    throw new Error('boom');
  };
  it.each([
    ['a request', { id: 4, course: course('A') }, check, { id: 4, result: check(course('A')) }],
    ['a request the checker fails on, with the failure', { id: 5, course: course('A') }, fails, { id: 5, error: 'boom' }],
    ['no message without an id', { course: course('A') }, check, null],
    ['no empty message', null, check, null],
  ])('answers %s', (_name, message, checker, expected) => {
    expect(answerCheck(message, checker)).toEqual(expected);
  });
});

describe('the checking door', () => {
  it('asks the worker once, then answers the same course from memory, for the agent too', async () => {
    const a = course('A');
    const asked = checkInBackground(a);
    expect(fake.titles()).toEqual(['A']);
    fake.answer();
    const result = (await asked)!;
    expect(result.errors).toBe(1);
    expect(mentionsSm9(result)).toBe(true);
    // The answer came through a copy; its per-node map still has nothing of Object's.
    expect(result.byNode['constructor']).toBeUndefined();
    expect(await checkInBackground(a)).toBe(result);
    expect(runCheck(a)).toBe(result);
    expect(fake.sent).toHaveLength(1);
  });

  it('answers a course the page has just checked (an agent edit) without the worker', async () => {
    const b = course('B');
    const inPage = runCheck(b);
    expect(await checkInBackground(b)).toBe(inPage);
    expect(made).toBe(0);
  });

  it('sends only the newest of the requests made while one is being checked', async () => {
    const first = checkInBackground(course('A'));
    const second = checkInBackground(course('B'));
    const third = checkInBackground(course('C'));
    expect(fake.titles()).toEqual(['A']);
    fake.answer();
    expect((await first)?.errors).toBe(1);
    expect(await second).toBeNull();
    expect(fake.titles()).toEqual(['A', 'C']);
    fake.answer();
    expect((await third)?.errors).toBe(1);
  });

  it('keeps a late answer for an older request from replacing a newer check in memory', async () => {
    const a = course('A');
    const late = checkInBackground(a);
    const b = course('B');
    const fromAgent = runCheck(b);
    fake.answer();
    await late;
    expect(runCheck(b)).toBe(fromAgent);
  });

  const breaking = (event: object) => ({ preventDefault: () => {}, ...event }) as unknown as ErrorEvent;
  it.each<[string, { before?: () => void; during?: () => void }]>([
    ['the worker cannot be made', { before: () => setCheckerWorkerFactory(() => { throw new Error('no workers here'); }) }],
    ['the worker fails to run', { during: () => fake.onerror?.(breaking({ message: 'module not found' })) }],
    ['the worker answers with an error', { during: () => fake.onmessage?.({ data: { id: fake.sent[0].id, error: 'out of memory' } } as MessageEvent) }],
    ['an answer cannot be read', { during: () => fake.onmessageerror?.({ data: null } as MessageEvent) }],
    ['the worker falls silent', { during: () => vi.advanceTimersByTime(WORKER_ANSWER_LIMIT_MS) }],
  ])('when %s, checks in the page from then on and says so once', async (_name, { before, during }) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    before?.();
    const pending = checkInBackground(course('A'));
    during?.();
    const result = await pending;
    expect(result?.errors).toBe(1);
    expect(mentionsSm9(result)).toBe(true);
    if (made > 0) expect(fake.terminated).toBe(true);
    // Later checks never wait for a worker again.
    const sentBefore = fake.sent.length;
    expect((await checkInBackground(course('B', true)))?.errors).toBe(0);
    expect(fake.sent).toHaveLength(sentBefore);
    expect(made).toBeLessThanOrEqual(1);
    expect(error).toHaveBeenCalledTimes(1);
  });
});

describe('the problems on screen', () => {
  it('opens without problems until the worker answers, then keeps them shown while an edit is checked', async () => {
    docOps.load(course('A'), { docId: 'd1' });
    expect(state().diagnostics).toBeNull();
    fake.answer();
    await settle();
    const first = state().diagnostics;
    expect(mentionsSm9(first)).toBe(true);
    docOps.update(mendEdge, 'edges');
    vi.advanceTimersByTime(120);
    expect(fake.sent).toHaveLength(2);
    expect(state().diagnostics).toBe(first);
    fake.answer();
    await settle();
    expect(state().diagnostics?.errors).toBe(0);
  });

  it('keeps the problems shown, the same object, after an edit that changes none, so nothing redraws', async () => {
    docOps.load(course('A'), { docId: 'd1' });
    fake.answer();
    await settle();
    const first = state().diagnostics;
    docOps.update(setTitle('A, retitled'), 'title');
    vi.advanceTimersByTime(120);
    fake.answer();
    await settle();
    expect(fake.sent).toHaveLength(2);
    expect(state().diagnostics).toBe(first);
    // They count as the edited course's own check (the agent's tools read them so).
    expect(isCheckOf(first, state().course)).toBe(true);
  });

  it('drops the answer for a course changed since, and shows the newest change once checked', async () => {
    docOps.load(course('A'), { docId: 'd1' });
    docOps.update(setTitle('B'), 'title');
    vi.advanceTimersByTime(120);
    docOps.update(setTitle('C'), 'other');
    vi.advanceTimersByTime(120);
    fake.answer();
    await settle();
    expect(state().diagnostics).toBeNull();
    // B's request was replaced by C's before the worker got it.
    expect(fake.titles()).toEqual(['A', 'C']);
    fake.answer();
    await settle();
    expect(state().diagnostics).not.toBeNull();
    expect(state().diagnostics).toBe(runCheck(state().course));
  });

  it("drops an answer meant for a tab no longer on screen; the tab brought back is checked again", async () => {
    const first = openDocument(course('A'));
    openDocument(course('B', true));
    fake.answer();
    await settle();
    expect(state().diagnostics).toBeNull();
    fake.answer();
    await settle();
    expect(state().diagnostics?.errors).toBe(0);
    activateDocument(first);
    expect(state().diagnostics).toBeNull();
    vi.advanceTimersByTime(120);
    fake.answer();
    await settle();
    expect(mentionsSm9(state().diagnostics)).toBe(true);
  });

  it('shows, after an agent edit, the check the agent already made, without asking the worker', async () => {
    docOps.load(course('A'), { docId: 'd1' });
    fake.answer();
    await settle();
    docOps.update(mendEdge, 'agent:1');
    const agentsCheck = runCheck(state().course);
    vi.advanceTimersByTime(120);
    expect(state().diagnostics).toBe(agentsCheck);
    expect(fake.sent).toHaveLength(1);
  });

  it('still shows problems when the worker breaks while a check is pending', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    docOps.load(course('A'), { docId: 'd1' });
    fake.onerror?.({ message: 'worker crashed', preventDefault: () => {} } as unknown as ErrorEvent);
    await settle();
    expect(mentionsSm9(state().diagnostics)).toBe(true);
    // From then on the page checks at once, as it did before there was a worker.
    docOps.update(mendEdge, 'edges');
    vi.advanceTimersByTime(120);
    expect(state().diagnostics?.errors).toBe(0);
    expect(error).toHaveBeenCalledTimes(1);
  });
});
