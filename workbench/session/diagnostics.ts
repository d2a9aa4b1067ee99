// The session's link to the checker: the full check of a course (in a worker, off
// the page's thread), and how the workbench shows each problem (in the interface
// language) and where it leads.
import type { CheckResult, Problem } from '../../checker/problem';
import {
  displayMessage as checkerMessage,
  displayPlace as checkerPlace,
  navigationTarget as checkerTarget,
  reportLines,
} from '../../checker/report';
import { lookupText } from '../prefs/i18n';
import type { CheckAnswer, CheckRequest } from './checkerMessages';

export type Diagnostics = CheckResult;
export type { Problem };
export { reportLines };

export type NavigationTarget = { node: string } | { edge: number } | { info: true } | null;

// The last course checked and its result: courses are frozen values, so the same
// object has the same problems. An agent's edit checks the course it made, and
// the session's own pass after it finds the answer here instead of checking again.
// `asked` orders the entries: an older request answered late never replaces a newer one.
let last: { course: unknown; result: Diagnostics; asked: number } | null = null;
let asked = 0;

// Which course each result is about, for readers that hold a result and a course.
const checkedCourse = new WeakMap<Diagnostics, unknown>();

// The checker (its schema validator is most of it) is not needed for the first
// screen: it loads as the first course is opened, or just after start-up.
let check: ((value: unknown) => CheckResult) | null = null;
let loading: Promise<void> | null = null;

