// Launcher of tools/validate-course: builds, silently and only when stale, the
// schema validator and the bundled tool (build/tools/), then runs it.
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { createRequire } from 'node:module';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const bundle = join(root, 'build', 'tools', 'validate-course.mjs');
const inputsFile = bundle + '.inputs.json';

function fail(message) {
  process.stderr.write(`validate-course: ${message}\n`);
  process.exit(2);
}

const mtime = (p) => (existsSync(p) ? statSync(p).mtimeMs : -1);

// The schema pass's validator is generated from the schema.
const validator = join(root, 'checker', 'generated', 'course-validator.mjs');
const validatorInputs = [join(root, 'checker', 'schema', 'course.schema.json'), join(root, 'checker', 'build.mjs')];
if (validatorInputs.some((p) => mtime(p) > mtime(validator))) {
  const built = spawnSync(process.execPath, [join(root, 'checker', 'build.mjs')], { stdio: ['ignore', 'ignore', 'pipe'] });
  if (built.status !== 0) fail(`could not build the schema validator\n${built.stderr}`);
}

function bundleIsStale() {
  const at = mtime(bundle);
  if (at < 0 || !existsSync(inputsFile)) return true;
  let inputs;
  try {
    inputs = JSON.parse(readFileSync(inputsFile, 'utf8'));
  } catch {
    return true;
  }
  return !Array.isArray(inputs) || inputs.some((p) => mtime(join(root, p)) < 0 || mtime(join(root, p)) > at);
}

if (bundleIsStale()) {
  let esbuild;
  try {
    esbuild = createRequire(join(root, 'package.json'))('esbuild');
  } catch {
    fail('esbuild is missing: run npm ci first');
  }
  mkdirSync(dirname(bundle), { recursive: true });
  try {
    const result = await esbuild.build({
      entryPoints: [join(root, 'tools', 'validate-course.ts')],
      bundle: true,
      platform: 'node',
      format: 'esm',
      target: 'node18',
      outfile: bundle,
      metafile: true,
      absWorkingDir: root,
      logLevel: 'silent',
    });
    writeFileSync(inputsFile, JSON.stringify(Object.keys(result.metafile.inputs)));
  } catch (e) {
    fail(`could not build the tool\n${e && e.message ? e.message : e}`);
  }
}

const { main } = await import(pathToFileURL(bundle).href);
process.exitCode = await main(process.argv.slice(2));
