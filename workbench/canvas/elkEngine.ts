// The layered layout engine, in one Web Worker, loaded once and kept; the main thread
// only posts graphs and receives positions, and the worker lays the sections out one
// after another. (A second worker does not pay: each worker's engine is compiled by
// the script engine on its own, and that compiling, not the layout, is most of a first
// layout's cost. The core count cannot decide it either: WebKit reports 4 on a
// two-core machine.) A worker that cannot start or breaks fails every pending layout,
// and it is started again next time.
import ELK from 'elkjs/lib/elk-api.js';
import workerUrl from 'elkjs/lib/elk-worker.min.js?url';
import { rememberingEngine, type LaidOutGraph, type LayoutEngine, type LayoutGraph } from './layout';

interface Job {
  graph: LayoutGraph;
  resolve: (graph: LaidOutGraph) => void;
  reject: (error: Error) => void;
}

interface Slot {
  elk: InstanceType<typeof ELK>;
  job: Job | null;
}

const POOL_SIZE = 1;
let slots: Slot[] = [];
const queue: Job[] = [];

function mark(name: string): void {
  if (typeof performance !== 'undefined' && typeof performance.mark === 'function') performance.mark(name);
}

/** Drops the worker and fails what it was doing and what waited for it. */
function fail(error: Error): void {
  const pending = [...slots.flatMap((s) => (s.job ? [s.job] : [])), ...queue.splice(0)];
  for (const s of slots) s.elk.terminateWorker();
  slots = [];
  for (const job of pending) job.reject(error);
}

function start(): Slot {
  const slot: Slot = {
    // Only the layered algorithm: registering the others costs start-up time for nothing.
    elk: new ELK({
      workerUrl,
      algorithms: ['layered'],
      workerFactory: (url?: string) => {
        const worker = new Worker(url ?? workerUrl);
        worker.addEventListener('error', (event) => {
          event.preventDefault();
          if (slots.includes(slot)) fail(new Error((event as ErrorEvent).message || 'the layout worker could not run'));
        });
        return worker;
      },
    }),
    job: null,
  };
  if (slots.length === 0) {
    // Answered once the worker has loaded the engine and registered the algorithm.
    void slot.elk.knownLayoutAlgorithms().then(
      () => mark('mirelto-layout-engine-ready'),
      () => undefined,
    );
  }
  return slot;
}

function pump(): void {
  while (queue.length > 0) {
    let slot = slots.find((s) => s.job === null);
    if (!slot && slots.length < POOL_SIZE) slots.push((slot = start()));
    if (!slot) return;
    const job = queue.shift()!;
    const taken = slot;
    taken.job = job;
    const began = performance.now();
    (taken.elk.layout(job.graph as never) as Promise<LaidOutGraph>).then(
      (result) => {
        if (taken.job !== job) return;
        taken.job = null;
        if (typeof performance.measure === 'function') performance.measure('mirelto-layout-section', { start: began, detail: job.graph.id });
        job.resolve(result);
        pump();
      },
      (error: unknown) => {
        if (taken.job !== job) return;
        taken.job = null;
        job.reject(error instanceof Error ? error : new Error(String(error)));
        pump();
      },
    );
  }
}

/** Starts the worker ahead of a layout, so loading the engine overlaps the Map's first drawing. */
export function prepareLayoutEngine(): void {
  while (slots.length < POOL_SIZE) slots.push(start());
}

/** Lays out one graph in the worker (queued while it is busy). */
export function layoutInWorker(graph: LayoutGraph): Promise<LaidOutGraph> {
  return new Promise<LaidOutGraph>((resolve, reject) => {
    queue.push({ graph, resolve, reject });
    pump();
  });
}

/** The worker behind an engine that reuses the answer for a graph it was already given. */
export const workerEngine: LayoutEngine = rememberingEngine(layoutInWorker);
