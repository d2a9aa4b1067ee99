// Test and tool helper: builds the schema validator when it is missing or older
// than the schema. Import it before anything that imports the checker.

import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
execFileSync(process.execPath, [join(here, 'build.mjs'), '--if-stale'], { stdio: 'inherit' });

/** Also usable as a Vitest global setup: the build above has already run on import. */
export default function setup(): void {}
