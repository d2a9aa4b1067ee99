// How each node type looks on the Map, in the insert palette and the minimap,
// plus the sizes used before a node has been drawn and the section colours.
import { JUDGEMENT_TYPES, NODE_TYPES, type NodeType } from '../../course/model';

export interface TypeVisual {
  color: string;
  icon: string;
  shape: 'card' | 'diamond';
}

export const TYPE_VISUALS: Readonly<Record<NodeType, TypeVisual>> = {
  'static-md': { color: '#4f7cff', icon: '¶', shape: 'card' },
  'static-html': { color: '#2b9bd6', icon: '</>', shape: 'card' },
  'dynamic-md': { color: '#9b5de5', icon: '✦', shape: 'card' },
  'dynamic-html': { color: '#c05ce0', icon: '✦</>', shape: 'card' },
  quiz: { color: '#f08c00', icon: '?', shape: 'card' },
  form: { color: '#e8590c', icon: '✎', shape: 'card' },
  bool: { color: '#d6336c', icon: '⇋', shape: 'card' },
  choice: { color: '#0ca678', icon: '◇', shape: 'diamond' },
  score: { color: '#2f9e44', icon: '▤', shape: 'diamond' },
  noul: { color: '#1098ad', icon: '%', shape: 'diamond' },
};

export const UNKNOWN_VISUAL: TypeVisual = { color: '#888', icon: '?', shape: 'card' };

export function visualOf(type: unknown): TypeVisual {
  return typeof type === 'string' && Object.prototype.hasOwnProperty.call(TYPE_VISUALS, type)
    ? TYPE_VISUALS[type as NodeType]
    : UNKNOWN_VISUAL;
}

export function isDiamondType(type: unknown): boolean {
  return typeof type === 'string' && JUDGEMENT_TYPES.has(type as NodeType);
}

export const CARD_SIZE = { width: 220, height: 92 } as const;
export const DIAMOND_SIZE = { width: 120, height: 120 } as const;

export function defaultSize(type: unknown): { width: number; height: number } {
  return isDiamondType(type) ? DIAMOND_SIZE : CARD_SIZE;
}

const SECTION_COLORS = ['#4f7cff', '#f08c00', '#2f9e44', '#c05ce0', '#1098ad', '#e8590c', '#d6336c'];

/** The colour of section number n (1-based; any integer wraps around the seven colours). */
export function sectionColor(n: number): string {
  const i = (((Math.trunc(n) - 1) % 7) + 7) % 7;
  return SECTION_COLORS[i];
}

/** The insert palette's groups, in order, with their heading keys. */
export const PALETTE_GROUPS: readonly { key: string; types: readonly NodeType[] }[] = [
  { key: 'insert.content', types: ['static-md', 'static-html', 'dynamic-md', 'dynamic-html'] },
  { key: 'insert.activities', types: ['quiz', 'form', 'bool'] },
  { key: 'insert.judges', types: ['choice', 'score', 'noul'] },
];

/** The drag data type of palette items; it carries the node type name. */
export const NODE_DRAG_TYPE = 'application/mirelto-node';

export function isKnownType(type: unknown): type is NodeType {
  return typeof type === 'string' && (NODE_TYPES as readonly string[]).includes(type);
}
