// Starts tests/fake-openrouter.mjs as a child process for a test file and talks to
// its control endpoints; the process is stopped by `stop`.
import { spawn, type ChildProcess } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const script = join(dirname(fileURLToPath(import.meta.url)), 'fake-openrouter.mjs');

export interface FakeRequest {
  path: string;
  method: string;
  authorization: string | null;
  headers: Record<string, string>;
  body: unknown;
  text: string;
}

export interface FakeOpenRouter {
  /** The server's base address, ending in "/". */
  base: string;
  /** Queues faults for the coming requests of an endpoint. */
  script(faults: { decisions?: string[]; chat?: string[] }): Promise<void>;
  requests(): Promise<FakeRequest[]>;
  reset(): Promise<void>;
  stop(): Promise<void>;
}

export async function startFakeOpenRouter(): Promise<FakeOpenRouter> {
  const child: ChildProcess = spawn(process.execPath, [script, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise<number>((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('the fake OpenRouter server did not start')), 10000);
    child.stdout!.on('data', (chunk: Buffer) => {
      out += chunk.toString();
      const m = /listening on (\d+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(Number(m[1]));
      }
    });
    child.once('exit', (code) => reject(new Error(`the fake OpenRouter server ended (${code})`)));
  });
  const base = `http://127.0.0.1:${port}/`;
  const control = async (path: string, body?: unknown): Promise<unknown> => {
    const res = await fetch(base + path, body === undefined ? {} : { method: 'POST', body: JSON.stringify(body) });
    return res.json();
  };
  return {
    base,
    script: async (faults) => void (await control('__script', faults)),
    requests: async () => (await control('__requests')) as FakeRequest[],
    reset: async () => void (await control('__reset', {})),
    stop: () =>
      new Promise<void>((resolve) => {
        if (child.exitCode !== null) return resolve();
        child.once('exit', () => resolve());
        child.kill('SIGTERM');
      }),
  };
}
