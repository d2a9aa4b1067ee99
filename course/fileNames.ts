// Course file names: the course extension rule, the suggested name of a course,
// and where saving goes (in place, or through the save dialog).

import { courseDisplayTitle } from './model';

export const COURSE_EXTENSION = '.mgf';

/** The one file type of the open and save dialogs. */
export const COURSE_FILE_FILTER = Object.freeze({ name: 'Mirelto Graph', extensions: Object.freeze(['mgf']) });

const MGF_END = /\.mgf$/i;
const JSON_END = /\.json$/i;

/** Whether a path already ends in the course extension (any letter case). */
export function hasCourseExtension(path: string): boolean {
  return typeof path === 'string' && MGF_END.test(path);
}

/** A path ending in `.mgf` is kept; otherwise a final `.json` is dropped and `.mgf` appended. */
export function withCourseExtension(path: string): string {
  if (hasCourseExtension(path)) return path;
  return String(path ?? '').replace(JSON_END, '') + COURSE_EXTENSION;
}

/**
 * The file name stem proposed for a course: its display title (fallback "course"),
 * without accents, lowercased, every run of other characters than a-z and 0-9 made
 * one `-`, without a leading or trailing `-`; "course" when nothing is left.
 */
export function suggestedName(course: unknown): string {
  const slug = courseDisplayTitle(course, 'course')
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-/, '')
    .replace(/-$/, '');
  return slug === '' ? 'course' : slug;
}

/** The suggested name followed by the course extension. */
export function suggestedFileName(course: unknown): string {
  return suggestedName(course) + COURSE_EXTENSION;
}

/** Saving writes without asking only to a path that already ends in `.mgf`. */
export function savesInPlace(path: string | null | undefined): path is string {
  return typeof path === 'string' && path !== '' && hasCourseExtension(path);
}

/**
 * The path the save dialog starts from: the current path through the extension rule,
 * or for a course without a path its suggested file name. A `.json` course is thus
 * never overwritten in place.
 */
export function saveDialogPath(path: string | null | undefined, course: unknown): string {
  return typeof path === 'string' && path !== '' ? withCourseExtension(path) : suggestedFileName(course);
}
