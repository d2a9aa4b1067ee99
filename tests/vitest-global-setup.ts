// Unit tests import generated modules (the schema validator, the player
// template); build them first when a fresh clone has none or they are stale.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');

export default function setup(): void {
  execFileSync(process.execPath, [join(root, 'checker/build.mjs'), '--if-stale'], { cwd: root, stdio: 'inherit' });
  if (!existsSync(join(root, 'player/generated/template.ts'))) {
    execFileSync(process.execPath, [join(root, 'player/build.mjs')], { cwd: root, stdio: 'inherit' });
  }
}
