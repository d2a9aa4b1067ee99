// Graph and data-flow checks: feedback references, fallbacks, reachability and
// endings, feedback bypass, the keys conditions and placeholders read, unused data.

import { DYNAMIC_TYPES, JUDGEMENT_TYPES } from '../course/model';
import { placeholderKeys } from '../course/placeholders';
import { keyLevels } from './quality';
import { PROGRESS_KEY_RE } from '../course/model';
import type { Run } from './run';

/** Step 6: each dynamic node's `from` must name a judgement node. */
export function fromReferences(run: Run): void {
  for (const r of run.registered()) {
    if (!DYNAMIC_TYPES.has(r.type) || r.from === undefined) continue;
    const target = run.nodes.get(r.from);
    if (!target) run.out.error(`node ${r.id}`, 'from-missing', { from: r.from });
    else if (!JUDGEMENT_TYPES.has(target.type)) {
      run.out.error(`node ${r.id}`, 'from-not-judge', { from: r.from, type: target.type });
    }
  }
}

/** Above this many nodes a set per component would cost too much memory; walks are made on demand instead. */
const BITSET_LIMIT = 16384;

/**
 * Which nodes reach which, by paths of at least one edge. Built once per run over
 * the strongly connected components (one bitset per component, sinks first), so a
 * course of thousands of nodes costs one pass rather than one walk per node.
 */
export class Reach {
  private readonly index = new Map<string, number>();
  private readonly adj: number[][];
  private readonly sets: Uint32Array[] = [];
  private readonly compOf: Int32Array;
  private readonly onDemand = new Map<number, Uint8Array>();

  constructor(ids: readonly string[], successors: (id: string) => readonly string[]) {
    const n = ids.length;
    ids.forEach((id, i) => this.index.set(id, i));
    this.adj = ids.map((id) => successors(id).map((s) => this.index.get(s) as number));
    this.compOf = new Int32Array(n).fill(-1);
    if (n > BITSET_LIMIT) return;
    const adj = this.adj;
    const words = (n + 31) >>> 5;
    // Tarjan's algorithm without recursion; components come out sinks first.
    const order = new Int32Array(n).fill(-1);
    const low = new Int32Array(n);
    const onStack = new Uint8Array(n);
    const edgePos = new Int32Array(n);
    const stack: number[] = [];
    const members: number[][] = [];
    let counter = 0;
    for (let root = 0; root < n; root++) {
      if (order[root] >= 0) continue;
      const call: number[] = [root];
      order[root] = low[root] = counter++;
      stack.push(root);
      onStack[root] = 1;
      while (call.length > 0) {
        const v = call[call.length - 1];
        const succ = adj[v];
        if (edgePos[v] < succ.length) {
          const w = succ[edgePos[v]++];
          if (order[w] < 0) {
            order[w] = low[w] = counter++;
            stack.push(w);
            onStack[w] = 1;
            call.push(w);
          } else if (onStack[w] && order[w] < low[v]) low[v] = order[w];
          continue;
        }
        call.pop();
        if (call.length > 0) {
          const parent = call[call.length - 1];
          if (low[v] < low[parent]) low[parent] = low[v];
        }
        if (low[v] === order[v]) {
          const comp: number[] = [];
          let w: number;
          do {
            w = stack.pop() as number;
            onStack[w] = 0;
            this.compOf[w] = members.length;
            comp.push(w);
          } while (w !== v);
          members.push(comp);
        }
      }
    }
    // Sinks first, so every successor component is complete before it is read.
    for (let c = 0; c < members.length; c++) {
      const set = new Uint32Array(words);
      let cyclic = members[c].length > 1;
      for (const v of members[c]) {
        for (const w of adj[v]) {
          const d = this.compOf[w];
          if (d === c) {
            cyclic = true;
            continue;
          }
          const other = this.sets[d];
          for (let i = 0; i < words; i++) set[i] |= other[i];
          set[w >>> 5] |= 1 << (w & 31);
        }
      }
      if (cyclic) for (const v of members[c]) set[v >>> 5] |= 1 << (v & 31);
      this.sets.push(set);
    }
  }

