// Player files for a spec: the built template (built first if missing) and a
// temporary folder of player documents opened from file://, removed afterwards.
import { test } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = join(fileURLToPath(new URL('.', import.meta.url)), '..', '..');
const templatePath = join(root, 'player', 'generated', 'template.html');

export interface PlayerFiles {
  /** The player template; read in the spec's first beforeAll. */
  template(): string;
  /** Writes `html` as a new file and gives its file:// address. */
  write(html: string): string;
}

/** Registers the spec's set-up and clean-up; call it at the top level of a spec. */
export function playerFiles(prefix: string): PlayerFiles {
  let template = '';
  let dir = '';
  let counter = 0;
  test.beforeAll(() => {
    if (!existsSync(templatePath)) execFileSync(process.execPath, [join(root, 'player', 'build.mjs')], { cwd: root });
    template = readFileSync(templatePath, 'utf8');
    dir = mkdtempSync(join(tmpdir(), prefix));
  });
  test.afterAll(() => {
    if (dir) rmSync(dir, { recursive: true, force: true });
  });
  return {
    template: () => template,
    write: (html) => {
      const file = join(dir, `player-${++counter}.html`);
      writeFileSync(file, html);
      return pathToFileURL(file).href;
    },
  };
}
