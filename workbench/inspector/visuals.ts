// Type colour and icon for the inspector's type pill (the same table the canvas draws with).
import type { NodeType } from '../../course/model';

export interface TypeVisual {
  color: string;
  icon: string;
}

const VISUALS: Readonly<Record<NodeType, TypeVisual>> = {
  'static-md': { color: '#4f7cff', icon: '¶' },
  'static-html': { color: '#2b9bd6', icon: '</>' },
  'dynamic-md': { color: '#9b5de5', icon: '✦' },
  'dynamic-html': { color: '#c05ce0', icon: '✦</>' },
  quiz: { color: '#f08c00', icon: '?' },
  form: { color: '#e8590c', icon: '✎' },
  bool: { color: '#d6336c', icon: '⇋' },
  choice: { color: '#0ca678', icon: '◇' },
  score: { color: '#2f9e44', icon: '▤' },
  noul: { color: '#1098ad', icon: '%' },
};

export function visualOf(type: unknown): TypeVisual {
  return typeof type === 'string' && Object.prototype.hasOwnProperty.call(VISUALS, type) ? VISUALS[type as NodeType] : { color: '#888', icon: '?' };
}
