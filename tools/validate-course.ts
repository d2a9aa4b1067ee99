// The command-line course validator: checks course files with the same checker as
// the editor and prints what the problems panel copies, or the full result as JSON.

import { readFileSync } from 'node:fs';
import { check, reportLines, type CheckResult } from '../checker/index';
import { parseCourseText } from '../course/text';

const USAGE = `Usage: validate-course [--json] FILE...

Checks each course file and prints its report lines (the checker's own problems,
as the problems panel copies them), then a summary line per file.

  --json     print the full check result instead (both passes): the result
             itself for one file, a list of {file, result} for several
  -h, --help show this text

Exit status: 0 when no file has an error, 1 when some file has an error,
2 when a file cannot be read or is not a course (or the arguments are wrong).
`;

export interface Io {
  out(text: string): void;
  err(text: string): void;
  read(path: string): string;
}

const processIo: Io = {
  out: (text) => process.stdout.write(text),
  err: (text) => process.stderr.write(text),
  read: (path) => readFileSync(path, 'utf8'),
};

const OS_ERRORS: Record<string, string> = {
  ENOENT: 'No such file or directory',
  EACCES: 'Permission denied',
  EPERM: 'Operation not permitted',
  EISDIR: 'Is a directory',
  ENOTDIR: 'Not a directory',
  ENAMETOOLONG: 'File name too long',
  ELOOP: 'Too many levels of symbolic links',
  EMFILE: 'Too many open files',
};

function readError(e: unknown): string {
  const code = (e as { code?: unknown } | null)?.code;
  if (typeof code === 'string' && Object.prototype.hasOwnProperty.call(OS_ERRORS, code)) return OS_ERRORS[code];
  return e instanceof Error ? e.message : String(e);
}

const plural = (n: number, word: string): string => `${n} ${word}${n === 1 ? '' : 's'}`;

/** The line that closes a file's report. */
export function summaryLine(file: string, result: CheckResult): string {
  if (result.issues.length === 0) return `${file}: valid, no errors, no warnings`;
  let text = `${file}: ${plural(result.errors, 'error')}, ${plural(result.warnings, 'warning')}`;
  const fromSchema = result.issues.filter((p) => p.source === 'schema').length;
  if (fromSchema > 0) text += ` (${fromSchema} of the errors found by the schema pass, listed with --json)`;
  return text;
}

type Outcome = { file: string; result: CheckResult } | { file: string; error: string };

function checkFile(file: string, io: Io): Outcome {
  let text: string;
  try {
    text = io.read(file);
  } catch (e) {
    return { file, error: readError(e) };
  }
  const parsed = parseCourseText(text);
  if (!parsed.ok) return { file, error: parsed.message };
  return { file, result: check(parsed.course) };
}

/** Runs the tool; returns the exit status. Never throws. */
export async function main(args: readonly string[], io: Io = processIo): Promise<number> {
  let json = false;
  const files: string[] = [];
  let options = true;
  for (const arg of args) {
    if (options && arg === '--') options = false;
    else if (options && arg === '--json') json = true;
    else if (options && (arg === '-h' || arg === '--help')) {
      io.out(USAGE);
      return 0;
    } else if (options && arg.startsWith('-') && arg !== '-') {
      io.err(`validate-course: unknown option ${arg}\n${USAGE}`);
      return 2;
    } else files.push(arg);
  }
  if (files.length === 0) {
    io.err(USAGE);
    return 2;
  }

  const outcomes: Outcome[] = [];
  for (const file of files) {
    let outcome: Outcome;
    try {
      outcome = checkFile(file, io);
    } catch (e) {
      outcome = { file, error: readError(e) };
    }
    outcomes.push(outcome);
    if ('error' in outcome) {
      io.err(`${file}: ${outcome.error}\n`);
    } else if (!json) {
      const lines = reportLines(outcome.result);
      io.out([...lines, summaryLine(file, outcome.result)].join('\n') + '\n');
    }
  }
  if (json) {
    if (files.length === 1) {
      const only = outcomes[0];
      if ('result' in only) io.out(JSON.stringify(only.result, null, 2) + '\n');
    } else {
      io.out(JSON.stringify(outcomes, null, 2) + '\n');
    }
  }
  if (outcomes.some((o) => 'error' in o)) return 2;
  if (outcomes.some((o) => 'result' in o && o.result.errors > 0)) return 1;
  return 0;
}
