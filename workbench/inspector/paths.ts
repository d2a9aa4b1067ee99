// Where a localized text list lives: a path such as "info/title" or
// "node:q1/content/items/0/options/1/label", split at "/"; a first part "node:" + id
// names that node, anything else is a member of the course.
import { courseLanguages, isObject, setText } from '../../course/model';
import { plainOf } from '../../course/translations';

type Obj = Record<string, unknown>;

// Every field of the inspector finds its node on each store change: for the frozen
// courses of the store the ids are indexed once per node list. Only the latest list is
// kept, so the undo history holds no indexes.
let indexed: { nodes: unknown[]; index: Map<string, number> } | null = null;

/** The index of the node with the id in a course (plain or draft, read without proxies). */
export function nodeIndex(course: unknown, id: string): number {
  const nodes = isObject(plainOf(course)) ? (plainOf(course) as Obj).nodes : undefined;
  if (!Array.isArray(nodes)) return -1;
  if (!Object.isFrozen(nodes)) return nodes.findIndex((n) => isObject(n) && n.id === id);
  if (indexed?.nodes !== nodes) {
    const index = new Map<string, number>();
    nodes.forEach((n, i) => {
      if (isObject(n) && typeof n.id === 'string' && !index.has(n.id)) index.set(n.id, i);
    });
    indexed = { nodes, index };
  }
  return indexed.index.get(id) ?? -1;
}

function step(holder: unknown, part: string): unknown {
  if (Array.isArray(holder)) return /^[0-9]+$/.test(part) ? holder[Number(part)] : undefined;
  return isObject(holder) && Object.prototype.hasOwnProperty.call(holder, part) ? holder[part] : undefined;
}

/** The holder of the path's last member and that member's name; undefined when the way is missing. */
export function locate(course: unknown, path: string): { holder: Obj | unknown[]; name: string } | undefined {
  const parts = path.split('/');
  let at: unknown = course;
  let first = 0;
  if (parts[0].startsWith('node:')) {
    const i = nodeIndex(course, parts[0].slice(5));
    if (i < 0) return undefined;
    at = (course as Obj).nodes as unknown[];
    at = (at as unknown[])[i];
    first = 1;
  }
  for (let k = first; k < parts.length - 1; k++) {
    at = step(at, parts[k]);
    if (at === undefined) return undefined;
  }
  if (!isObject(at) && !Array.isArray(at)) return undefined;
  return { holder: at, name: parts[parts.length - 1] };
}

/** The value at a path (read only). */
export function readPath(course: unknown, path: string): unknown {
  const place = locate(course, path);
  return place ? step(place.holder, place.name) : undefined;
}

function put(place: { holder: Obj | unknown[]; name: string }, value: unknown): void {
  if (Array.isArray(place.holder)) place.holder[Number(place.name)] = value;
  else place.holder[place.name] = value;
}

/** Operation: write one language's text of the list at the path, appending a missing entry in course language order. */
export function writeLocalized(path: string, lang: string, text: string) {
  return (course: unknown): boolean => {
    const place = locate(course, path);
    if (!place) return false;
    const list = plainOf(step(place.holder, place.name));
    put(place, setText(list, lang, text, courseLanguages(plainOf(course))));
    return true;
  };
}

/** Operation: create the list at the path with one empty source-language entry. */
export function addLocalized(path: string) {
  return (course: unknown): boolean => {
    const place = locate(course, path);
    if (!place) return false;
    const source = courseLanguages(plainOf(course))[0] ?? 'en';
    put(place, [{ lang: source, text: '' }]);
    return true;
  };
}

/** Operation: delete the member at the path. */
export function removePath(path: string) {
  return (course: unknown): boolean => {
    const place = locate(course, path);
    if (!place || Array.isArray(place.holder)) return false;
    delete place.holder[place.name];
    return true;
  };
}

/** Operation: run a change on the node with the id (a draft), when it exists. */
export function onNode<R>(id: string, change: (node: Obj, course: Obj) => R) {
  return (course: unknown): R | undefined => {
    const i = nodeIndex(course, id);
    if (i < 0) return undefined;
    const node = ((course as Obj).nodes as unknown[])[i];
    return isObject(node) ? change(node, course as Obj) : undefined;
  };
}
