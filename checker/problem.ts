// The problem record, the check result, and the collector the rules pass writes
// its errors and warnings into.

import { RULE_MESSAGES, type RuleId } from './messages';
import { fillTemplate } from './notation';

export type Level = 'error' | 'warning';
export type Params = Record<string, string | number>;

export interface Problem {
  level: Level;
  where: string;
  message: string;
  code: string;
  params: Params;
  node?: string;
  edge?: number;
  source: 'rules' | 'schema';
}

export interface CheckResult {
  issues: Problem[];
  errors: number;
  warnings: number;
  byNode: Record<string, Problem[]>;
  byEdge: Record<number, Problem[]>;
}

const NODE_WHERE = /^node ([a-z]+[0-9]+)(?=$|[.\[ ])/;

/** The node a rules-pass place belongs to: "node <id>…" with a lowercase-letters-and-digits id. */
export function nodeOfWhere(where: string): string | undefined {
  const m = NODE_WHERE.exec(where);
  return m ? m[1] : undefined;
}

export function ruleProblem(level: Level, where: string, rule: RuleId, params: Params = {}, edge?: number): Problem {
  const p: Problem = {
    level,
    where,
    message: fillTemplate(RULE_MESSAGES[rule], params),
    code: 'rule.' + rule,
    params,
    source: 'rules',
  };
  const node = nodeOfWhere(where);
  if (node !== undefined) p.node = node;
  if (edge !== undefined) p.edge = edge;
  return p;
}

/** Errors and warnings of the rules pass, each list in the order the checks find them. */
export class Collector {
  readonly errors: Problem[] = [];
  readonly warnings: Problem[] = [];

  error(where: string, rule: RuleId, params: Params = {}, edge?: number): void {
    this.errors.push(ruleProblem('error', where, rule, params, edge));
  }

  warn(where: string, rule: RuleId, params: Params = {}, edge?: number): void {
    this.warnings.push(ruleProblem('warning', where, rule, params, edge));
  }

  /** The rules pass's result: the errors, then the warnings. */
  problems(): Problem[] {
    return [...this.errors, ...this.warnings];
  }
}
