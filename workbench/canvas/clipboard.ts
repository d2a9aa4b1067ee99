// The clipboard text of copied nodes, and which pasted texts count as nodes.
import { asArray, courseEdges, courseLanguages, courseNodes, isNodeType, isObject, member } from '../../course/model';

export const CLIPBOARD_MARKER = 'mirelto-editor/nodes';

export interface PastedNodes {
  nodes: Record<string, unknown>[];
  edges: unknown[];
  /** The source document of a marked copy; null for anything else. */
  from: string | null;
  langs: string[];
}

/** A node object that can be pasted: a text `id` and one of the ten types. */
export function isPastableNode(value: unknown): value is Record<string, unknown> {
  return isObject(value) && typeof value.id === 'string' && isNodeType(value.type);
}

/**
 * The clipboard text for the selected nodes (in course order, complete) and the edges
 * whose two ends are both selected; null when no selected node exists.
 */
export function clipboardText(course: unknown, docId: string | null, selected: readonly string[]): string | null {
  const chosen = new Set(selected);
  const nodes = courseNodes(course).filter((n) => isObject(n) && typeof n.id === 'string' && chosen.has(n.id));
  if (nodes.length === 0) return null;
  const edges = courseEdges(course).filter((e) => {
    const from = member(e, 'from');
    const to = member(e, 'to');
    return typeof from === 'string' && typeof to === 'string' && chosen.has(from) && chosen.has(to);
  });
  const payload = {
    [CLIPBOARD_MARKER]: true,
    from: docId ?? '',
    langs: courseLanguages(course),
    nodes,
    edges,
  };
  return JSON.stringify(payload, null, 2);
}

/** What a pasted text holds, or null when it is not one of the accepted shapes or holds no node. */
export function parsePaste(text: string): PastedNodes | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  const result = (nodes: unknown[], edges: unknown[], from: string | null, langs: string[]): PastedNodes | null => {
    const kept = nodes.filter(isPastableNode);
    return kept.length > 0 ? { nodes: kept, edges, from, langs } : null;
  };
  if (isPastableNode(value)) return { nodes: [value], edges: [], from: null, langs: [] };
  if (Array.isArray(value)) return value.length > 0 ? result(value, [], null, []) : null;
  if (!isObject(value)) return null;
  if (Object.prototype.hasOwnProperty.call(value, CLIPBOARD_MARKER)) {
    const from = typeof value.from === 'string' ? value.from : null;
    const langs = asArray(value.langs).filter((l): l is string => typeof l === 'string');
    return result(asArray(value.nodes), asArray(value.edges), from, langs);
  }
  const nodes = value.nodes;
  if (Array.isArray(nodes) && nodes.length > 0) return result(nodes, asArray(value.edges), null, courseLanguages(value));
  return null;
}
