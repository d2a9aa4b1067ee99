#!/usr/bin/env node
// Builds the interface: each folder's own generation step first (the checker's
// standalone validator, the player template), then the Vite bundle.
import { existsSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const steps = ['checker/build.mjs', 'player/build.mjs', 'preview/build.mjs', 'agent/build.mjs'];

function run(cmd, args) {
  const r = spawnSync(cmd, args, { cwd: root, stdio: 'inherit' });
  if (r.status !== 0) {
    console.error(`build step failed: ${cmd} ${args.join(' ')}`);
    process.exit(r.status ?? 1);
  }
}

for (const step of steps) if (existsSync(join(root, step))) run(process.execPath, [step]);
run(process.execPath, [join(root, 'node_modules/vite/bin/vite.js'), 'build', '--logLevel', 'warn']);
