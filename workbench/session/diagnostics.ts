// The session's link to the checker: the full check of a course, as diagnostics.
// TODO: switch to the checker module once it lands.
export interface Problem {
  level: 'error' | 'warning';
  where: string;
  message: string;
  code: string;
  params: Record<string, string | number>;
  node?: string;
  edge?: number;
  source: 'rules' | 'schema';
}

export interface Diagnostics {
  issues: Problem[];
  errors: number;
  warnings: number;
  byNode: Record<string, Problem[]>;
  byEdge: Record<number, Problem[]>;
}

export function runCheck(_course: unknown): Diagnostics {
  return { issues: [], errors: 0, warnings: 0, byNode: {}, byEdge: {} };
}

export type NavigationTarget = { node: string } | { edge: number } | { info: true } | null;

export function reportLines(diagnostics: Diagnostics): string[] {
  return diagnostics.issues
    .filter((p) => p.source === 'rules')
    .map((p) => `${p.level === 'error' ? 'ERROR' : 'WARNING'} ${p.where}: ${p.message}`);
}

export function displayMessage(problem: Problem): string {
  return problem.message;
}

export function displayPlace(problem: Problem): string {
  return problem.where;
}

export function navigationTarget(problem: Problem): NavigationTarget {
  if (problem.node) return { node: problem.node };
  if (typeof problem.edge === 'number') return { edge: problem.edge };
  if (problem.where.startsWith('info') || problem.where === 'translations') return { info: true };
  return null;
}
