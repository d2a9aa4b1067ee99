// What the interface and the command-line validator make of a check result: the
// report lines, the message and place in the interface language, where a problem leads.

import type { CheckResult, Problem } from './problem';

/** One line per rules-pass problem, in result order: "ERROR  <where>: <message>" or "WARNING <where>: …". */
export function reportLines(result: CheckResult): string[] {
  return result.issues
    .filter((p) => p.source === 'rules')
    .map((p) => `${p.level === 'error' ? 'ERROR  ' : 'WARNING'} ${p.where}: ${p.message}`);
}

/** The report lines joined with line feeds, as the problems panel copies them. */
export function reportText(result: CheckResult): string {
  return reportLines(result).join('\n');
}

/**
 * A catalogue lookup: the text of a key in the interface language with its `{name}`
 * placeholders filled from `params`, or undefined when the catalogue has no such key.
 */
export type Lookup = (key: string, params: Record<string, string | number>) => string | undefined;

/** Params whose value is a word of the message, shown translated. */
const WORD_PARAMS = ['label', 'scope'];

/** The message of a problem in the interface language; the stored English message when the catalogue lacks the code. */
export function displayMessage(problem: Problem, lookup: Lookup): string {
  const params: Record<string, string | number> = { ...problem.params };
  for (const name of WORD_PARAMS) {
    const value = params[name];
    if (typeof value !== 'string') continue;
    const word = lookup('rule.word.' + value.replace(/ /g, '-'), {});
    if (word !== undefined) params[name] = word;
  }
  return lookup(problem.code, params) ?? problem.message;
}

const PLACE_WORDS = ['node', 'edge', 'graph', 'translations', 'quizzes', 'course'];

/** The place of a problem with its leading word (node, edge, graph, …) in the interface language. */
export function displayPlace(problem: Problem, lookup: Lookup): string {
  const where = problem.where;
  for (const word of PLACE_WORDS) {
    if (where === word || where.startsWith(word + ' ')) {
      const text = lookup('where.' + word, {});
      return text === undefined ? where : text + where.slice(word.length);
    }
  }
  return where;
}

export type NavigationTarget = { kind: 'node'; node: string } | { kind: 'edge'; edge: number } | { kind: 'info' };

/** Where activating a problem takes the author: its node, its edge, the course information, or nowhere (null). */
export function navigationTarget(problem: Problem): NavigationTarget | null {
  if (problem.node !== undefined) return { kind: 'node', node: problem.node };
  if (problem.edge !== undefined) return { kind: 'edge', edge: problem.edge };
  if (problem.where.startsWith('info') || problem.where === 'translations') return { kind: 'info' };
  return null;
}
