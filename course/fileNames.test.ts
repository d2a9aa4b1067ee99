// Course file names: extension rule, suggested names and where saving goes.

import {
  COURSE_FILE_FILTER,
  saveDialogPath,
  savesInPlace,
  suggestedFileName,
  suggestedName,
  withCourseExtension,
} from './fileNames';

const titled = (title: unknown, source = 'pt') => ({ info: { 'source-language': source, title } });

describe('withCourseExtension', () => {
  it.each([
    ['/a/b.mgf', '/a/b.mgf'],
    ['/a/b.MGF', '/a/b.MGF'],
    ['/a/b.json', '/a/b.mgf'],
    ['/a/b.JSON', '/a/b.mgf'],
    ['/a/b.json.json', '/a/b.json.mgf'],
    ['/a/b.txt', '/a/b.txt.mgf'],
    ['/a/b', '/a/b.mgf'],
    ['/a.json/b', '/a.json/b.mgf'],
    ['C:\\Cursos\\água.json', 'C:\\Cursos\\água.mgf'],
  ])('turns %s into %s', (path, out) => {
    expect(withCourseExtension(path)).toBe(out);
  });
});

describe('suggestedName', () => {
  it.each<[string, unknown, string]>([
    ['accents and symbols', titled([{ lang: 'pt', text: 'Ações & Cia' }]), 'acoes-cia'],
    ['a long title', titled([{ lang: 'pt', text: 'Introdução à Álgebra' }]), 'introducao-a-algebra'],
    ['an empty title', titled([{ lang: 'pt', text: '' }]), 'course'],
    ['only symbols', titled([{ lang: 'pt', text: '¿¡!?' }]), 'course'],
    ['leading and trailing runs', titled([{ lang: 'pt', text: '  -- Água viva --  ' }]), 'agua-viva'],
    ['letters outside a-z', titled([{ lang: 'pt', text: 'Straße 1 日本' }]), 'stra-e-1'],
    ['the source entry, even if empty', titled([{ lang: 'en', text: 'Water' }, { lang: 'pt', text: '' }]), 'course'],
    ['the first non-empty entry without source entry', titled([{ lang: 'en', text: '' }, { lang: 'es', text: 'Agua' }]), 'agua'],
    ['no info at all', {}, 'course'],
    ['a title of the wrong type', titled(42), 'course'],
  ])('uses %s', (_name, course, name) => {
    expect(suggestedName(course)).toBe(name);
  });

  it('adds the extension for the file name', () => {
    expect(suggestedFileName(titled([{ lang: 'pt', text: 'Ações & Cia' }]))).toBe('acoes-cia.mgf');
    expect(suggestedFileName(titled([{ lang: 'pt', text: '' }]))).toBe('course.mgf');
  });
});

describe('saving', () => {
  it('writes in place only to a path already ending in .mgf', () => {
    expect(savesInPlace('/x/a.mgf')).toBe(true);
    expect(savesInPlace('/x/a.Mgf')).toBe(true);
    expect(savesInPlace('/x/a.json')).toBe(false);
    expect(savesInPlace(null)).toBe(false);
    expect(savesInPlace('')).toBe(false);
  });

  it('proposes the current path with the course extension, or the suggested file name', () => {
    const course = titled([{ lang: 'pt', text: 'Água' }]);
    expect(saveDialogPath('/x/old.json', course)).toBe('/x/old.mgf');
    expect(saveDialogPath('/x/a.mgf', course)).toBe('/x/a.mgf');
    expect(saveDialogPath(null, course)).toBe('agua.mgf');
  });

  it('filters the dialogs on the one course file type', () => {
    expect(COURSE_FILE_FILTER).toEqual({ name: 'Mirelto Graph', extensions: ['mgf'] });
  });
});
