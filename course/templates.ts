// Templates of a new course and of each new node, and the course schema identifier
// that new courses name in `$schema`.

import { isNodeType, type NodeType } from './model';

/** Identifier (`$id`) of the course schema, format version 1. */
export const COURSE_SCHEMA_ID = 'https://mirelto.org/graph/schema/v1/';

type Entry = { lang: string; text: string };
type Obj = Record<string, unknown>;

function perLanguage(langs: readonly string[]): Entry[] {
  return langs.map((lang) => ({ lang, text: '' }));
}

function contentFor(type: NodeType, langs: readonly string[]): Obj {
  const each = (): Entry[] => perLanguage(langs);
  switch (type) {
    case 'static-md':
    case 'static-html':
      return { item: each() };
    case 'dynamic-md':
    case 'dynamic-html':
      return { prompt: langs.length > 0 ? [{ lang: langs[0], text: '' }] : [] };
    case 'quiz':
      return {
        items: [
          {
            question: each(),
            options: [
              { value: 'a', label: each(), correct: true },
              { value: 'b', label: each(), correct: false },
            ],
          },
        ],
      };
    case 'form':
      return { items: [{ key: 'text', type: 'text-area', label: each(), required: true }] };
    case 'bool':
      return { question: each() };
    case 'choice':
      return {
        state: { answer: '' },
        items: [{ key: 'track', instructions: '', criteria: { first: '', second: '', unclear: '' } }],
      };
    case 'score':
      return {
        state: { task: '', answer: '' },
        items: [{ key: 'quality', instructions: '', criteria: ['', '', ''] }],
      };
    case 'noul':
      return { state: { answer: '' }, items: [{ key: 'ready', instructions: '' }] };
  }
}

/**
 * A new node: `id`, `type`, `title` (one empty entry per course language), `content`,
 * then `section` when the node goes into a section other than 1. Every text is empty.
 * An unknown type gives undefined.
 */
export function nodeTemplate(
  type: NodeType | string,
  id: string,
  courseLanguages: readonly string[],
  section = 1,
): Obj | undefined {
  if (!isNodeType(type)) return undefined;
  const langs = Array.isArray(courseLanguages)
    ? courseLanguages.filter((l) => typeof l === 'string' && l !== '')
    : [];
  const node: Obj = { id, type, title: perLanguage(langs), content: contentFor(type, langs) };
  if (Number.isInteger(section) && section !== 1 && section >= 1) node.section = section;
  return node;
}

export interface NewCourseOptions {
  /** The moment whose local date the course takes; now by default. */
  now?: Date;
  /** Source of the course id; a random version 4 UUID by default. */
  uuid?: () => string;
}

/** A random version 4 UUID in lowercase hex. */
export function randomUuid(): string {
  const c = globalThis.crypto;
  if (typeof c?.randomUUID === 'function') return c.randomUUID().toLowerCase();
  const b = new Uint8Array(16);
  c.getRandomValues(b);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

/** The local date of a moment as YYYY-MM-DD. */
export function localDate(now: Date): string {
  const y = String(now.getFullYear()).padStart(4, '0');
  const m = String(now.getMonth() + 1).padStart(2, '0');
  const d = String(now.getDate()).padStart(2, '0');
  return `${y}-${m}-${d}`;
}

/**
 * A new course in one language: the schema identifier, a fresh `info` (new id, version
 * 1.0.0, today's date, start `sm1`), one empty static-md node `sm1` titled like the
 * course, and no edges. It starts with problems (an empty author and text) on purpose.
 */
export function newCourse(language: string, title: string, author = '', options: NewCourseOptions = {}): Obj {
  const first = nodeTemplate('static-md', 'sm1', [language]) as Obj;
  first.title = [{ lang: language, text: title }];
  return {
    $schema: COURSE_SCHEMA_ID,
    info: {
      'course-id': (options.uuid ?? randomUuid)(),
      'source-language': language,
      'other-languages': [],
      title: [{ lang: language, text: title }],
      author,
      version: '1.0.0',
      date: localDate(options.now ?? new Date()),
      start: 'sm1',
    },
    nodes: [first],
    edges: [],
  };
}