  /** Whether `to` can be reached from `from` by a path of at least one edge. */
  reaches(from: string, to: string): boolean {
    const a = this.index.get(from);
    const b = this.index.get(to);
    if (a === undefined || b === undefined) return false;
    if (this.compOf[a] >= 0) return (this.sets[this.compOf[a]][b >>> 5] & (1 << (b & 31))) !== 0;
    let seen = this.onDemand.get(a);
    if (seen === undefined) {
      seen = new Uint8Array(this.adj.length);
      const queue = [...this.adj[a]];
      for (const v of queue) seen[v] = 1;
      for (let h = 0; h < queue.length; h++) {
        for (const w of this.adj[queue[h]]) {
          if (!seen[w]) {
            seen[w] = 1;
            queue.push(w);
          }
        }
      }
      this.onDemand.set(a, seen);
    }
    return seen[b] === 1;
  }
}

/**
 * The dominators of the nodes reachable from a start: J dominates D when every path
 * from the start to D passes through J. Built once (Cooper, Harvey and Kennedy's
 * iterative algorithm over reverse postorder) instead of one walk per feedback node.
 */
export class Dominators {
  private readonly index = new Map<string, number>();
  private readonly idom: Int32Array;
  private readonly root: number;

  constructor(start: string, successors: (id: string) => readonly string[]) {
    // Depth-first postorder of the nodes reachable from the start, without recursion.
    const ids: string[] = [start];
    this.index.set(start, 0);
    const succ: number[][] = [];
    const number = (id: string): number => {
      let i = this.index.get(id);
      if (i === undefined) {
        i = ids.length;
        ids.push(id);
        this.index.set(id, i);
      }
      return i;
    };
    const post: number[] = [];
    const visited: boolean[] = [true];
    const call: Array<[number, number]> = [[0, 0]];
    succ[0] = successors(start).map(number);
    while (call.length > 0) {
      const top = call[call.length - 1];
      const [v, pos] = top;
      if (pos < succ[v].length) {
        top[1]++;
        const w = succ[v][pos];
        if (!visited[w]) {
          visited[w] = true;
          succ[w] = successors(ids[w]).map(number);
          call.push([w, 0]);
        }
      } else {
        call.pop();
        post.push(v);
      }
    }
    const n = ids.length;
    const order = new Int32Array(n);
    post.forEach((v, i) => (order[v] = i));
    const preds: number[][] = ids.map(() => []);
    for (const v of post) for (const w of succ[v]) preds[w].push(v);
    const idom = new Int32Array(n).fill(-1);
    this.root = 0;
    idom[0] = 0;
    const rpo = post.slice().reverse();
    const intersect = (a: number, b: number): number => {
      while (a !== b) {
        while (order[a] < order[b]) a = idom[a];
        while (order[b] < order[a]) b = idom[b];
      }
      return a;
    };
    for (let changed = true; changed; ) {
      changed = false;
      for (const v of rpo) {
        if (v === 0) continue;
        let next = -1;
        for (const p of preds[v]) {
          if (idom[p] < 0) continue;
          next = next < 0 ? p : intersect(p, next);
        }
        if (next !== idom[v]) {
          idom[v] = next;
          changed = true;
        }
      }
    }
    this.idom = idom;
  }

  /** Whether `node` is reachable from the start. */
  reachable(node: string): boolean {
    return this.index.has(node);
  }

  /** Whether every path from the start to `node` passes through `by` (a node dominates itself). */
  dominates(by: string, node: string): boolean {
    const target = this.index.get(by);
    let x = this.index.get(node);
    if (target === undefined || x === undefined) return false;
    for (;;) {
      if (x === target) return true;
      if (x === this.root) return false;
      x = this.idom[x];
    }
  }
}

/** Breadth-first from `start` over successors. */
function walk(start: string, successors: (id: string) => readonly string[]): Set<string> {
  const seen = new Set<string>([start]);
  const queue = [start];
  for (let head = 0; head < queue.length; head++) {
    for (const next of successors(queue[head])) {
      if (seen.has(next)) continue;
      seen.add(next);
      queue.push(next);
    }
  }
  return seen;
}

