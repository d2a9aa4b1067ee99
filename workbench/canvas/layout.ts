// Automatic layout: what the layered layout engine is given (one graph per section,
// fixed options) and how its answers become node positions, sections side by side.
import { courseEdges, isObject, member, nodeSection } from '../../course/model';
import { validNodes, type Point, type Size } from './items';
import { defaultSize } from './visuals';

export const LAYOUT_OPTIONS: Readonly<Record<string, string>> = Object.freeze({
  'elk.algorithm': 'layered',
  'elk.direction': 'RIGHT',
  'elk.layered.spacing.nodeNodeBetweenLayers': '90',
  'elk.spacing.nodeNode': '50',
  'elk.layered.nodePlacement.strategy': 'NETWORK_SIMPLEX',
  'elk.layered.cycleBreaking.strategy': 'DEPTH_FIRST',
  'elk.layered.considerModelOrder.strategy': 'NODES_AND_EDGES',
  'elk.edgeRouting': 'SPLINES',
});

export const SECTION_GAP = 110;

export interface LayoutNode {
  id: string;
  width: number;
  height: number;
  x?: number;
  y?: number;
}

export interface LayoutGraph {
  id: string;
  layoutOptions: Record<string, string>;
  children: LayoutNode[];
  edges: { id: string; sources: string[]; targets: string[] }[];
}

/** The laid-out graph as the engine answers it: at least the children with their places. */
export interface LaidOutGraph {
  children?: { id: string; x?: number; y?: number; width?: number; height?: number }[];
}

export type LayoutEngine = (graph: LayoutGraph) => Promise<LaidOutGraph>;

/** Whether the course has at least one node with a numeric position. */
export function anyPositioned(course: unknown): boolean {
  const nodes = isObject(course) && Array.isArray(course.nodes) ? course.nodes : [];
  return nodes.some((n: unknown) => isObject(n) && isObject(n.position) && typeof n.position.x === 'number' && typeof n.position.y === 'number');
}

/**
 * Whether the Map draws the course only once its pending layout has landed: none of its
 * nodes has a place yet, so the grid slots would be thrown away a moment later, and
 * drawing them would take the main thread from the layout. Their sizes are then the
 * default ones, as for any node not drawn.
 */
export function drawsAfterLayout(course: unknown, layoutRequested: number): boolean {
  return layoutRequested !== 0 && !anyPositioned(course);
}

/** One graph per section number, in ascending order, each with its nodes (sized) and inner edges. */
export function sectionGraphs(course: unknown, sizes: ReadonlyMap<string, Size> = new Map()): { section: number; graph: LayoutGraph }[] {
  const nodes = validNodes(course);
  const sectionOf = new Map<string, number>();
  const groups = new Map<number, LayoutNode[]>();
  for (const n of nodes) {
    const id = n.id as string;
    const section = nodeSection(n);
    sectionOf.set(id, section);
    const size = sizes.get(id) ?? defaultSize(n.type);
    let list = groups.get(section);
    if (!list) groups.set(section, (list = []));
    list.push({ id, width: size.width, height: size.height });
  }
  const edgesOf = new Map<number, LayoutGraph['edges']>();
  for (const e of courseEdges(course)) {
    const from = member(e, 'from');
    const to = member(e, 'to');
    if (typeof from !== 'string' || typeof to !== 'string' || from === to) continue;
    const a = sectionOf.get(from);
    const b = sectionOf.get(to);
    if (a === undefined || b === undefined || a !== b) continue;
    let list = edgesOf.get(a);
    if (!list) edgesOf.set(a, (list = []));
    list.push({ id: `e${a}-${list.length}`, sources: [from], targets: [to] });
  }
  return [...groups.keys()]
    .sort((a, b) => a - b)
    .map((section) => ({
      section,
      graph: {
        id: 'section-' + section,
        layoutOptions: { ...LAYOUT_OPTIONS },
        children: groups.get(section)!,
        edges: edgesOf.get(section) ?? [],
      },
    }));
}

/**
 * An engine that answers a graph it has already been given (same nodes, sizes, edges and
 * options, so the same answer) from that answer, even while it is still being computed:
 * a layout after an edit in one section lays out that section only, and a request that
 * replaces one with the same course costs nothing. Keeps the places of the last few dozen
 * graphs only, and never a failure.
 */
export function rememberingEngine(engine: LayoutEngine, keep = 64): LayoutEngine {
  const answers = new Map<string, Promise<LaidOutGraph>>();
  return (graph) => {
    const key = JSON.stringify(graph);
    const known = answers.get(key);
    if (known) return known;
    const answer = engine(graph).then(
      (result) => ({ children: (result.children ?? []).map(({ id, x, y }) => ({ id, x, y })) }),
      (error: unknown) => {
        answers.delete(key);
        throw error;
      },
    );
    answers.set(key, answer);
    while (answers.size > keep) answers.delete(answers.keys().next().value!);
    return answer;
  };
}

/**
 * Positions for every valid node: blocks left to right in ascending section order, 110
 * apart. Sections are independent graphs, all handed to the engine at once (its worker
 * takes them one after another, with no wait between); the blocks are placed in order after.
 */
export async function computeLayout(
  course: unknown,
  sizes: ReadonlyMap<string, Size>,
  engine: LayoutEngine,
): Promise<Record<string, Point>> {
  const graphs = sectionGraphs(course, sizes).map((s) => s.graph);
  const results = await Promise.all(graphs.map((graph) => engine(graph)));
  const out: Record<string, Point> = {};
  let offset = 0;
  graphs.forEach((graph, i) => {
    const placed = new Map<string, { x: number; y: number }>();
    for (const c of results[i].children ?? []) placed.set(c.id, { x: Number(c.x) || 0, y: Number(c.y) || 0 });
    let right = 0;
    for (const n of graph.children) {
      const p = placed.get(n.id) ?? { x: 0, y: 0 };
      out[n.id] = { x: Math.round(offset + p.x) + 0, y: Math.round(p.y) + 0 };
      right = Math.max(right, p.x + n.width);
    }
    offset += right + SECTION_GAP;
  });
  return out;
}
