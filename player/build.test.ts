// The template build's own rewrites: aliased theme variables and the shared class prefix keep every value the page reads.
import { transformSync } from 'esbuild';
import { describe, expect, it } from 'vitest';
// @ts-expect-error the build script is plain JavaScript without declarations
import { aliasThemeVariables, buildTemplate, packStyle, packText, sharePrefix, shiftText, splitRules } from './build.mjs';
import { button, classes, el } from './html';
import { unpack, unshift } from './pack';

type Packed = { text: string; entries: string; separator: string };

/** Runs a module rewritten by sharePrefix and gives back its `v`. */
function valueAfterRewrite(source: string): unknown {
  const rewritten = (sharePrefix(source) as string).replace(/^import \{ PREFIX as __mp \} from "player-prefix";\n/, 'const __mp = "mirelto-player-";\n');
  const js = transformSync(rewritten.replace(/^export /m, ''), { loader: 'ts' }).code;
  return new Function(js + '\nreturn v;')();
}

describe('shared class prefix', () => {
  it.each([
    ['a class attribute', `const v = '<p class="mirelto-player-error">';`],
    ['the prefix twice and a selector', `const v = '.mirelto-player-step-title, .mirelto-player-finish-title';`],
    ['a backtick, a dollar brace and a backslash', "const v = 'mirelto-player-`${x}` \\\\ \\' end';"],
    ['a carriage return and a line feed', `const v = 'mirelto-player-a\\r\\nb';`],
    ['a double-quoted string', `const v = "mirelto-player-x 'quoted'";`],
    ['no prefix at all', `const v = 'plain text';`],
  ])('%s keeps its value', (_name, source) => {
    const expected = new Function(transformSync(source, { loader: 'ts' }).code + '\nreturn v;')();
    expect(valueAfterRewrite(source)).toBe(expected);
  });

  it('leaves object keys, type literals and imports as they are', () => {
    const source = [
      `import { x } from './mirelto-player-module';`,
      `type T = 'mirelto-player-kind';`,
      `const o = { 'mirelto-player-key': 'mirelto-player-value' };`,
    ].join('\n');
    const out = sharePrefix(source) as string;
    expect(out).toContain(`from './mirelto-player-module'`);
    expect(out).toContain(`type T = 'mirelto-player-kind'`);
    expect(out).toContain("{ 'mirelto-player-key': `${__mp}value` }");
  });

  it('adds no import to a file without the prefix', () => {
    expect(sharePrefix(`const v = 'x';`)).toBe(`const v = 'x';`);
  });
});

