// The sample courses the program carries (examples/*.mgf, built into the interface
// files, each loaded on demand) and opening one as a new copy that has no file yet.
import { member, pickText } from '../../course/model';
import { randomUuid } from '../../course/templates';
import { parseCourseText, type FileStyle } from '../session/courseText';
import { openDocument } from '../session/documentSet';
import type { Course } from '../session/documentStore';

const FILES = import.meta.glob('../../examples/*.mgf', { query: '?raw', import: 'default' }) as Record<
  string,
  () => Promise<string>
>;

export interface Sample {
  /** The file name the sample is carried under. */
  name: string;
  course: Course;
  style: FileStyle;
}

/** Every sample that reads as a course, in file-name order; a broken one is left out. */
export async function loadSamples(): Promise<Sample[]> {
  const names = Object.keys(FILES).sort();
  const texts = await Promise.all(names.map((n) => FILES[n]().catch(() => '')));
  const samples: Sample[] = [];
  names.forEach((path, i) => {
    const parsed = parseCourseText(texts[i]);
    if (parsed.ok) samples.push({ name: path.split('/').pop() as string, course: parsed.course, style: parsed.style });
  });
  return samples;
}

export function sampleTitle(sample: Sample, lang: string): string {
  return pickText(member(member(sample.course, 'info'), 'title'), lang) || sample.name;
}

export function sampleDescription(sample: Sample, lang: string): string {
  return pickText(member(member(sample.course, 'info'), 'description'), lang);
}

/**
 * Opens a sample as a new course of the author's own: a deep copy with a fresh
 * course id (so its players keep their own progress), no file, nothing to save yet.
 */
export function openSample(sample: Sample): string {
  const copy = JSON.parse(JSON.stringify(sample.course));
  if (copy.info && typeof copy.info === 'object') copy.info['course-id'] = randomUuid();
  return openDocument(copy, { path: null, style: sample.style, saved: true });
}
