// Player files for a browser test file: the built template (built first if missing) and a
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
  /** The player template; read in the test file's first beforeAll. */
  template(): string;
  /** Writes `html` as a new file and gives its file:// address. */
  write(html: string): string;
}

/** Registers the set-up and clean-up of a test file; call it at the file's top level. */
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