/** Steps 8 to 13, after every edge has been checked. */
export function flowChecks(run: Run): void {
  const successors = (id: string): readonly string[] => (run.outgoing.get(id) ?? []).map((e) => e.to);
  const succCache = new Map<string, readonly string[]>();
  const succ = (id: string): readonly string[] => {
    let s = succCache.get(id);
    if (s === undefined) succCache.set(id, (s = successors(id)));
    return s;
  };

  // Step 8: fallbacks.
  for (const r of run.registered()) {
    const list = run.outgoing.get(r.id) ?? [];
    const N = `node ${r.id}`;
    const judge = JUDGEMENT_TYPES.has(r.type);
    const uncond: number[] = [];
    list.forEach((e, pos) => {
      if (!e.conditional) uncond.push(pos);
    });
    if (uncond.length === 0 && list.length > 0) run.out[judge ? 'error' : 'warn'](N, judge ? 'judge-no-fallback' : 'no-fallback');
    if (uncond.length > 1) run.out.warn(N, 'fallbacks', { count: uncond.length });
    if (uncond.length > 0 && uncond[0] < list.length - 1) {
      run.out.error(N, 'fallback-not-last', { count: list.length - 1 - uncond[0] });
    }
    if (judge) {
      for (const pos of uncond) {
        const target = run.nodes.get(list[pos].to);
        if (target && DYNAMIC_TYPES.has(target.type) && target.from === r.id) {
          run.out.error(N, 'fallback-to-feedback', { target: target.id });
        }
      }
    }
  }

  // Step 9: reachability from the start, then endings.
  const start = run.start !== undefined && run.nodes.has(run.start) ? run.start : undefined;
  let reachable = new Set<string>();
  // The ancestor map exists when the start does and some edge joins two nodes; built on first use.
  let hasAncestors = false;
  if (start !== undefined) {
    reachable = walk(start, succ);
    hasAncestors = run.order.some((id) => (run.outgoing.get(id)?.length ?? 0) > 0);
    const lost = run.order.filter((id) => !reachable.has(id));
    if (lost.length > 0) run.out.error('graph', 'unreachable', { nodes: lost.join(', ') });
  } else if (run.start !== undefined) {
    run.out.error('info.start', 'start-missing', { start: run.start });
  }
  const endings = run.order.filter((id) => reachable.has(id) && (run.outgoing.get(id)?.length ?? 0) === 0);
  if (endings.length > 1) run.out.warn('graph', 'endings', { nodes: endings.join(', ') });

  // Step 10: feedback reachable without its judgement, i.e. not dominated by it.
  if (start !== undefined) {
    let dominators: Dominators | undefined;
    for (const r of run.registered()) {
      if (!DYNAMIC_TYPES.has(r.type) || r.from === undefined) continue;
      const judge = r.from;
      if (!run.nodes.has(judge) || !reachable.has(r.id)) continue;
      dominators ??= new Dominators(start, succ);
      if (!dominators.dominates(judge, r.id)) run.out.error(`node ${r.id}`, 'from-bypassed', { judge });
    }
  }

  let reach: Reach | undefined;
  const upstream = (producer: string, reader: string): boolean => {
    if (!hasAncestors || producer === reader) return true;
    reach ??= new Reach(run.order, succ);
    return reach.reaches(producer, reader);
  };

  // Step 11: keys read by conditions.
  for (const c of run.comparisons) {
    const producer = run.keyMap.get(c.key);
    if (producer === undefined) {
      run.out.error(c.where, 'key-unproduced', { key: c.key }, c.edge);
      continue;
    }
    if (!upstream(producer, c.reader)) {
      run.out.warn(c.where, 'key-not-upstream', { key: c.key, producer, reader: c.reader }, c.edge);
    }
    keyLevels(run, c.key, c.value, c.where, c.edge);
  }

  // Step 12: keys read by placeholders.
  const read = new Set<string>(run.comparisons.map((c) => c.key));
  for (const r of run.registered()) {
    const W = `node ${r.id} prompt`;
    for (const text of r.placeholderTexts) {
      for (const key of placeholderKeys(text)) {
        read.add(key);
        if (!PROGRESS_KEY_RE.test(key)) {
          run.out.error(W, 'storage-invalid', { key });
          continue;
        }
        const producer = run.keyMap.get(key);
        if (producer === undefined) run.out.error(W, 'storage-unproduced', { key });
        else if (!upstream(producer, r.id)) run.out.warn(W, 'storage-not-upstream', { key, producer, node: r.id });
      }
    }
  }

  // Step 13: data stored and never read.
  const producedBy = new Map<string, string[]>();
  for (const [key, id] of run.keyMap) {
    const list = producedBy.get(id);
    if (list) list.push(key);
    else producedBy.set(id, [key]);
  }
  for (const r of run.registered()) {
    if (r.type === 'static-md' || r.type === 'static-html' || DYNAMIC_TYPES.has(r.type)) continue;
    const keys = producedBy.get(r.id) ?? [];
    if (keys.length > 0 && !keys.some((k) => read.has(k))) run.out.warn(`node ${r.id}`, 'data-unused');
  }
}
