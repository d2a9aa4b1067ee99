// The inspector's link to the document store: narrow selectors (so one keystroke
// re-renders only what shows the changed value) and the labelled edits.
import { useMemo } from 'react';
import { useStore } from 'zustand';
import { courseLanguages, courseNodes, isObject, member } from '../../course/model';
import { keyCatalogue, type KeyEntry } from '../../course/progress';
import { docOps, documentStore, type DocumentStoreState } from '../session/documentStore';
import { nodeIndex, onNode } from './paths';

type Obj = Record<string, unknown>;

export const useDocValue = <T>(select: (s: DocumentStoreState) => T): T => useStore(documentStore, select);

/** The course's `info` (same object while info is unchanged). */
export const useInfo = (): unknown => useDocValue((s) => member(s.course, 'info'));

/** Course languages, source first; recomputed only when `info` changes. */
export function useLanguages(): string[] {
  const info = useInfo();
  return useMemo(() => courseLanguages({ info }), [info]);
}

export const useCanvasLang = (): string => useDocValue((s) => s.canvasLang);

/** The node list (a new list whenever any node changes). */
export const useNodes = (): unknown[] => useDocValue((s) => courseNodes(s.course));

/** The node with the id: the same object until that node itself changes. */
export function useNode(id: string): Obj | undefined {
  return useDocValue((s) => {
    const nodes = member(s.course, 'nodes');
    if (!Array.isArray(nodes)) return undefined;
    const i = nodeIndex(s.course, id);
    const n = i < 0 ? undefined : nodes[i];
    return isObject(n) ? n : undefined;
  });
}

/** A change of one node, labelled id + ":" + tag so typing in one field is one undo step. */
export function editNode<R>(id: string, tag: string, change: (node: Obj, course: Obj) => R): R | undefined {
  return docOps.apply(onNode(id, change), `${id}:${tag}`) ?? undefined;
}

/** A change of the course's `info`, labelled "info:" + tag. */
export function editInfo(tag: string, change: (info: Obj, course: Obj) => void): void {
  docOps.apply((course) => {
    if (!isObject(course)) return;
    if (!isObject(course.info)) course.info = {};
    change(course.info as Obj, course);
  }, `info:${tag}`);
}

// The key catalogue of the whole course, kept for the node list it was made from.
let cached: { nodes: unknown; lang: string; keys: KeyEntry[] } | null = null;

/** Every key the course produces, labels in the canvas language (computed on demand, cached). */
export function courseKeys(): KeyEntry[] {
  const s = documentStore.getState();
  const nodes = member(s.course, 'nodes');
  if (cached && cached.nodes === nodes && cached.lang === s.canvasLang) return cached.keys;
  const keys = keyCatalogue(s.course, s.canvasLang);
  cached = { nodes, lang: s.canvasLang, keys };
  return keys;
}

/** The keys offered in a prompt: all but the owner node's own. */
export function promptKeys(owner?: string): KeyEntry[] {
  const keys = courseKeys();
  return owner ? keys.filter((k) => k.node !== owner) : keys;
}

/** The key catalogue as a hook, for views that show it (edge editor, condition builder). */
export function useCourseKeys(): KeyEntry[] {
  const nodes = useDocValue((s) => member(s.course, 'nodes'));
  const lang = useCanvasLang();
  // eslint-disable-next-line react-hooks/exhaustive-deps
  return useMemo(() => courseKeys(), [nodes, lang]);
}
