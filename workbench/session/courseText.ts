// The session's link to the course text form: parse, style, serialise, file names.
// TODO: switch to course/text once it lands; these are the minimal forms meanwhile.
export interface FileStyle {
  indent: string;
  trailingNewline: boolean;
  ascii: boolean;
}

export const DEFAULT_STYLE: FileStyle = { indent: '  ', trailingNewline: true, ascii: false };

export function serializeCourse(course: unknown, style: FileStyle): string {
  const text = JSON.stringify(course, null, style.indent) ?? 'null';
  return style.trailingNewline ? text + '\n' : text;
}

export function detectStyle(text: string): FileStyle {
  const m = /^\{\r?\n([ \t]+)"/.exec(text);
  return { indent: m ? m[1] : '  ', trailingNewline: text.endsWith('\n'), ascii: false };
}

export type ParseOutcome =
  | { ok: true; course: Record<string, unknown> }
  | { ok: false; kind: 'notJson'; line?: number; column?: number }
  | { ok: false; kind: 'notCourse' };

export function parseCourseText(text: string): ParseOutcome {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ok: false, kind: 'notJson' };
  }
  if (!value || typeof value !== 'object' || Array.isArray(value) || !('nodes' in value)) {
    return { ok: false, kind: 'notCourse' };
  }
  return { ok: true, course: value as Record<string, unknown> };
}

export function withCourseExtension(path: string): string {
  if (/\.mgf$/i.test(path)) return path;
  return path.replace(/\.json$/i, '') + '.mgf';
}

export function slugify(title: string): string {
  const slug = title
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-/, '')
    .replace(/-$/, '');
  return slug === '' ? 'course' : slug;
}

export function newCourse(lang: string, title: string): Record<string, unknown> {
  const today = new Date();
  const pad = (n: number) => String(n).padStart(2, '0');
  return {
    $schema: 'https://mirelto.org/graph/schema/v1/',
    info: {
      'course-id': crypto.randomUUID(),
      'source-language': lang,
      'other-languages': [],
      title: [{ lang, text: title }],
      author: '',
      version: '1.0.0',
      date: `${today.getFullYear()}-${pad(today.getMonth() + 1)}-${pad(today.getDate())}`,
      start: 'sm1',
    },
    nodes: [{ id: 'sm1', type: 'static-md', title: [{ lang, text: title }], content: { item: [{ lang, text: '' }] } }],
    edges: [],
  };
}
