// The session's link to the checker: the full check of a course, and how the
// workbench shows each problem (in the interface language) and where it leads.
import {
  check,
  displayMessage as checkerMessage,
  displayPlace as checkerPlace,
  navigationTarget as checkerTarget,
  reportLines,
  type CheckResult,
  type Problem,
} from '../../checker';
import { lookupText } from '../prefs/i18n';

export type Diagnostics = CheckResult;
export type { Problem };
export { reportLines };

export type NavigationTarget = { node: string } | { edge: number } | { info: true } | null;

export function runCheck(course: unknown): Diagnostics {
  return check(course);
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
