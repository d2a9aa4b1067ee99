// Automatic layout: what the layered layout engine is given (one graph per section,
// fixed options) and how its answers become node positions, sections side by side.
import { courseEdges, member, nodeSection } from '../../course/model';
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

/** Positions for every valid node: each section laid out in turn, blocks left to right, 110 apart. */
export async function computeLayout(
  course: unknown,
  sizes: ReadonlyMap<string, Size>,
  engine: LayoutEngine,
): Promise<Record<string, Point>> {
  const out: Record<string, Point> = {};
  let offset = 0;
  for (const { graph } of sectionGraphs(course, sizes)) {
    const result = await engine(graph);
    const placed = new Map<string, { x: number; y: number }>();
    for (const c of result.children ?? []) placed.set(c.id, { x: Number(c.x) || 0, y: Number(c.y) || 0 });
    let right = 0;
    for (const n of graph.children) {
      const p = placed.get(n.id) ?? { x: 0, y: 0 };
      out[n.id] = { x: Math.round(offset + p.x) + 0, y: Math.round(p.y) + 0 };
      right = Math.max(right, p.x + n.width);
    }
    offset += right + SECTION_GAP;
  }
  return out;
}
