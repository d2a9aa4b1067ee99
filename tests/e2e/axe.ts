// The accessibility audit of one screen: axe-core run inside the page (or one of its frames),
// its findings written to test-results/a11y/ for the table `make test` prints, and a verdict:
// no critical or serious finding at all, and every lesser one named in the screen's list of
// known findings with the reason it stays.
import { expect, type Frame, type Page } from '@playwright/test';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
const results = join(fileURLToPath(new URL('.', import.meta.url)), '..', '..', 'test-results');
export const A11Y_DIR = join(results, 'a11y');
/** Pictures of audited screens, to look at as a user would. */
export const SCREENS_DIR = join(results, 'a11y-screens');

export type Impact = 'critical' | 'serious' | 'moderate' | 'minor';
export const IMPACTS: readonly Impact[] = ['critical', 'serious', 'moderate', 'minor'];

export interface Finding {
  rule: string;
  impact: Impact;
  help: string;
  targets: string[];
}

/** A lesser finding that stays, with why: a rule id, optionally narrowed to targets containing `where`. */
export interface Known {
  rule: string;
  where?: string;
  reason: string;
}

export interface AuditOptions {
  /** Parts of the page that are not ours to judge (author content in sandboxed frames, for one). */
  exclude?: string[];
  known?: Known[];
}

async function findings(target: Page | Frame, exclude: string[]): Promise<Finding[]> {
  const loaded = await target.evaluate(() => typeof (window as unknown as { axe?: unknown }).axe === 'object');
  // Evaluated through the debugging protocol, so the page's script policy does not refuse it.
  if (!loaded) await target.evaluate(axeSource);
  return target.evaluate(async (exclude) => {
    const axe = (window as unknown as { axe: { run: (ctx: unknown, opts: unknown) => Promise<{ violations: unknown[] }> } }).axe;
    const context = exclude.length ? { include: [['html']], exclude: exclude.map((s) => [s]) } : document;
    const result = await axe.run(context, { iframes: false, resultTypes: ['violations'] });
    return (result.violations as { id: string; impact: string; help: string; nodes: { target: unknown[] }[] }[]).map((v) => ({
      rule: v.id,
      impact: v.impact as Impact,
      help: v.help,
      targets: v.nodes.map((n) => n.target.map(String).join(' ')),
    }));
  }, exclude);
}

function fileName(screen: string): string {
  return screen.replace(/[^a-z0-9]+/gi, '-').replace(/^-|-$/g, '').toLowerCase() + '.json';
}

/** Audits what `target` shows now as `screen` (a name for the table, unique across the suite). */
export async function audit(target: Page | Frame, screen: string, options: AuditOptions = {}): Promise<Finding[]> {
  const found = await findings(target, options.exclude ?? []);
  const counts = Object.fromEntries(IMPACTS.map((i) => [i, 0])) as Record<Impact, number>;
  for (const f of found) counts[f.impact] += f.targets.length;
  mkdirSync(A11Y_DIR, { recursive: true });
  writeFileSync(join(A11Y_DIR, fileName(screen)), JSON.stringify({ screen, counts, findings: found }, null, 2));

  const severe = found.filter((f) => f.impact === 'critical' || f.impact === 'serious');
  expect(severe, `${screen}: critical or serious accessibility findings`).toEqual([]);
  const known = options.known ?? [];
  const unexplained = found
    .map((f) => ({ ...f, targets: f.targets.filter((t) => !known.some((k) => k.rule === f.rule && (k.where === undefined || t.includes(k.where)))) }))
    .filter((f) => f.targets.length > 0);
  expect(unexplained, `${screen}: findings neither fixed nor listed with a reason`).toEqual([]);
  return found;
}
