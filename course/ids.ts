// Node id allocation: a type's prefix followed by the smallest free number.

import { TYPE_PREFIX, isNodeType, type NodeType } from './model';

/**
 * The id a new node of the given type takes: its prefix followed by the smallest whole
 * number from 1 up that no id in use of exactly that prefix and digits holds (read as
 * decimal, so `q01` holds 1). Ids of other types never block. Entries that are not texts
 * are ignored. An unknown type gives the empty text.
 */
export function allocateNodeId(type: NodeType | string, idsInUse: Iterable<unknown>): string {
  if (!isNodeType(type)) return '';
  if (idsInUse == null || typeof (idsInUse as Iterable<unknown>)[Symbol.iterator] !== 'function') idsInUse = [];
  const prefix = TYPE_PREFIX[type];
  const taken = new Set<number>();
  for (const id of idsInUse) {
    if (typeof id !== 'string' || !id.startsWith(prefix)) continue;
    const digits = id.slice(prefix.length);
    if (/^[0-9]+$/.test(digits)) taken.add(Number(digits));
  }
  let n = 1;
  while (taken.has(n)) n++;
  return prefix + n;
}
