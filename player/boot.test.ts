// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { BOOT_OPEN, NOT_A_PLAYER, bootBlock, bootText, readBoot, readBootText, replaceBootText, writeBoot } from './boot';

const PAGE = '<html><body><div id="mirelto-player"></div>' + bootBlock({ course: { placeholder: true } }) + '<script>play()</script></body></html>';

describe('boot block', () => {
  it('is the JSON script element the player pages and the editor agree on', () => {
    expect(BOOT_OPEN).toBe('<script type="application/json" id="mirelto-player-boot">');
  });

  it('carries text that would end or comment out a script, and the page reads back exactly the record written', () => {
    const record = { course: { title: 'a </script><script>alert(1)</script> <!-- b </SCRIPT' }, scope: 's<1', preview: true };
    const html = writeBoot(PAGE, record);
    expect(bootText(html)).not.toContain('<');
    // The page's own parser sees one boot element, the player script after it untouched.
    document.documentElement.innerHTML = new DOMParser().parseFromString(html, 'text/html').documentElement.innerHTML;
    expect(document.querySelectorAll('script')).toHaveLength(2);
    expect(readBoot(document)).toEqual(record);
    expect(readBootText(html)).toEqual(record);
    expect(html.endsWith('<script>play()</script></body></html>')).toBe(true);
  });

  it.each([
    ['a missing element', '<div></div>', {}],
    ['an empty element', replaceBootText(bootBlock({}), ''), {}],
    ['a list', replaceBootText(bootBlock({}), '[1]'), {}],
    ['a text', replaceBootText(bootBlock({}), '"x"'), {}],
    ['options without a course', bootBlock({ lang: 'fr' }), { lang: 'fr' }],
  ])('reads %s as a record', (_name, body, expected) => {
    document.body.innerHTML = body;
    expect(readBoot(document)).toEqual(expected);
  });

  it("throws the parser's own message for a block that is not JSON", () => {
    document.body.innerHTML = replaceBootText(bootBlock({}), '{"course": nope');
    expect(() => readBoot(document)).toThrow(SyntaxError);
  });

  it.each([
    ['no boot element', PAGE.replace('mirelto-player-boot', 'other')],
    ['no closing tag after it', PAGE.slice(0, PAGE.indexOf('</script>'))],
  ])('refuses to write into a document with %s', (_name, html) => {
    expect(() => writeBoot(html, { course: {} })).toThrow(NOT_A_PLAYER);
    expect(readBootText(html)).toBeNull();
  });
});