/** Loads the checker in the page once; a failed load may be tried again. */
export function loadChecker(): Promise<void> {
  loading ??= import('../../checker/result').then(
    (module) => {
      check = module.check;
    },
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}

export function checkerLoaded(): boolean {
  return check !== null;
}

function remember(course: unknown, result: Diagnostics, order: number): void {
  checkedCourse.set(result, course);
  if (course === null || typeof course !== 'object' || !Object.isFrozen(course)) return;
  if (!last || last.asked <= order) last = { course, result, asked: order };
}

function cached(course: unknown): Diagnostics | null {
  return last && last.course === course && course !== null && typeof course === 'object' && Object.isFrozen(course) ? last.result : null;
}

/** The course's problems, checked in the page; the checker must be loaded (`loadChecker`). */
export function runCheck(course: unknown): Diagnostics {
  const known = cached(course);
  if (known) return known;
  if (!check) throw new Error('the checker is not loaded yet');
  const result = check(course);
  remember(course, result, ++asked);
  return result;
}

/** True when `result` is the check of exactly this course (the same object). */
export function isCheckOf(result: Diagnostics | null, course: unknown): boolean {
  return result !== null && checkedCourse.get(result) === course;
}

/**
 * What to show after a check: the problems already shown when the check found the
 * same ones (most edits change none), so nothing that shows them draws again; the
 * new result otherwise.
 */
export function keepIfSame(shown: Diagnostics | null, next: Diagnostics, course: unknown): Diagnostics {
  if (shown === null || shown === next) return next;
  if (shown.errors !== next.errors || shown.warnings !== next.warnings || shown.issues.length !== next.issues.length) return next;
  if (JSON.stringify(shown.issues) !== JSON.stringify(next.issues)) return next;
  checkedCourse.set(shown, course);
  return shown;
}

// ---------------------------------------------------------------------------
// The checker's worker: one, started on first use and kept for the run. A worker
// that cannot start, fails or goes silent is given up for the run, and every
// check from then on (the pending ones too) runs in the page.

/** What the door needs of a worker; tests hand in their own. */
export interface CheckerWorker {
  postMessage(message: CheckRequest): void;
  onmessage: ((event: MessageEvent) => void) | null;
  onmessageerror: ((event: MessageEvent) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  terminate(): void;
}

export type CheckerWorkerFactory = () => CheckerWorker;

/** How long a check may take in the worker before the worker counts as broken. */
export const WORKER_ANSWER_LIMIT_MS = 30_000;

const platformWorker: CheckerWorkerFactory = () =>
  new Worker(new URL('./checkerWorker.ts', import.meta.url), { type: 'module', name: 'checker' });

interface Request {
  id: number;
  course: unknown;
  asked: number;
  answer: (result: Diagnostics | null) => void;
  fail: (error: unknown) => void;
}

let makeWorker: CheckerWorkerFactory | null | undefined;
let worker: CheckerWorker | null = null;
let workerBroken = false;
let inFlight: Request | null = null;
let waiting: Request | null = null;
let silence: ReturnType<typeof setTimeout> | null = null;
let nextId = 1;

function factory(): CheckerWorkerFactory | null {
  if (makeWorker !== undefined) return makeWorker;
  return typeof Worker === 'undefined' ? null : platformWorker;
}

/** Replaces the worker the checks go to (null: none, check in the page; undefined: the platform's), for tests. */
export function setCheckerWorkerFactory(next: CheckerWorkerFactory | null | undefined): void {
  worker?.terminate();
  worker = null;
  workerBroken = false;
  makeWorker = next;
  stopSilenceWatch();
  for (const request of [inFlight, waiting]) request?.answer(null);
  inFlight = waiting = null;
}

function stopSilenceWatch(): void {
  if (silence !== null) clearTimeout(silence);
  silence = null;
}

function startWorker(): CheckerWorker | null {
  if (worker || workerBroken) return worker;
  const make = factory();
  if (!make) return null;
  let started: CheckerWorker;
  try {
    started = make();
  } catch (error) {
    workerFailed(error);
    return null;
  }
  worker = started;
  started.onmessage = (event) => {
    if (worker === started) answered(event.data);
  };
  started.onmessageerror = () => {
    if (worker === started) workerFailed(new Error('an answer of the checker could not be read'));
  };
  started.onerror = (event) => {
    event.preventDefault?.();
    if (worker === started) workerFailed(new Error(event.message || 'the checker worker could not run'));
  };
  return started;
}

function workerFailed(error: unknown): void {
  if (!workerBroken) console.error('the checker worker stopped; courses are checked in the page from now on', error);
  workerBroken = true;
  worker?.terminate();
  worker = null;
  stopSilenceWatch();
  // Only the newest request still matters; an older one in flight is superseded by it.
  const newest = waiting ?? inFlight;
  if (waiting && inFlight) inFlight.answer(null);
  inFlight = waiting = null;
  if (newest) checkInPage(newest.course, newest.asked).then(newest.answer, newest.fail);
}

// A copy across the boundary turns the result's prototype-free maps into plain
// objects: a node called "constructor" must still find no problems there.
function revived(result: Diagnostics): Diagnostics {
  return {
    ...result,
    byNode: Object.assign(Object.create(null) as Diagnostics['byNode'], result.byNode),
    byEdge: Object.assign(Object.create(null) as Diagnostics['byEdge'], result.byEdge),
  };
}

function answered(data: unknown): void {
  const answer = data as Partial<CheckAnswer> | null;
  if (!inFlight || !answer || answer.id !== inFlight.id) return;
  const request = inFlight;
  if ('error' in answer) {
    workerFailed(new Error(String(answer.error)));
    return;
  }
  if (!('result' in answer) || typeof answer.result !== 'object' || answer.result === null) {
    workerFailed(new Error('the checker worker answered without a result'));
    return;
  }
  stopSilenceWatch();
  inFlight = null;
  const result = revived(answer.result);
  remember(request.course, result, request.asked);
  request.answer(result);
  sendNext();
}

function sendNext(): void {
  if (inFlight || !waiting || !worker) return;
  const request = waiting;
  waiting = null;
  request.id = nextId++;
  inFlight = request;
  try {
    worker.postMessage({ id: request.id, course: request.course });
  } catch (error) {
    workerFailed(error);
    return;
  }
  silence = setTimeout(() => workerFailed(new Error('the checker worker did not answer')), WORKER_ANSWER_LIMIT_MS);
}

function checkInPage(course: unknown, order: number): Promise<Diagnostics> {
  return loadChecker().then(() => {
    const known = cached(course);
    if (known) return known;
    const result = check!(course);
    remember(course, result, order);
    return result;
  });
}

/**
 * The course's problems without holding the page: the answer for a course just
 * checked, else the worker's (the page's own where there is no worker). Null when
 * a newer request took this one's place before it was checked.
 */
export function checkInBackground(course: unknown): Promise<Diagnostics | null> {
  const known = cached(course);
  if (known) return Promise.resolve(known);
  const order = ++asked;
  if (!startWorker()) return checkInPage(course, order);
  return new Promise((answer, fail) => {
    waiting?.answer(null);
    waiting = { id: 0, course, asked: order, answer, fail };
    sendNext();
  });
}

/**
 * The course's problems at once where that costs no waiting: the answer for a
 * course just checked, or, with no worker to ask, the page's own check once the
 * checker is loaded. Null otherwise: ask `checkInBackground`.
 */
export function checkNow(course: unknown): Diagnostics | null {
  const known = cached(course);
  if (known) return known;
  if (check && !startWorkerPossible()) return runCheck(course);
  return null;
}

function startWorkerPossible(): boolean {
  return worker !== null || (!workerBroken && factory() !== null);
}

/** Gets the checker ready for the courses to come: its worker starts, or the page loads it where there is none. */
export function prepareChecker(): Promise<void> {
  return startWorker() ? Promise.resolve() : loadChecker();
}

export function displayMessage(problem: Problem): string {
  return checkerMessage(problem, lookupText);
}

export function displayPlace(problem: Problem): string {
  return checkerPlace(problem, lookupText);
}

export function navigationTarget(problem: Problem): NavigationTarget {
  const target = checkerTarget(problem);
  if (!target) return null;
  if (target.kind === 'node') return { node: target.node };
  if (target.kind === 'edge') return { edge: target.edge };
  return { info: true };
}
