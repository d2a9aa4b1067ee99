import { describe, expect, it, vi } from 'vitest';
import { buildPlayerDocument, exportFileName, exportPlayer, NOT_A_PLAYER, type ExportRequest } from './export';
import { BOOT_ID, bootBlock, bootText, readBootText } from '../player/boot';

const TEMPLATE = [
  '<!doctype html>',
  '<html lang="en">',
  '<head><title>Mirelto player</title></head>',
  '<body><div id="mirelto-player"></div>',
  bootBlock({ course: { placeholder: true } }),
  '<script>start()</script>',
  '</body></html>',
].join('\r\n');

function course(title: unknown, source = 'fr', extra: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    info: { 'course-id': 'c', 'source-language': source, 'other-languages': [], title, ...extra },
    nodes: [{ id: 'sm1', type: 'static-md', title: [], content: { item: [{ lang: source, text: 'x </script><script>alert(1)</script>' }] } }],
    edges: [],
  };
}

const bootOf = (html: string): unknown => readBootText(html);

describe('buildPlayerDocument', () => {
  it('puts the course then the options into the boot block, with no raw "<" inside it', () => {
    const c = course([{ lang: 'fr', text: 'Algèbre' }]);
    const html = buildPlayerDocument(TEMPLATE, c);
    const raw = bootText(html)!;
    expect(raw).not.toContain('<');
    expect(raw).toContain('\\u003c/script>');
    expect(Object.keys(bootOf(html) as object)).toEqual(['course', 'preview']);
    expect(bootOf(html)).toEqual({ course: c, preview: true });
    // The player script after the block is untouched, and only one closing tag ends the block.
    expect(html).toContain('<script>start()</script>');
    expect(html.match(/<\/script>/g)).toHaveLength(2);
  });

  it('takes the boot options given instead of the default', () => {
    const html = buildPlayerDocument(TEMPLATE, course([]), { scope: 'editor-preview', lang: 'pt' });
    expect(bootOf(html)).toEqual({ course: course([]), scope: 'editor-preview', lang: 'pt' });
  });

  it.each([
    ['escapes the title', [{ lang: 'fr', text: 'Tom & "Jerry" <b>' }], 'fr', '<title>Tom &amp; &quot;Jerry&quot; &lt;b&gt;</title>'],
    ['keeps an empty source-language title empty', [{ lang: 'fr', text: '' }, { lang: 'en', text: 'English' }], 'fr', '<title></title>'],
    ['falls back to the first non-empty entry', [{ lang: 'en', text: '' }, { lang: 'de', text: 'Kurs' }], 'fr', '<title>Kurs</title>'],
    ['uses "Course" when there is no title at all', undefined, 'fr', '<title>Course</title>'],
  ])('%s', (_name, title, source, expected) => {
    expect(buildPlayerDocument(TEMPLATE, course(title, source))).toContain(expected);
  });

  it('sets the document language to the source language, and leaves it when there is none', () => {
    expect(buildPlayerDocument(TEMPLATE, course([], 'pt-BR'))).toContain('<html lang="pt-BR">');
    expect(buildPlayerDocument(TEMPLATE, course([], ''))).toContain('<html lang="en">');
  });

  it.each([
    ['no boot tag', TEMPLATE.replace(BOOT_ID, 'other')],
    ['no closing tag after it', TEMPLATE.split('\r\n').slice(0, 5).join('\r\n').replace('</script>', '')],
  ])('refuses a template with %s', (_name, template) => {
    expect(() => buildPlayerDocument(template, course([]))).toThrow(NOT_A_PLAYER);
  });
});

describe('exportFileName', () => {
  it.each([
    ['/home/a/algebra-course.mgf', 'algebra', '/home/a/algebra-player.html'],
    ['/home/a/Notes.JSON', 'x', '/home/a/Notes-player.html'],
    ['/home/a/plain.mgf', 'x', '/home/a/plain-player.html'],
    ['/home/a/course-notes.txt', 'x', '/home/a/course-notes.txt-player.html'],
    ['/home/a/my-course', 'x', '/home/a/my-course-player.html'],
    ['/home/a/a-course-course.MGF', 'x', '/home/a/a-course-player.html'],
    [null, 'Équations du 2e degré', 'equations-du-2e-degre-player.html'],
    ['', '', 'course-player.html'],
  ])('%s titled %s proposes %s', (path, title, expected) => {
    expect(exportFileName(path, course([{ lang: 'fr', text: title }]))).toBe(expected);
  });
});

describe('exportPlayer', () => {
  function host(answers: { dialog?: string | null; dialogError?: unknown; writeError?: unknown } = {}) {
    return {
      saveFileDialog: vi.fn(async () => {
        if (answers.dialogError) throw answers.dialogError;
        return answers.dialog === undefined ? '/out/a-player.html' : answers.dialog;
      }),
      writeText: vi.fn(async (_path: string, _contents: string) => {
        if (answers.writeError) throw answers.writeError;
        return null;
      }),
      message: vi.fn(async () => null),
    };
  }
  const text = (key: string): string => (key === 'file.saveFailed' ? 'Could not save' : key);
  const request = (h: ReturnType<typeof host>, extra: Partial<ExportRequest> = {}): ExportRequest => ({
    course: course([{ lang: 'fr', text: 'A' }]),
    path: '/docs/a-course.mgf',
    host: h,
    template: TEMPLATE,
    text,
    errorText: (e) => 'mapped: ' + String(e),
    ...extra,
  });

  it('asks where to save with the HTML filter and the proposed name, then writes the built document', async () => {
    const h = host();
    const outcome = await exportPlayer(request(h));
    expect(outcome).toEqual({ status: 'written', path: '/out/a-player.html' });
    expect(h.saveFileDialog).toHaveBeenCalledWith({ defaultPath: '/docs/a-player.html', filters: [{ name: 'HTML', extensions: ['html'] }] });
    const written = h.writeText.mock.calls[0];
    expect(written[0]).toBe('/out/a-player.html');
    expect(bootOf(written[1])).toEqual({ course: course([{ lang: 'fr', text: 'A' }]), preview: true });
    expect(h.message).not.toHaveBeenCalled();
  });

  it('stops quietly when the dialog is cancelled, and does nothing without a course', async () => {
    const h = host({ dialog: null });
    expect(await exportPlayer(request(h))).toEqual({ status: 'cancelled' });
    expect(h.writeText).not.toHaveBeenCalled();
    const h2 = host();
    expect(await exportPlayer(request(h2, { course: null }))).toEqual({ status: 'no-course' });
    expect(h2.saveFileDialog).not.toHaveBeenCalled();
  });

  it('shows the host failure in an error box titled "Could not save"', async () => {
    const h = host({ writeError: '/out/a-player.html: Permission denied (os error 13)' });
    const outcome = await exportPlayer(request(h));
    expect(outcome).toEqual({ status: 'failed', error: 'mapped: /out/a-player.html: Permission denied (os error 13)' });
    expect(h.message).toHaveBeenCalledWith('mapped: /out/a-player.html: Permission denied (os error 13)', { title: 'Could not save', kind: 'error' });
  });

  it('reports a template that is not the player the same way, without asking for a file', async () => {
    const h = host();
    const outcome = await exportPlayer(request(h, { template: '<html></html>', errorText: (e) => (e as Error).message }));
    expect(outcome).toEqual({ status: 'failed', error: NOT_A_PLAYER });
    expect(h.saveFileDialog).not.toHaveBeenCalled();
  });
});
