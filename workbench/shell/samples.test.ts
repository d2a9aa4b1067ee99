// The sample courses carried by the program: each reads as a course and the
// checker finds nothing wrong in it.
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { check, reportLines } from '../../checker';
import { loadSamples, sampleDescription, sampleTitle } from './samples';

describe('sample courses', () => {
  it('every file in examples/ is carried and is a sound course', async () => {
    const samples = await loadSamples();
    const files = readdirSync(join(__dirname, '../../examples')).filter((f) => f.endsWith('.mgf')).sort();
    expect(samples.map((s) => s.name)).toEqual(files);
    for (const sample of samples) {
      const result = check(sample.course);
      expect(reportLines(result), sample.name).toEqual([]);
    }
  });

  it('one is in Portuguese with a writing task judged by a score node and feedback written from it', async () => {
    const samples = await loadSamples();
    const pt = samples.find((s) => (s.course as any).info['source-language'] === 'pt' && (s.course as any).info['other-languages'].length === 0)!;
    expect(pt).toBeDefined();
    const byType = (type: string) => (pt.course as any).nodes.filter((n: any) => n.type === type);
    const form = byType('form').find((f: any) => f.content.items.some((i: any) => i.type === 'text-area'));
    const score = byType('score').find((s: any) => JSON.stringify(s.content.state).includes(`{{STORAGE: ${form.id}.`));
    expect(score).toBeDefined();
    expect(byType('dynamic-md').some((d: any) => d.content.from === score.id)).toBe(true);
    expect(sampleTitle(pt, 'pt')).toBe('Escrever um bom parágrafo');
  });

  it('one is bilingual, English and Spanish, with a quiz, a form and a yes/no branch', async () => {
    const samples = await loadSamples();
    const both = samples.find((s) => (s.course as any).info['source-language'] === 'en' && (s.course as any).info['other-languages'].includes('es'))!;
    expect(both).toBeDefined();
    const types = new Set((both.course as any).nodes.map((n: any) => n.type));
    for (const type of ['quiz', 'form', 'bool']) expect(types.has(type), type).toBe(true);
    const bool = (both.course as any).nodes.find((n: any) => n.type === 'bool');
    expect((both.course as any).edges.some((e: any) => e.from === bool.id && e.when?.key === `${bool.id}.answer`)).toBe(true);
    expect([sampleTitle(both, 'es'), sampleDescription(both, 'es').slice(0, 14)]).toEqual(['Dormir bien', 'Por qué import']);
  });
});
