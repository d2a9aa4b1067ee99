// Runs the real sidecar script on this machine's Node with the stand-in agent
// library and a scripted conversation; tests and the benchmark talk to it line by line.
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const SIDECAR = resolve(here, '../host/agent/sidecar.mjs');
export const STAND_IN_SDK = resolve(here, '../host/agent/testing/standin-sdk.mjs');

export type Line = Record<string, unknown>;

export interface Sidecar {
  child: ChildProcessWithoutNullStreams;
  lines: Line[];
  stderr: () => string;
  send(msg: unknown): void;
  sendRaw(text: string): void;
  waitFor(pred: (l: Line) => boolean, what: string, ms?: number): Promise<Line>;
  request(t: string, fields?: Record<string, unknown>): Promise<Line>;
  exited: Promise<number | null>;
  stop(): Promise<void>;
}

let counter = 0;

export function startSidecar(script: unknown, opts: { sidecar?: string; standIn?: boolean; env?: Record<string, string> } = {}): Sidecar {
  const dir = mkdtempSync(join(tmpdir(), 'mirelto-sidecar-'));
  const scriptPath = join(dir, 'script.json');
  writeFileSync(scriptPath, JSON.stringify(script));
  const env: Record<string, string> = { ...(process.env as Record<string, string>), MIRELTO_AGENT_CWD: dir, MIRELTO_STANDIN_SCRIPT: scriptPath, ...opts.env };
  if (opts.standIn !== false) env.MIRELTO_AGENT_STANDIN_SDK = STAND_IN_SDK;
  else delete env.MIRELTO_AGENT_STANDIN_SDK;
  const child = spawn(process.execPath, [opts.sidecar ?? SIDECAR], { env, stdio: ['pipe', 'pipe', 'pipe'] });
  const lines: Line[] = [];
  const waiters: { pred: (l: Line) => boolean; resolve: (l: Line) => void }[] = [];
  let buffer = '';
  let err = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk: string) => {
    buffer += chunk;
    let at: number;
    while ((at = buffer.indexOf('\n')) >= 0) {
      const text = buffer.slice(0, at);
      buffer = buffer.slice(at + 1);
      let line: Line;
      try {
        line = JSON.parse(text);
      } catch {
        line = { t: 'log', text };
      }
      lines.push(line);
      for (const w of [...waiters]) {
        if (w.pred(line)) {
          waiters.splice(waiters.indexOf(w), 1);
          w.resolve(line);
        }
      }
    }
  });
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (c: string) => (err += c));
  const exited = new Promise<number | null>((r) => child.on('exit', (code) => r(code)));
  const sidecar: Sidecar = {
    child,
    lines,
    stderr: () => err,
    send: (msg) => child.stdin.write(JSON.stringify(msg) + '\n'),
    sendRaw: (text) => child.stdin.write(text + '\n'),
    waitFor(pred, what, ms = 8000) {
      const found = lines.find(pred);
      if (found) return Promise.resolve(found);
      return new Promise((resolveLine, reject) => {
        const timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}; stderr:\n${err}\nlines:\n${lines.map((l) => JSON.stringify(l)).join('\n')}`)), ms);
        waiters.push({
          pred,
          resolve: (l) => {
            clearTimeout(timer);
            resolveLine(l);
          },
        });
      });
    },
    async request(t, fields = {}) {
      counter += 1;
      const id = 'q' + counter;
      sidecar.send({ t, id, ...fields });
      return sidecar.waitFor((l) => l.t === 'reply' && l.id === id, `the reply to ${t}`);
    },
    exited,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.stdin.end();
        const timer = setTimeout(() => child.kill('SIGKILL'), 2000);
        await exited;
        clearTimeout(timer);
      }
    },
  };
  return sidecar;
}
