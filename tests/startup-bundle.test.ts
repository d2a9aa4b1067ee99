// What the window's first script carries: the interface code reachable from
// workbench/main.tsx by static imports. The Map (graph toolkit and layout), the
// JSON editor, the preview, the agent panel, the inspector, the preferences and
// two other dialogs, the markdown renderer, the checker and the texts of the
// interface languages other than Portuguese are reached only through import(), so they
// load on first use; each must still be reachable that way, or its feature
// would be gone.
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { packageName, readImports } from './support/imports';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');

interface Imports {
  /** Loaded with the file (import/export … from, not type-only). */
  static: string[];
  /** Loaded on first use (import('…')). */
  dynamic: string[];
}

/** The imports of a source text, split by when they load; type-only ones are left out. */
function importsOf(fileName: string, text: string): Imports {
  const out: Imports = { static: [], dynamic: [] };
  for (const { specifier, kind } of readImports(fileName, text)) if (kind !== 'type') out[kind].push(specifier);
  return out;
}

const EXTENSIONS = ['', '.ts', '.tsx', '.mts', '.mjs', '.js', '/index.ts', '/index.tsx'];

/** A repo path for a relative specifier, the package name otherwise; null for styles and other assets. */
function resolveSpecifier(from: string, specifier: string): string | null {
  if (!specifier.startsWith('.')) return packageName(specifier);
  if (specifier.includes('?') || /\.(css|svg|png|json)$/.test(specifier)) return null;
  const base = resolve(root, dirname(from), specifier);
  for (const ext of EXTENSIONS) {
    const path = base + ext;
    if (existsSync(path) && !path.endsWith(sep) && /\.(ts|tsx|mts|mjs|js)$/.test(path)) {
      return relative(root, path).split(sep).join('/');
    }
  }
  throw new Error(`${from}: cannot resolve ${specifier}`);
}

/** The files main.tsx loads eagerly through import.meta.glob: each folder's register file. */
function registerFiles(): string[] {
  const out: string[] = [];
  const folders = readdirSync(join(root, 'workbench'), { withFileTypes: true })
    .filter((d) => d.isDirectory())
    .map((d) => 'workbench/' + d.name);
  for (const folder of [...folders, 'preview', 'agent']) {
    for (const name of ['register.ts', 'register.tsx']) if (existsSync(join(root, folder, name))) out.push(`${folder}/${name}`);
  }
  return out;
}

/** Each file's imports, read once (parsing every source is the slow part). */
const graph = new Map<string, Imports>();
function importsOfFile(file: string): Imports {
  let imports = graph.get(file);
  if (!imports) {
    const read = importsOf(file, readFileSync(join(root, file), 'utf8'));
    const resolved = (list: string[]) => list.map((s) => resolveSpecifier(file, s)).filter((t): t is string => t !== null);
    imports = { static: resolved(read.static), dynamic: resolved(read.dynamic) };
    graph.set(file, imports);
  }
  return imports;
}

/** Everything reachable from the entries: files and packages, by static imports only or by any import. */
function reachable(entries: string[], followDynamic: boolean): Set<string> {
  const seen = new Set<string>();
  const queue = [...entries];
  while (queue.length > 0) {
    const file = queue.pop()!;
    if (seen.has(file)) continue;
    seen.add(file);
    if (!file.includes('/') || !existsSync(join(root, file))) continue; // a package
    const imports = importsOfFile(file);
    for (const target of followDynamic ? [...imports.static, ...imports.dynamic] : imports.static) {
      if (!seen.has(target)) queue.push(target);
    }
  }
  return seen;
}

// Loaded on first use: packages, and files of the features.
const LATER = [
  '@xyflow/react',
  'elkjs',
  '@codemirror/view',
  'marked',
  'dompurify',
  'workbench/canvas/Canvas.tsx',
  'workbench/json/JsonView.tsx',
  'workbench/inspector/Inspector.tsx',
  'workbench/inspector/LanguagesDialog.tsx',
  'workbench/inspector/markdown.tsx',
  'workbench/prefsDialog/PrefsDialog.tsx',
  'workbench/prefs/texts/en.ts',
  'workbench/prefs/texts/es.ts',
  'checker/generated/course-validator.mjs',
  'checker/result.ts',
  'preview/PreviewPanel.tsx',
  'preview/ProbeDialog.tsx',
  'agent/Panel.tsx',
  'player/generated/template.ts',
];

describe('start-up bundle', () => {
  it('tells imports that load with a file from those that load on first use', () => {
    const text = [
      "import { a } from './a';",
      "import type { B } from './b';",
      "export { c } from './c';",
      "export type { D } from './d';",
      "import './e';",
      "const f = lazy(() => import('./f'));",
      "import { type G, h } from './gh';",
    ].join('\n');
    expect(importsOf('x.tsx', text)).toEqual({ static: ['./a', './c', './e', './gh'], dynamic: ['./f'] });
  });

  const entries = ['workbench/main.tsx', ...registerFiles()];

  it('starts from main.tsx and every register file', () => {
    expect(entries).toEqual(
      expect.arrayContaining(['workbench/canvas/register.tsx', 'workbench/json/register.ts', 'preview/register.tsx', 'agent/register.tsx']),
    );
  });

  // Reading every source file takes a few seconds, more on a loaded machine.
  it('leaves the Map, the JSON editor, the preview, the agent, the inspector, the dialogs, markdown, the checker and the other languages to first use', { timeout: 120_000 }, () => {
    const eager = reachable(entries, false);
    expect(eager.has('workbench/shell/App.tsx')).toBe(true);
    expect(LATER.filter((module) => eager.has(module))).toEqual([]);
  });

  it('still reaches each of them through a loader', { timeout: 120_000 }, () => {
    const all = reachable(entries, true);
    expect(LATER.filter((module) => !all.has(module))).toEqual([]);
  });
});
