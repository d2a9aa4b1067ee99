// The layers stay apart: the engines never reach into the interface, and the
// workbench's lower folders never reach into the features that plug into it.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { packageName, readImports } from './support/imports';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const FOLDERS = ['course', 'checker', 'player', 'workbench', 'preview', 'agent', 'tools'];
const SOURCE = /\.(ts|tsx|mts|mjs|js)$/;

/** What a file imports (static, re-exports, dynamic, type-only): repo paths for relative ones, package names otherwise. */
function importsOf(file: string, text: string): string[] {
  return readImports(file, text).map(({ specifier }) =>
    specifier.startsWith('.') ? relative(root, resolve(root, dirname(file), specifier)).split(sep).join('/') : packageName(specifier),
  );
}

interface Rule {
  name: string;
  /** Files the rule binds (repo paths). */
  from: RegExp;
  /** Imports it forbids (repo paths or package names). */
  forbidden: RegExp;
}

const ENGINES = /^(course|checker|player)\//;
const RULES: Rule[] = [
  {
    name: 'the engines import neither the interface nor React nor the stores',
    from: ENGINES,
    forbidden: /^(workbench|preview|agent)(\/|$)|^(react|react-dom|zustand|@xyflow\/react)$/,
  },
  {
    name: "the workbench's host, preferences, session and shell import no feature",
    from: /^workbench\/(host|prefs|session|shell)\//,
    forbidden: /^(preview|agent)(\/|$)/,
  },
];

interface Violation {
  rule: string;
  file: string;
  imports: string;
}

/** Every import that breaks a rule, for a set of files with their imports. */
function violations(graph: Map<string, string[]>, rules: Rule[] = RULES): Violation[] {
  const out: Violation[] = [];
  for (const [file, imports] of graph) {
    for (const rule of rules) {
      if (!rule.from.test(file)) continue;
      for (const target of imports) if (rule.forbidden.test(target)) out.push({ rule: rule.name, file, imports: target });
    }
  }
  return out;
}

function sourceFiles(folder: string): string[] {
  const out: string[] = [];
  const walk = (dir: string) => {
    let names: string[];
    try {
      names = readdirSync(join(root, dir));
    } catch {
      return;
    }
    for (const name of names) {
      if (name === 'node_modules' || name === 'generated') continue;
      const path = dir + '/' + name;
      if (statSync(join(root, path)).isDirectory()) walk(path);
      else if (SOURCE.test(name)) out.push(path);
    }
  };
  walk(folder);
  return out;
}

function repoGraph(): Map<string, string[]> {
  const graph = new Map<string, string[]>();
  for (const folder of FOLDERS) {
    for (const file of sourceFiles(folder)) graph.set(file, importsOf(file, readFileSync(join(root, file), 'utf8')));
  }
  return graph;
}

describe('layers', () => {
  it('reads every kind of import a file can make', () => {
    const text = [
      "import { a } from '../workbench/session/documentStore';",
      "import type { Host } from '../workbench/host/host';",
      "export { b } from './model';",
      "const later = () => import('../agent/panel');",
      "import React from 'react';",
      "import { createStore } from 'zustand/vanilla';",
      "import { ReactFlow } from '@xyflow/react';",
    ].join('\n');
    expect(importsOf('course/x.ts', text)).toEqual([
      'workbench/session/documentStore',
      'workbench/host/host',
      'course/model',
      'agent/panel',
      'react',
      'zustand',
      '@xyflow/react',
    ]);
  });

  it.each([
    ['course/ importing the document store', 'course/model.ts', '../workbench/session/documentStore', 1],
    ['checker/ importing React', 'checker/rules.ts', 'react', 1],
    ['player/ importing a store library', 'player/player.ts', 'zustand/vanilla', 1],
    ['player/ importing the preview', 'player/views.ts', '../preview/exportDocument', 1],
    ['the session importing the preview', 'workbench/session/flows.ts', '../../preview/export', 1],
    ['the host door importing the agent', 'workbench/host/host.ts', '../../agent/transport', 1],
    ['the shell importing the preview', 'workbench/shell/startup.ts', '../../preview/register', 1],
    ['course/ importing immer (a library, not a store)', 'course/operations.ts', 'immer', 0],
    ['the preview importing the session', 'preview/export.ts', '../workbench/session/hostErrors', 0],
    ['a feature importing React', 'agent/panel.tsx', 'react', 0],
  ])('%s: %s imports %s → %i violation(s)', (_name, file, specifier, count) => {
    const graph = new Map([[file, importsOf(file, `import x from '${specifier}';`)]]);
    expect(violations(graph)).toHaveLength(count);
  });

  it('hold in this tree', () => {
    const graph = repoGraph();
    expect(graph.size).toBeGreaterThan(50);
    expect(violations(graph)).toEqual([]);
  });
});
