// tools/validate-course run as a child process on course files: its report lines,
// summary lines, JSON output and exit status.

import '../checker/ensureBuilt';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { check, reportLines } from '../checker/index';
import { en, soundCourse } from '../checker/fixtures';

type Obj = Record<string, any>;

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const tool = join(root, 'tools', 'validate-course');
let dir: string;

function run(...args: string[]): { status: number | null; stdout: string; stderr: string } {
  return runIn(dir, ...args);
}

function runIn(cwd: string, ...args: string[]): { status: number | null; stdout: string; stderr: string } {
  const r = spawnSync(tool, args, { cwd, encoding: 'utf8', timeout: 60000 });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

function write(name: string, content: unknown): string {
  writeFileSync(join(dir, name), typeof content === 'string' ? content : JSON.stringify(content, null, 2));
  return name;
}

const broken = (): Obj => {
  const c = soundCourse() as Obj;
  c.info.version = '1.0';
  c.nodes[6].content.item = en('Too short.');
  return c;
};

beforeAll(() => {
  dir = mkdtempSync(join(tmpdir(), 'validate-course-'));
  // The first run in this file builds the tool afresh and must still print only the report.
  rmSync(join(root, 'build', 'tools'), { recursive: true, force: true });
  write('sound.mgf', soundCourse());
  write('broken.mgf', broken());
  write('warned.json', { ...soundCourse(), info: { ...(soundCourse() as Obj).info, 'system-prompt': 'Be kind.' } });
  write('schema-only.mgf', { ...soundCourse(), $schema: 'not a uri' });
  write('trailing-comma.mgf', '{\n  "nodes": [],\n}\n');
  write('bom.mgf', '\ufeff' + JSON.stringify(soundCourse()));
  write('list.mgf', '[{"nodes": []}]');
  write('no-nodes.mgf', '{"info": {}}');
});

afterAll(() => {
  rmSync(dir, { recursive: true, force: true });
});

describe('validate-course', () => {
  test('a course with problems: its report lines, a summary, status 1', () => {
    const r = run('broken.mgf');
    expect(r).toEqual({
      status: 1,
      stdout:
        "ERROR   info.version: must be MAJOR.MINOR.PATCH, found '1.0'\n" +
        'WARNING node sm2: content is very short (2 words) for a teaching node\n' +
        'broken.mgf: 1 error, 1 warning\n',
      stderr: '',
    });
  });

  test('several files in order; warnings alone give status 0', () => {
    const r = run('sound.mgf', 'warned.json');
    expect(r).toEqual({
      status: 0,
      stdout:
        'sound.mgf: valid, no errors, no warnings\n' +
        "WARNING info.system-prompt: does not mention the student's language; add 'Answer in the student's language.'\n" +
        'warned.json: 0 errors, 1 warning\n',
      stderr: '',
    });
  });

  test('an error only the schema pass finds counts, and the summary says where to see it', () => {
    const r = run('schema-only.mgf');
    expect(r.status).toBe(1);
    expect(r.stdout).toBe('schema-only.mgf: 1 error, 0 warnings (1 of the errors found by the schema pass, listed with --json)\n');
  });

  test.each([
    ['trailing-comma.mgf', 'trailing-comma.mgf: The file is not valid JSON.\nsyntax error at line 3, column 1\n'],
    ['bom.mgf', 'bom.mgf: The file is not valid JSON.\nsyntax error at line 1, column 1\n'],
    ['list.mgf', "list.mgf: The file has no 'nodes': it is not an Mirelto Graph course.\n"],
    ['no-nodes.mgf', "no-nodes.mgf: The file has no 'nodes': it is not an Mirelto Graph course.\n"],
    ['missing.mgf', 'missing.mgf: No such file or directory\n'],
    ['.', '.: Is a directory\n'],
  ])('%s cannot be checked: status 2', (file, message) => {
    expect(run(file)).toEqual({ status: 2, stdout: '', stderr: message });
  });

  test('an unreadable file among good ones: the others are still reported, status 2', () => {
    const r = run('broken.mgf', 'missing.mgf', 'sound.mgf');
    expect(r.status).toBe(2);
    expect(r.stdout.split('\n')).toEqual([
      "ERROR   info.version: must be MAJOR.MINOR.PATCH, found '1.0'",
      'WARNING node sm2: content is very short (2 words) for a teaching node',
      'broken.mgf: 1 error, 1 warning',
      'sound.mgf: valid, no errors, no warnings',
      '',
    ]);
    expect(r.stderr).toBe('missing.mgf: No such file or directory\n');
  });

  test('--json prints the full result of both passes', () => {
    const r = run('--json', 'schema-only.mgf');
    expect(r.status).toBe(1);
    expect(JSON.parse(r.stdout)).toEqual(JSON.parse(JSON.stringify(check({ ...soundCourse(), $schema: 'not a uri' }))));
    expect(JSON.parse(r.stdout).issues[0]).toMatchObject({ source: 'schema', code: 'ajv.format', where: '$schema' });
  });

  test('--json with several files lists each file with its result or its failure', () => {
    const r = run('sound.mgf', '--json', 'list.mgf');
    expect(r.status).toBe(2);
    expect(JSON.parse(r.stdout)).toEqual([
      { file: 'sound.mgf', result: { issues: [], errors: 0, warnings: 0, byNode: {}, byEdge: {} } },
      { file: 'list.mgf', error: "The file has no 'nodes': it is not an Mirelto Graph course." },
    ]);
  });

  test('the report is the one the checker gives in the editor', () => {
    const c = broken();
    c.edges[1].when = { key: 'q1.nope', operator: 'eq', value: "it's" };
    c.nodes[2].content.items.push({ key: 'text', type: 'radio', label: [] });
    write('mixed.mgf', c);
    const r = run('mixed.mgf');
    expect(r.stdout).toBe([...reportLines(check(c)), 'mixed.mgf: 5 errors, 2 warnings', ''].join('\n'));
  });

  test.each([[[]], [['--verbose', 'sound.mgf']]])('wrong arguments %j: usage on stderr, status 2', (args) => {
    const r = run(...(args as string[]));
    expect(r.status).toBe(2);
    expect(r.stdout).toBe('');
    expect(r.stderr).toContain('Usage: validate-course [--json] FILE...');
  });

  test('the tool is built once, not on every run, whatever the working folder', () => {
    const bundle = join(root, 'build', 'tools', 'validate-course.mjs');
    rmSync(join(root, 'build', 'tools'), { recursive: true, force: true });
    expect(runIn('/', join(dir, 'sound.mgf')).status).toBe(0);
    expect(existsSync(bundle)).toBe(true);
    const built = statSync(bundle).mtimeMs;
    const deep = join(dir, 'a', 'b', 'c');
    mkdirSync(deep, { recursive: true });
    for (const cwd of ['/', deep, dir]) expect(runIn(cwd, join(dir, 'sound.mgf')).status).toBe(0);
    expect(statSync(bundle).mtimeMs).toBe(built);
  });

  test('a file named like an option after --', () => {
    write('-odd.mgf', soundCourse());
    expect(run('--', '-odd.mgf')).toEqual({ status: 0, stdout: '-odd.mgf: valid, no errors, no warnings\n', stderr: '' });
  });
});
