// The layered layout engine, in its Web Worker: loaded once on the first layout and
// kept; the main thread only posts graphs and receives positions. A worker that
// cannot start or breaks fails every pending layout and is built again next time.
import ELK from 'elkjs/lib/elk-api.js';
import workerUrl from 'elkjs/lib/elk-worker.min.js?url';
import type { LaidOutGraph, LayoutGraph } from './layout';

interface Engine {
  elk: InstanceType<typeof ELK>;
  failure: Promise<never>;
}

let engine: Engine | null = null;

function start(): Engine {
  let fail!: (error: Error) => void;
  const failure = new Promise<never>((_, reject) => {
    fail = reject;
  });
  failure.catch(() => undefined);
  const elk = new ELK({
    workerUrl,
    workerFactory: (url?: string) => {
      const worker = new Worker(url ?? workerUrl);
      worker.addEventListener('error', (event) => {
        event.preventDefault();
        engine = null;
        worker.terminate();
        fail(new Error((event as ErrorEvent).message || 'the layout worker could not run'));
      });
      return worker;
    },
  });
  return { elk, failure };
}

/** Lays out one graph in the worker. */
export function layoutInWorker(graph: LayoutGraph): Promise<LaidOutGraph> {
  if (!engine) engine = start();
  const { elk, failure } = engine;
  return Promise.race([elk.layout(graph as never) as Promise<LaidOutGraph>, failure]);
}
