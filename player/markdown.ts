// The player's own markdown renderer, with math kept out of its way and typeset by KaTeX on demand.
import { icon } from './icons';

// KaTeX is fetched from its CDN only when a page first shows math.
export const KATEX_VERSION = '0.18.6';
export const KATEX_BASE = 'https://cdn.jsdelivr.net/npm/katex@' + KATEX_VERSION + '/dist/';
export const KATEX_SCRIPT = KATEX_BASE + 'katex.min.js';
export const KATEX_STYLE = KATEX_BASE + 'katex.min.css';
// Integrity values of the two files above (those of the published katex 0.18.6 package).
export const KATEX_SCRIPT_SRI = 'sha384-7jGyG5zFwmEamqNWdCbpsPn+GTWEis3lnV7X/jXHyhFpJG7ExABLyMapabg8F4+p';
export const KATEX_STYLE_SRI = 'sha384-M59ezskvvpvT+a+C1x088YJ3DVmK+wZdX0UkVKalOI4Qi5Nwv0WrvpqHcfa2HQqB';

const ENTITIES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

export function escapeHtml(value: unknown): string {
  return value === undefined || value === null ? '' : String(value).replace(/[&<>"']/g, (c) => ENTITIES[c]);
}

export interface RenderOptions {
  allowHtml?: boolean;
  labels?: { copy: string } | null;
}

type Renderer = (text: unknown, options?: RenderOptions | boolean) => string;

const FENCE = /^\s*```/;
const RULE = /^\s*([-*_])(\s*\1){2,}\s*$/;
const HEADING = /^\s*(#{1,6})\s+(.*?)\s*#*\s*$/;
const QUOTE = /^\s*(?:>|&gt;)\s?(.*)$/;
const ORDERED = /^\s*\d+[.)]\s+(.*)$/;
const UNORDERED = /^\s*[-*+]\s+(.*)$/;
const SEPARATOR = /^\s*\|?\s*:?-{2,}:?\s*(\|\s*:?-{2,}:?\s*)*\|?\s*$/;

function splitCells(line: string): string[] {
  let s = line.trim();
  if (s.startsWith('|')) s = s.slice(1);
  if (s.endsWith('|') && !s.endsWith('\\|')) s = s.slice(0, -1);
  return s.split(/(?<!\\)\|/).map((c) => c.replace(/\\\|/g, '|').trim());
}

function alignOf(cell: string): string {
  const c = cell.trim();
  const left = c.startsWith(':');
  const right = c.endsWith(':');
  if (left && right) return 'center';
  if (right) return 'right';
  return '';
}

/** Inline formatting of one piece of text, in the fixed order of the rules. */
function inline(text: string): string {
  return text
    .replace(/`([^`]+)`/g, '<code>$1</code>')
    .replace(/!\[([^\]]*)\]\((https?:\/\/[^\s)"<>]+)\)/g, (_m, alt: string, url: string) =>
      '<img src="' + url + '" alt="' + alt.replace(/"/g, '&quot;') + '" loading="lazy">')
    .replace(/\[([^\]]+)\]\((https?:\/\/[^\s)"<>]+)\)/g, '<a href="$2" target="_blank" rel="noopener noreferrer">$1</a>')
    .replace(/\*\*(.+?)\*\*/g, '<strong>$1</strong>')
    .replace(/(?<!\*)\*(?!\*)(.+?)(?<!\*)\*(?!\*)/g, '<em>$1</em>')
    .replace(/(^|\s)_([^_\n]+)_/g, '$1<em>$2</em>')
    .replace(/ {2,}\n/g, '<br>\n');
}

function copyBlock(code: string, copyLabel: string): string {
  const label = escapeHtml(copyLabel);
  return (
    '<div class="mirelto-player-step-code" data-code-block><button class="mirelto-player-step-copy" type="button" ' +
    'data-action="copy-code" title="' + label + '" aria-label="' + label + '"><span data-copy-icon>' + icon('copy') +
    '</span></button><pre><code>' + code + '</code></pre></div>'
  );
}

function renderBlock(input: unknown, options: RenderOptions | boolean = {}): string {
  if (typeof options === 'boolean') options = { allowHtml: options };
  if (typeof input !== 'string' || input.trim() === '') return '';
  const allowHtml = !!options.allowHtml;
  let text = input.replace(/\r\n?/g, '\n');
  if (!allowHtml) text = escapeHtml(text);
  const lines = text.split('\n');
  const out: string[] = [];
  let para: string[] = [];
  let list: { kind: 'ol' | 'ul'; items: string[] } | null = null;

  const closeList = (): void => {
    if (list) out.push('<' + list.kind + '>' + list.items.map((i) => '<li>' + inline(i) + '</li>').join('') + '</' + list.kind + '>');
    list = null;
  };
  const closePara = (): void => {
    if (para.length) out.push('<p>' + inline(para.join('\n')) + '</p>');
    para = [];
  };
  const flush = (): void => {
    closePara();
    closeList();
  };

  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (FENCE.test(line)) {
      flush();
      const code: string[] = [];
      i++;
      while (i < lines.length && !FENCE.test(lines[i])) code.push(lines[i++]);
      let body = code.join('\n');
      if (allowHtml) body = escapeHtml(body);
      out.push(options.labels ? copyBlock(body, options.labels.copy) : '<pre><code>' + body + '</code></pre>');
      continue;
    }
    if (line.trim() === '') {
      flush();
      continue;
    }
    if (RULE.test(line)) {
      flush();
      out.push('<hr>');
      continue;
    }
    const next = lines[i + 1];
    if (line.includes('|') && next !== undefined && next.includes('|') && SEPARATOR.test(next)) {
      flush();
      const aligns = splitCells(next).map(alignOf);
      const cell = (tag: string, value: string, col: number): string =>
        '<' + tag + (aligns[col] ? ' style="text-align:' + aligns[col] + '"' : '') + '>' + inline(value) + '</' + tag + '>';
      const head = splitCells(line).map((c, k) => cell('th', c, k)).join('');
      const rows: string[] = [];
      i += 2;
      while (i < lines.length && lines[i].includes('|')) {
        rows.push('<tr>' + splitCells(lines[i]).map((c, k) => cell('td', c, k)).join('') + '</tr>');
        i++;
      }
      i--;
      out.push(
        '<div class="mirelto-player-step-table" data-table-scroll><table><thead><tr>' + head + '</tr></thead><tbody>' +
          rows.join('') + '</tbody></table></div>',
      );
      continue;
    }
    let m = HEADING.exec(line);
    if (m) {
      flush();
      const level = m[1].length;
      out.push('<h' + level + '>' + inline(m[2]) + '</h' + level + '>');
      continue;
    }
    m = QUOTE.exec(line);
    if (m) {
      flush();
      out.push('<blockquote>' + inline(m[1]) + '</blockquote>');
      continue;
    }
    const ordered = ORDERED.exec(line);
    const unordered = ordered ? null : UNORDERED.exec(line);
    if (ordered || unordered) {
      closePara();
      const kind = ordered ? 'ol' : 'ul';
      if (list && list.kind !== kind) closeList();
      if (!list) list = { kind, items: [] };
      list.items.push((ordered ?? unordered)![1]);
      continue;
    }
    closeList();
    para.push(line);
  }
  flush();
  return out.join('');
}

function renderLine(input: unknown, options: RenderOptions | boolean = {}): string {
  if (typeof options === 'boolean') options = { allowHtml: options };
  if (typeof input !== 'string') return '';
  const text = input.replace(/\r\n?/g, '\n');
  return inline(options.allowHtml ? text : escapeHtml(text));
}

// Math recognised outside code, link addresses, images (address and alt text)
// and, in author HTML, tags, in the order the alternatives are tried: a dollar
// there belongs to an attribute, where a math span would break the markup.
const FORMULAS =
  /\$\$([\s\S]+?)\$\$|\\\[([\s\S]+?)\\\]|\\\(([\s\S]+?)\\\)|(?<![\\$\p{L}\p{N}])\$(?![\s$])((?:\\.|[^$\\\n])+?)(?<![\s\\])\$(?!\d)/u
    .source;
const SKIPPED = /(`[^`\n]+`)|(!\[[^\]\n]*\]\([^\s)]*\)|\]\([^\s)]*\))/.source;
const MATH_IN_TEXT = new RegExp(SKIPPED + '|((?!))|' + FORMULAS, 'gu');
const MATH_IN_HTML = new RegExp(SKIPPED + '|(<[A-Za-z][^<>]*>)|' + FORMULAS, 'gu');

interface MathPiece {
  source: string;
  tex: string;
  display: boolean;
}

/**
 * Replaces math by private-use placeholders, leaving fenced code, code spans,
 * link and image addresses and, when the text is HTML, tags alone.
 */
export function protectMath(text: string, allowHtml = false): { text: string; pieces: MathPiece[] } {
  const pieces: MathPiece[] = [];
  const lines = text.replace(/\r\n?/g, '\n').split('\n');
  const chunks: { code: boolean; text: string }[] = [];
  let current: string[] = [];
  let inFence = false;
  for (const line of lines) {
    if (FENCE.test(line)) {
      if (!inFence) {
        chunks.push({ code: false, text: current.join('\n') });
        current = [line];
        inFence = true;
      } else {
        current.push(line);
        chunks.push({ code: true, text: current.join('\n') });
        current = [];
        inFence = false;
      }
      continue;
    }
    current.push(line);
  }
  chunks.push({ code: inFence, text: current.join('\n') });
  const protectedText = chunks
    .map((chunk) =>
      chunk.code
        ? chunk.text
        : chunk.text.replace(allowHtml ? MATH_IN_HTML : MATH_IN_TEXT, (whole, code?: string, address?: string,
            tag?: string, dd?: string, db?: string, pi?: string, sd?: string) => {
            if (code !== undefined || address !== undefined || tag !== undefined) return whole;
            const display = dd !== undefined || db !== undefined;
            const tex = (dd ?? db ?? pi ?? sd ?? '').trim();
            pieces.push({ source: whole, tex, display });
            return '\uE000' + (pieces.length - 1) + '\uE001';
          }),
    )
    .join('\n');
  return { text: protectedText, pieces };
}

export function restoreMath(html: string, pieces: MathPiece[]): string {
  if (!pieces.length) return html;
  return html.replace(/\uE000(\d+)\uE001/g, (whole, n: string) => {
    const piece = pieces[Number(n)];
    if (!piece) return whole;
    return (
      '<span class="mirelto-player-math' + (piece.display ? ' mirelto-player-math-display' : '') + '" data-tex="' +
      escapeHtml(piece.tex) + '"' + (piece.display ? ' data-display' : '') + '>' + escapeHtml(piece.source) + '</span>'
    );
  });
}

interface KatexLike {
  render(tex: string, element: Element, options: Record<string, unknown>): void;
}

let katexLoading: Promise<KatexLike | null> | null = null;

function loadKatex(doc: Document): Promise<KatexLike | null> {
  const existing = (globalThis as { katex?: KatexLike }).katex;
  if (existing && typeof existing.render === 'function') return Promise.resolve(existing);
  if (katexLoading) return katexLoading;
  katexLoading = new Promise((resolve) => {
    try {
      const link = doc.createElement('link');
      link.rel = 'stylesheet';
      link.href = KATEX_STYLE;
      link.integrity = KATEX_STYLE_SRI;
      link.crossOrigin = 'anonymous';
      link.referrerPolicy = 'no-referrer';
      doc.head.appendChild(link);
      const script = doc.createElement('script');
      script.src = KATEX_SCRIPT;
      script.integrity = KATEX_SCRIPT_SRI;
      script.crossOrigin = 'anonymous';
      script.referrerPolicy = 'no-referrer';
      script.async = true;
      script.onload = () => {
        const k = (globalThis as { katex?: KatexLike }).katex;
        resolve(k && typeof k.render === 'function' ? k : null);
      };
      script.onerror = () => resolve(null);
      doc.head.appendChild(script);
    } catch {
      resolve(null);
    }
  });
  return katexLoading;
}

export const MathText = {
  wrap(render: Renderer): Renderer {
    return (text, options) => {
      if (typeof text !== 'string') return render(text, options);
      const allowHtml = typeof options === 'boolean' ? options : !!options?.allowHtml;
      const { text: safe, pieces } = protectMath(text, allowHtml);
      return restoreMath(render(safe, options), pieces);
    };
  },

  typeset(root: Element): void {
    const spans = Array.from(root.querySelectorAll('.mirelto-player-math:not([data-typeset])'));
    if (!spans.length) return;
    void loadKatex(root.ownerDocument).then((katex) => {
      if (!katex) return;
      for (const span of spans) {
        if (!span.isConnected || span.hasAttribute('data-typeset')) continue;
        span.setAttribute('data-typeset', '');
        try {
          katex.render(span.getAttribute('data-tex') ?? '', span, {
            displayMode: span.hasAttribute('data-display'),
            throwOnError: false,
          });
        } catch {
          // The formula stays as its source text.
        }
      }
    });
  },

  watch(root: Element): MutationObserver | null {
    MathText.typeset(root);
    if (typeof MutationObserver === 'undefined') return null;
    const observer = new MutationObserver(() => MathText.typeset(root));
    observer.observe(root, { childList: true, subtree: true });
    return observer;
  },
};

export const Markdown = {
  render: MathText.wrap(renderBlock),
  line: MathText.wrap(renderLine),
  escape: escapeHtml,
};