describe('theme variable aliases', () => {
  const css =
    ':root{color-scheme:light dark;--mirelto-player-bg: #ffffff;--mirelto-player-shadow: 0 1px 2px rgba(16, 18, 30, .06)}' +
    '@media (prefers-color-scheme:dark){:root{--mirelto-player-bg: #101219}}' +
    '.a{color:var(--mirelto-player-bg);box-shadow:var(--mirelto-player-shadow)}' +
    '.b{transform:translate(var(--mirelto-player-dx))}';

  it('keeps the named variables in light and dark and reads them through aliases declared on the root', () => {
    const out = aliasThemeVariables(css) as string;
    expect(out).toContain('--mirelto-player-bg:#fff;');
    expect(out).toContain('--mirelto-player-shadow:0 1px 2px rgba(16,18,30,.06)}');
    expect(out).toContain('{:root{--mirelto-player-bg:#101219}}');
    expect(out).toContain('.a{color:var(--a);box-shadow:var(--b)}');
    expect(out.endsWith(':root{--a:var(--mirelto-player-bg);--b:var(--mirelto-player-shadow)}')).toBe(true);
  });

  it('leaves variables that are not theme variables alone', () => {
    expect(aliasThemeVariables(css)).toContain('translate(var(--mirelto-player-dx))');
  });

  it('in the built template, every variable read is declared, and the theme variables keep their light and dark values', async () => {
    const { css: style } = (await buildTemplate()) as { css: string };
    const declared = new Set(style.match(/--[\w-]+(?=:)/g));
    const perPiece = ['--mirelto-player-dx', '--mirelto-player-dy', '--mirelto-player-spin'];
    for (const [, name] of style.matchAll(/var\((--[\w-]+)\)/g)) {
      if (!perPiece.includes(name)) expect(declared, name).toContain(name);
    }
    expect(style).toMatch(/:root\{[^}]*--mirelto-player-accent:#4f46e5/);
    expect(style).toMatch(/prefers-color-scheme:\s*dark\)\{:root\{[^}]*--mirelto-player-accent:#8b85ff/);
    expect(style).toContain('color-scheme:light dark');
  });
});

describe('markup helpers', () => {
  it.each([
    ['step-option step-option-chosen', 'mirelto-player-step-option mirelto-player-step-option-chosen'],
    ['step-words -off', 'mirelto-player-step-words -off'],
    ['  journey-item  journey-done ', 'mirelto-player-journey-item mirelto-player-journey-done'],
  ])('classes(%j)', (names, expected) => {
    expect(classes(names)).toBe(expected);
  });

  it('writes an element with its classes, attributes and content, and a button that submits nothing', () => {
    expect(el('p', 'error', 'x &amp; y', ' id="e"')).toBe('<p class="mirelto-player-error" id="e">x &amp; y</p>');
    expect(el('div', '', 3)).toBe('<div>3</div>');
    expect(button('button -on', 'judge-pick', 'A', ' disabled')).toBe(
      '<button class="mirelto-player-button -on" type="button" data-action="judge-pick" disabled>A</button>',
    );
  });
});

describe('packed style', () => {
  it('splits a sheet into its top-level rules, braces inside strings included', () => {
    expect(splitRules('a{b:c}@media (x){d{e:f}}g::before{content:"}{"}')).toEqual(['a{b:c}', '@media (x){d{e:f}}', 'g::before{content:"}{"}']);
    expect(() => splitRules('a{b:c')).toThrow();
  });

  it('keeps the root variables and the dark scheme in the page and packs the class rules with the prefix as one mark', () => {
    const { theme, rules } = packStyle(
      ':root{--mirelto-player-bg:#fff}@media(prefers-color-scheme:dark){:root{--mirelto-player-bg:#000}}' +
        '.mirelto-player-bar{color:red}@media(max-width:560px){.mirelto-player-step{padding:0}}',
    ) as { theme: string; rules: string };
    expect(theme).toBe(':root{--mirelto-player-bg:#fff}@media(prefers-color-scheme:dark){:root{--mirelto-player-bg:#000}}');
    expect(rules.split('\n')).toEqual(['.$bar{color:red}', '@media(max-width:560px){.$step{padding:0}}']);
  });

  it('refuses a sheet that already uses the mark', () => {
    expect(() => packStyle('.a::before{content:"$"}')).toThrow(/stands for the class prefix/);
  });

  it('the built page keeps the theme in its style element and carries every other rule in the script', async () => {
    const built = (await buildTemplate()) as { html: string; css: string; rules: string; packedRules: Packed };
    const style = /<style id="mirelto-player-style">([\s\S]*?)<\/style>/.exec(built.html)![1];
    expect(style).toMatch(/^:root\{color-scheme:light dark;--mirelto-player-bg:/);
    expect(style).toMatch(/@media\s*\(prefers-color-scheme:\s*dark\)/);
    const packed = packStyle(built.css) as { theme: string; rules: string };
    expect(style).toBe(packed.theme);
    expect(built.rules).toBe(packed.rules);
    const { text, entries, separator } = built.packedRules;
    expect(unpack(text, entries, separator)).toBe(packed.rules);
    expect(Buffer.byteLength(text + entries)).toBeLessThan(Buffer.byteLength(packed.rules));
  });
});

describe('dictionary packing', () => {
  const repeated = '.$step-option{display:flex;align-items:center}.$step-choice{display:flex;align-items:center}'.repeat(3);
  it.each([
    ['style rules', repeated],
    ['text in several scripts', 'Étape suivante ~ Следующий шаг | अगला चरण ^ 下一步 ` '.repeat(4)],
    ['code characters already in the text', 'ĀāĂă ĀāĂă ĀāĂă abcabcabc abcabcabc'],
    ['every one-byte code but one already in the text', '!#%&()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]abcdefghijklmnopqrstuvwxyz{} '.repeat(3) + 'xyzxyzxyz'],
    ['nothing worth packing', 'abc'],
    ['empty', ''],
  ])('%s comes back unchanged', (_name, data) => {
    const { text, entries, separator } = packText(data) as Packed;
    expect(unpack(text, entries, separator)).toBe(data);
  });

  it('makes repeated text smaller, entries included', () => {
    const { text, entries } = packText(repeated) as Packed;
    expect(Buffer.byteLength(text) + Buffer.byteLength(entries)).toBeLessThan(Buffer.byteLength(repeated) / 2);
  });

  it('refuses text that leaves no separator free', () => {
    expect(() => packText('~|^`\u00a7')).toThrow(/separator/);
  });

  it('spends the one-byte codes the text leaves free before two-byte ones', () => {
    const { entries, separator } = packText(repeated) as Packed;
    const codes = entries.split(separator).map((e) => e[0]);
    const firstTwoByte = codes.findIndex((c) => c.charCodeAt(0) > 0x7f);
    expect(codes[0].charCodeAt(0)).toBeLessThan(0x80);
    if (firstTwoByte >= 0) expect(codes.slice(firstTwoByte).every((c) => c.charCodeAt(0) > 0x7f)).toBe(true);
  });
});

describe('Devanagari carried in two bytes', () => {
  it('comes back unchanged, one byte smaller a character, with other scripts untouched', () => {
    const text = 'अगला चरण · Étape · Шаг · خطوة · 下一步';
    const shifted = shiftText(text) as string;
    expect(unshift(shifted)).toBe(text);
    expect(Buffer.byteLength(text) - Buffer.byteLength(shifted)).toBe([...'अगलाचरण'].length);
  });

  it('refuses texts that already use the carrying block', () => {
    expect(() => shiftText('\u07c0')).toThrow(/Devanagari/);
  });
});
