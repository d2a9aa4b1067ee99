// The whole check: rules pass, then schema pass, merged into one result with
// per-node and per-edge lists and the counts.

import type { CheckResult, Problem } from './problem';
import { rulesPass } from './rules';
import { schemaPass, type SchemaValidator } from './schemaPass';

/** The spot a problem stands at, for the merge: its node, else its edge, else the first part of its place. */
export function spotOf(p: Problem): string {
  if (p.node !== undefined) return 'n:' + p.node;
  if (p.edge !== undefined) return 'e:' + p.edge;
  const m = /^[^.[]*/.exec(p.where);
  return m ? m[0] : p.where;
}

/** Builds the result from a list of problems already in order. */
export function resultOf(issues: Problem[]): CheckResult {
  const byNode: Record<string, Problem[]> = Object.create(null) as Record<string, Problem[]>;
  const byEdge: Record<number, Problem[]> = Object.create(null) as Record<number, Problem[]>;
  let errors = 0;
  for (const p of issues) {
    if (p.level === 'error') errors++;
    if (p.node !== undefined) (byNode[p.node] ??= []).push(p);
    if (p.edge !== undefined) (byEdge[p.edge] ??= []).push(p);
  }
  return { issues, errors, warnings: issues.length - errors, byNode, byEdge };
}

/** Rules errors, then the schema problems at spots the rules left without an error, then rules warnings. */
export function merge(rules: readonly Problem[], schema: readonly Problem[]): CheckResult {
  const ruleErrors = rules.filter((p) => p.level === 'error');
  const ruleWarnings = rules.filter((p) => p.level !== 'error');
  const taken = new Set(ruleErrors.map(spotOf));
  const kept = schema.filter((p) => !taken.has(spotOf(p)));
  return resultOf([...ruleErrors, ...kept, ...ruleWarnings]);
}

/** What a pass that could not finish reports, so that a failure never reads as a clean course. */
function unfinished(pass: 'rules' | 'schema', error: unknown): Problem[] {
  const detail = error instanceof Error ? error.message : String(error);
  return [
    {
      level: 'error',
      where: 'course',
      message: `the ${pass} pass could not finish: ${detail}`,
      code: 'checker.unfinished',
      params: { pass, detail },
      source: pass,
    },
  ];
}

/** Checks any JSON value: both passes, merged. Never throws. */
export function check(course: unknown, validate?: SchemaValidator): CheckResult {
  let rules: Problem[];
  let schema: Problem[];
  try {
    rules = rulesPass(course);
  } catch (e) {
    rules = unfinished('rules', e);
  }
  try {
    schema = schemaPass(course, validate);
  } catch (e) {
    schema = unfinished('schema', e);
  }
  return merge(rules, schema);
}
