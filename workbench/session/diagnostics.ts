// The session's link to the checker: the full check of a course, and how the
// workbench shows each problem (in the interface language) and where it leads.
import type { CheckResult, Problem } from '../../checker/problem';
import {
  displayMessage as checkerMessage,
  displayPlace as checkerPlace,
  navigationTarget as checkerTarget,
  reportLines,
} from '../../checker/report';
import { lookupText } from '../prefs/i18n';

export type Diagnostics = CheckResult;
export type { Problem };
export { reportLines };

export type NavigationTarget = { node: string } | { edge: number } | { info: true } | null;

// The last course checked and its result: courses are frozen values, so the same
// object has the same problems. An agent's edit checks the course it made, and
// the session's own pass after it finds the answer here instead of checking again.
let last: { course: unknown; result: Diagnostics } | null = null;

// The checker (its schema validator is most of it) is not needed for the first
// screen: it loads as the first course is opened, or just after start-up.
let check: ((value: unknown) => CheckResult) | null = null;
let loading: Promise<void> | null = null;

/** Loads the checker once; a failed load may be tried again. */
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

/** The course's problems; the checker must be loaded (`loadChecker`). */
export function runCheck(course: unknown): Diagnostics {
  if (last && last.course === course && course !== null && typeof course === 'object' && Object.isFrozen(course)) return last.result;
  if (!check) throw new Error('the checker is not loaded yet');
  const result = check(course);
  last = { course, result };
  return result;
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
