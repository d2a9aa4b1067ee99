#!/usr/bin/env node
// Prints the accessibility audit's findings per screen (written by tests/e2e/axe.ts) as one table.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const dir = join(fileURLToPath(new URL('.', import.meta.url)), '..', '..', 'test-results', 'a11y');
const rows = existsSync(dir)
  ? readdirSync(dir)
      .filter((f) => f.endsWith('.json'))
      .map((f) => JSON.parse(readFileSync(join(dir, f), 'utf8')))
      .sort((a, b) => a.screen.localeCompare(b.screen))
  : [];
if (rows.length === 0) {
  console.log('Accessibility (axe-core): no screen was audited');
  process.exit(0);
}
const heads = ['critical', 'serious', 'moderate', 'minor'];
const width = Math.max(...rows.map((r) => r.screen.length), 'screen'.length);
const line = (name, cells) => name.padEnd(width) + cells.map((c) => String(c).padStart(10)).join('');
console.log('Accessibility (axe-core), findings per screen:');
console.log(line('screen', heads));
for (const r of rows) console.log(line(r.screen, heads.map((h) => r.counts[h] ?? 0)));
const totals = heads.map((h) => rows.reduce((sum, r) => sum + (r.counts[h] ?? 0), 0));
console.log(line(`${rows.length} screens`, totals));
