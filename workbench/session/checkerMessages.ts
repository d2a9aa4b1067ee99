// What the page and the checker's worker say to each other, and the worker's
// side of it: one request, exactly one answer, failures as values.
import type { CheckResult } from '../../checker/problem';

export interface CheckRequest {
  id: number;
  course: unknown;
}

export type CheckAnswer = { id: number; result: CheckResult } | { id: number; error: string };

function isRequest(data: unknown): data is CheckRequest {
  return typeof data === 'object' && data !== null && typeof (data as { id?: unknown }).id === 'number' && 'course' in data;
}

/** The answer to one message; null for a message that is no request (it has no id to answer). */
export function answerCheck(data: unknown, check: (course: unknown) => CheckResult): CheckAnswer | null {
  if (!isRequest(data)) return null;
  try {
    return { id: data.id, result: check(data.course) };
  } catch (error) {
    return { id: data.id, error: error instanceof Error ? error.message : String(error) };
  }
}
