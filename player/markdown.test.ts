import { describe, expect, it } from 'vitest';
import { Markdown, protectMath } from './markdown';

const render = (text: string, allowHtml = false) => Markdown.render(text, { allowHtml });

describe('Markdown.render blocks', () => {
  it.each([
    ['blank text', '  \n ', ''],
    ['paragraph lines joined with a newline', 'one\ntwo', '<p>one\ntwo</p>'],
    ['heading', '## Title *here*', '<h2>Title <em>here</em></h2>'],
    ['rule', '- - -', '<hr>'],
    ['quote lines are separate blockquotes', '> a\n> b', '<blockquote>a</blockquote><blockquote>b</blockquote>'],
    ['list kinds switch', '1. one\n2) two\n- three', '<ol><li>one</li><li>two</li></ol><ul><li>three</li></ul>'],
    ['a paragraph line closes a list', '- a\ntext', '<ul><li>a</li></ul><p>text</p>'],
    ['two trailing spaces break a line', 'a  \nb', '<p>a<br>\nb</p>'],
    ['CR LF line ends', 'a\r\n\r\nb', '<p>a</p><p>b</p>'],
  ])('%s', (_name, text, html) => {
    expect(render(text)).toBe(html);
  });

  it('drops the fence lines and the language name, escapes author code, and adds a copy button with labels', () => {
    const html = Markdown.render('```js\nif (a < b) x();\n```', { allowHtml: true, labels: { copy: 'Copy' } });
    expect(html).toContain('data-code-block');
    expect(html).toContain('data-action="copy-code"');
    expect(html).toContain('aria-label="Copy"');
    expect(html).toContain('<pre><code>if (a &lt; b) x();</code></pre>');
    expect(html).not.toContain('js');
    expect(render('```\ncode\n```')).toBe('<pre><code>code</code></pre>');
  });

  it('reads tables with alignment and escaped pipes, and refuses a separator without a pipe', () => {
    const html = render('| a | b | c |\n|:--|--:|:--:|\n| x \\| y | 2 | 3 |');
    expect(html).toContain('class="mirelto-player-step-table" data-table-scroll');
    expect(html).toContain('<th>a</th><th style="text-align:right">b</th><th style="text-align:center">c</th>');
    expect(html).toContain('<td>x | y</td>');
    expect(render('a | b\n-----')).not.toContain('<table>');
  });

  it('keeps author HTML but escapes text an AI wrote', () => {
    expect(render('<b>bold</b>', true)).toBe('<p><b>bold</b></p>');
    expect(render('<b>bold</b> & "q"')).toBe('<p>&lt;b&gt;bold&lt;/b&gt; &amp; &quot;q&quot;</p>');
    expect(render('> quoted')).toBe('<blockquote>quoted</blockquote>');
  });
});

describe('Markdown inline formatting', () => {
  it.each([
    ['code span', 'use `x*y*z`', 'use <code>x<em>y</em>z</code>'],
    ['http link opens in a new window', '[site](https://a.example/x)', '<a href="https://a.example/x" target="_blank" rel="noopener noreferrer">site</a>'],
    ['image', '![alt](http://a.example/p.png)', '<img src="http://a.example/p.png" alt="alt" loading="lazy">'],
    ['relative link stays text', '[site](/x)', '[site](/x)'],
    ['javascript link stays text', '[site](javascript:alert(1))', '[site](javascript:alert(1))'],
    ['strong and emphasis', '**b** and *i* and _u_', '<strong>b</strong> and <em>i</em> and <em>u</em>'],
    ['underscores inside words stay', 'snake_case_name', 'snake_case_name'],
  ])('%s', (_name, text, html) => {
    expect(Markdown.line(text, false)).toBe(html);
  });
});

describe('math protection', () => {
  it('keeps two prices as text and turns a single-dollar formula into a math span', () => {
    expect(render('It costs $5 and $10.')).toBe('<p>It costs $5 and $10.</p>');
    expect(render('US$5 and R$ 10')).toBe('<p>US$5 and R$ 10</p>');
    expect(render('area $a*b*c$ here')).toBe(
      '<p>area <span class="mirelto-player-math" data-tex="a*b*c">$a*b*c$</span> here</p>',
    );
  });

  it('recognises display and bracket forms, across lines, and never inside code', () => {
    const display = render('$$\nx^2 < y\n$$');
    expect(display).toContain('class="mirelto-player-math mirelto-player-math-display" data-tex="x^2 &lt; y" data-display');
    expect(render('\\(a_1\\) and \\[b\\]')).toContain('data-tex="a_1"');
    expect(render('```\n$$x$$\n```')).toBe('<pre><code>$$x$$</code></pre>');
    expect(render('`$x$` stays')).toBe('<p><code>$x$</code> stays</p>');
  });

  it('restores each formula as its escaped source, so markup in math never becomes HTML', () => {
    const html = render('$<img src=x onerror=alert(1)>$', true);
    expect(html).not.toContain('<img');
    expect(html).toContain('&lt;img');
  });

  it.each([
    ['a link address', '[docs](https://example.com/$x$)', '<p><a href="https://example.com/$x$" target="_blank" rel="noopener noreferrer">docs</a></p>', false],
    ['an image', '![a $b$](https://example.com/$f$.png)', '<p><img src="https://example.com/$f$.png" alt="a $b$" loading="lazy"></p>', false],
    ['an address beside math', '$y$ [a](https://x.org/?q=$1$2)', '<p><span class="mirelto-player-math" data-tex="y">$y$</span> <a href="https://x.org/?q=$1$2" target="_blank" rel="noopener noreferrer">a</a></p>', false],
    ['an attribute of author HTML', '<a href="https://x.org/$a$" title="$b$">$c$</a>', '<p><a href="https://x.org/$a$" title="$b$"><span class="mirelto-player-math" data-tex="c">$c$</span></a></p>', true],
    ['a comparison in plain text', '$a<b$ and $c>d$', '<p><span class="mirelto-player-math" data-tex="a&lt;b">$a&lt;b$</span> and <span class="mirelto-player-math" data-tex="c&gt;d">$c&gt;d$</span></p>', false],
  ])('leaves math in %s to the markup', (_name, text, html, allowHtml) => {
    expect(render(text, allowHtml)).toBe(html);
  });

  it('numbers placeholders in order of appearance', () => {
    const { text, pieces } = protectMath('$a$ then $$b$$');
    expect(text).toBe('\uE0000\uE001 then \uE0001\uE001');
    expect(pieces.map((p) => [p.tex, p.display])).toEqual([['a', false], ['b', true]]);
  });
});

describe('any text', () => {
  it('renders without throwing and never lets a tag through from text an AI wrote', async () => {
    const fc = await import('fast-check');
    fc.assert(
      fc.property(fc.string({ unit: fc.constantFrom('<', '>', '$', '`', '*', '_', '|', '\\', '-', '#', '\n', ' ', 'a', '1', '[', ']', '(', ')', 'h') , maxLength: 80 }), (text) => {
        const html = Markdown.render(text, { allowHtml: false });
        // Only the renderer's own elements may appear.
        for (const tag of html.match(/<\/?([a-z0-9]+)/g) ?? []) {
          expect(['p', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'ul', 'ol', 'li', 'blockquote', 'hr', 'pre', 'code', 'strong', 'em', 'br', 'span', 'table', 'thead', 'tbody', 'tr', 'th', 'td', 'div', 'a', 'img']).toContain(tag.replace(/[</]/g, ''));
        }
        expect(html).not.toMatch(/<[a-z]+[^>]*\son[a-z]+=/i);
      }),
      { numRuns: 500 },
    );
  });
});
