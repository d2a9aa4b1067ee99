#!/usr/bin/env node
// Builds the player template: the TypeScript and CSS of this folder into one HTML document
// with inline style and script (CR LF line ends), written to player/generated/.
import { createHash } from 'node:crypto';
import { build } from 'esbuild';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

const here = dirname(fileURLToPath(import.meta.url));
const out = join(here, 'generated');

/** A TypeScript module of this folder, compiled on the fly (the build runs on plain Node). */
async function importTs(file) {
  const source = await build({ entryPoints: [join(here, file)], bundle: true, write: false, format: 'esm', logLevel: 'warning' });
  return import('data:text/javascript;base64,' + Buffer.from(source.outputFiles[0].text).toString('base64'));
}

// Kept short enough that the charset declaration after it stays within the first 1024 bytes.
const HEAD_COMMENT = `<!--
  Mirelto player: one file that plays one course in any browser, with no build step
  and no other file. The course (format https://mirelto.org/graph/schema/v1/) is
  embedded as JSON in the boot block, script#mirelto-player-boot; progress stays in
  this browser.
  Dynamic steps look for a model in this order: the sampling capability of an AI chat
  host's page, a request to the Anthropic Messages API (which such a host may
  intercept), the completion function of chat artifacts.
  Judgement nodes (choice, score, noul) ask no model in any copy. The author's copy
  shows a panel to answer as the AI would and to download the judgement request, to
  paste into an outside playground (model "jev-1.13.0"); elsewhere a judgement node
  stores nothing and the student leaves by its unconditional edge.
  A dynamic node with "from" gets that judgement rendered after its prompt.
-->`;

// Separates the packed key lists and text blocks (no text of the tables holds it).
const BLOCK_SEPARATOR = '\u00a6';

/**
 * Devanagari takes three bytes a character in UTF-8: the texts carry it moved down into a two-byte block
 * that they do not otherwise use, and the page moves it back (player/pack.ts).
 */
export function shiftText(text) {
  if (/[\u0780-\u07ff]/.test(text)) throw new Error('the texts use the block that carries Devanagari');
  return text.replace(/[\u0900-\u097f]/g, (c) => String.fromCharCode(c.charCodeAt(0) - 0x180));
}

/**
 * The text tables travel packed: each language's texts in one block, in the order of a single key
 * list, instead of repeating every key name in every language. The tables a page sees are the same.
 */
async function packedTextsPlugin() {
  const { UI_BASE, UI_EXTRA } = await importTs('texts-data.ts');
  // Every table becomes one block of texts in the order of its layer's key list; the key lists and the blocks
  // then travel as one dictionary-packed text.
  const layers = [['UI_BASE', UI_BASE], ['UI_EXTRA', UI_EXTRA]];
  const blocks = [];
  const shapes = [];
  for (const [name, layer] of layers) {
    const keys = Object.keys(layer.en);
    const langs = Object.keys(layer);
    blocks.push(keys.join('\n'));
    for (const lang of langs) {
      const table = layer[lang];
      if (Object.keys(table).length !== keys.length || keys.some((k) => !(k in table))) throw new Error(`${name}.${lang} does not have the English keys`);
      const values = keys.map((k) => table[k]);
      if (values.some((v) => typeof v !== 'string' || v === '' || v.includes('\n') || v.includes(BLOCK_SEPARATOR))) {
        throw new Error(`${name}.${lang} holds a text that cannot be packed`);
      }
      blocks.push(values.join('\n'));
    }
    shapes.push([name, langs]);
  }
  const packed = packTextCached(shiftText(blocks.join(BLOCK_SEPARATOR)));
  let at = 0;
  const exports = shapes.map(([name, langs]) => {
    const line = `export const ${name}: Record<string, TextTable> = tables(${at}, ${JSON.stringify(langs)});\n`;
    at += langs.length + 1;
    return line;
  });
  const contents =
    "import { unpack, unshift } from './pack';\n" +
    'export type TextTable = Record<string, string>;\n' +
    `const blocks = unshift(unpack(${JSON.stringify(packed.text)}, ${JSON.stringify(packed.entries)}, ${JSON.stringify(packed.separator)})).split(${JSON.stringify(BLOCK_SEPARATOR)});\n` +
    'function tables(at: number, langs: string[]): Record<string, TextTable> {\n' +
    '  const names = blocks[at].split("\\n");\n' +
    '  const out: Record<string, TextTable> = {};\n' +
    '  langs.forEach((lang, i) => { const t: TextTable = {}; blocks[at + 1 + i].split("\\n").forEach((v, k) => (t[names[k]] = v)); out[lang] = t; });\n' +
    '  return out;\n' +
    '}\n' +
    exports.join('');
  return {
    name: 'packed-texts',
    setup(b) {
      b.onLoad({ filter: /texts-data\.ts$/ }, () => ({ contents, loader: 'ts' }));
    },
  };
}

/**
 * The theme variables keep their names on the root, where a page or a host may set them; every other rule
 * reads them through one short alias each, declared on the root too, so that the names are written once.
 * Variables set elsewhere (the confetti's per-piece values) are left alone.
 */
export function aliasThemeVariables(css) {
  const root = /:root\{([^{}]*)\}/.exec(css);
  if (!root) return css;
  const names = [...new Set(root[1].match(/--mirelto-player-[a-z0-9-]+(?=:)/g) ?? [])];
  const alias = new Map(names.map((name, i) => [name, '--' + (i < 26 ? String.fromCharCode(97 + i) : 'v' + i)]));
  const body = css.replace(/var\((--mirelto-player-[a-z0-9-]+)\)/g, (whole, name) => (alias.has(name) ? 'var(' + alias.get(name) + ')' : whole));
  // Custom property values are kept as written by the minifier; these spaces carry no meaning.
  const tidy = (text) =>
    text.replace(/(--[a-z0-9-]+):\s+([^;{}]*)/g, (_m, name, value) => name + ':' + value.replace(/,\s+/g, ',').replace(/#([0-9a-f])\1([0-9a-f])\2([0-9a-f])\3\b/gi, '#$1$2$3'));
  const declarations = names.map((name) => alias.get(name) + ':var(' + name + ')').join(';');
  return tidy(body) + ':root{' + declarations + '}';
}

const CLASS_PREFIX = 'mirelto-player-';

/**
 * Inside the script, every string that holds the class prefix reads it from one shared constant instead of
 * spelling it out; the strings the page sees are the same.
 */
export function sharePrefix(source, fileName = 'source.ts') {
  const file = ts.createSourceFile(fileName, source, ts.ScriptTarget.Latest, true, ts.ScriptKind.TS);
  const edits = [];
  const visit = (node) => {
    if (ts.isStringLiteral(node) && node.text.includes(CLASS_PREFIX)) {
      const parent = node.parent;
      const fixed =
        ts.isImportDeclaration(parent) || ts.isExportDeclaration(parent) || ts.isLiteralTypeNode(parent) ||
        ((ts.isPropertyAssignment(parent) || ts.isPropertyDeclaration(parent) || ts.isMethodDeclaration(parent)) && parent.name === node);
      if (!fixed) {
        const pieces = node.text.split(CLASS_PREFIX).map((piece) =>
          piece.replace(/\\/g, '\\\\').replace(/`/g, '\\`').replace(/\$\{/g, '\\${').replace(/\r/g, '\\r'));
        edits.push({ start: node.getStart(file), end: node.end, text: '`' + pieces.join('${__mp}') + '`' });
      }
    }
    ts.forEachChild(node, visit);
  };
  visit(file);
  if (!edits.length) return source;
  let out = source;
  for (const edit of edits.sort((a, b) => b.start - a.start)) out = out.slice(0, edit.start) + edit.text + out.slice(edit.end);
  return 'import { PREFIX as __mp } from "player-prefix";\n' + out;
}

function sharedPrefixPlugin() {
  return {
    name: 'shared-prefix',
    setup(b) {
      b.onResolve({ filter: /^player-prefix$/ }, () => ({ path: 'player-prefix', namespace: 'player-prefix' }));
      b.onLoad({ filter: /.*/, namespace: 'player-prefix' }, () => ({ contents: 'export const PREFIX = ' + JSON.stringify(CLASS_PREFIX) + ';', loader: 'js' }));
      b.onLoad({ filter: /[\\/]player[\\/][^\\/]+\.ts$/ }, (args) => {
        if (/texts-data\.ts$/.test(args.path)) return undefined;
        return { contents: sharePrefix(readFileSync(args.path, 'utf8'), args.path), loader: 'ts' };
      });
    },
  };
}

/** The top-level rules of a minified style sheet, in order. */
export function splitRules(css) {
  const rules = [];
  let depth = 0;
  let start = 0;
  let quote = '';
  for (let i = 0; i < css.length; i++) {
    const c = css[i];
    if (quote) {
      if (c === '\\') i++;
      else if (c === quote) quote = '';
    } else if (c === '"' || c === "'") quote = c;
    else if (c === '{') depth++;
    else if (c === '}' && --depth === 0) {
      rules.push(css.slice(start, i + 1));
      start = i + 1;
    }
  }
  if (depth !== 0 || css.slice(start).trim()) throw new Error('the player style does not split into whole rules');
  return rules;
}

const PREFIX_MARK = '$';

/**
 * The theme (the root's variables and the dark scheme) stays in the page's style element, where an embedding page
 * finds and rewrites it; the class rules travel in the script, one per line, the class prefix written as one mark.
 */
export function packStyle(css) {
  if (css.includes(PREFIX_MARK)) throw new Error('the player style uses the character that stands for the class prefix');
  const theme = [];
  const rules = [];
  for (const rule of splitRules(css)) {
    if (rule.startsWith(':root') || rule.includes('prefers-color-scheme')) theme.push(rule);
    else if (rule.includes('\n')) throw new Error('a style rule holds a line break');
    else rules.push(rule.split(CLASS_PREFIX).join(PREFIX_MARK));
  }
  return { theme: theme.join(''), rules: rules.join('\n') };
}

// One-byte codes: characters that stay as they are inside a JavaScript string in an HTML script element
// (no quote, backslash, dollar, angle bracket or line break). A code only serves when the text does not use it.
const ONE_BYTE_CODES = '!#%&()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]_abcdefghijklmnopqrstuvwxyz{}';

/**
 * Dictionary packing: again and again, the substring (3 to `longest` characters) whose replacement by one unused
 * character saves the most bytes is replaced; the entries list each code followed by what it stands for. The
 * one-byte characters the text leaves unused serve first, then two-byte ones.
 */
export function packText(data, longest = 16) {
  const bytes = (s) => Buffer.byteLength(s, 'utf8');
  const separators = ['~', '|', '^', '`', '\u00a7'];
  const separator = separators.find((c) => !data.includes(c));
  if (!separator) throw new Error('no separator is free for packing');
  const taken = new Set(data + separator);
  const oneByte = [...ONE_BYTE_CODES].filter((c) => !taken.has(c));
  let next = 0x100;
  const nextCode = () => {
    if (oneByte.length) return oneByte[0];
    while (taken.has(String.fromCharCode(next)) || (next >= 0xd800 && next < 0xe000)) next++;
    return next > 0x7ff ? null : String.fromCharCode(next);
  };
  let text = data;
  const entries = [];
  for (;;) {
    const code = nextCode();
    if (code === null) break;
    const codeSize = bytes(code);
    const counts = new Map();
    for (let len = 3; len <= longest; len++) {
      for (let k = 0; k + len <= text.length; k++) {
        const sub = text.slice(k, k + len);
        counts.set(sub, (counts.get(sub) ?? 0) + 1);
      }
    }
    let best = '';
    let gain = 0;
    for (const [sub, n] of counts) {
      if (n < 2 || sub.includes(separator)) continue;
      const size = bytes(sub);
      const saved = n * (size - codeSize) - (size + codeSize + 1);
      if (saved > gain) [best, gain] = [sub, saved];
    }
    if (gain < 4) break;
    const pieces = text.split(best);
    if (pieces.length < 3) break;
    if (codeSize === 1) oneByte.shift();
    else next++;
    text = pieces.join(code);
    entries.push(code + best);
  }
  return { text, entries: entries.join(separator), separator };
}

/** The expansion the page does (player/pack.ts), to check a packing before it is used. */
function expand({ text, entries, separator }) {
  const list = entries ? entries.split(separator) : [];
  for (let k = list.length - 1; k >= 0; k--) text = text.split(list[k][0]).join(list[k].slice(1));
  return text;
}

const packCache = new Map();
const PACK_VERSION = 2;

/** packText, remembered for the same input in this process and in the generated folder. */
function packTextCached(data) {
  // The packer's own version is part of the key: a better packing replaces what an older one left.
  const hash = createHash('sha256').update(PACK_VERSION + '\n' + data).digest('hex');
  if (packCache.has(hash)) return packCache.get(hash);
  const file = join(out, 'pack-' + hash.slice(0, 16) + '.json');
  let packed;
  try {
    packed = JSON.parse(readFileSync(file, 'utf8'));
    if (expand(packed) !== data) throw new Error('stale');
  } catch {
    packed = packText(data);
    if (expand(packed) !== data) throw new Error('dictionary packing does not give the text back');
    try {
      mkdirSync(out, { recursive: true });
      writeFileSync(file, JSON.stringify(packed));
    } catch {
      // Only a cache.
    }
  }
  packCache.set(hash, packed);
  return packed;
}

function styleRulesPlugin(packed) {
  const contents =
    'export const STYLE_RULES = ' + JSON.stringify(packed.text) + ';\n' +
    'export const STYLE_DICTIONARY = ' + JSON.stringify(packed.entries) + ';\n' +
    'export const STYLE_SEPARATOR = ' + JSON.stringify(packed.separator) + ';\n';
  return {
    name: 'style-rules',
    setup(b) {
      b.onLoad({ filter: /[\\/]player[\\/]style-rules\.ts$/ }, () => ({ contents, loader: 'ts' }));
    },
  };
}

export async function buildTemplate() {
  // The boot block's tag and escaping have one owner, player/boot.ts.
  const { BOOT_OPEN, bootBlock, scriptSafeJson } = await importTs('boot.ts');
  const cssResult = await build({
    entryPoints: [join(here, 'style.css')],
    bundle: true,
    write: false,
    minify: true,
    charset: 'utf8',
    logLevel: 'warning',
  });
  const css = aliasThemeVariables(cssResult.outputFiles[0].text.trim());
  const { theme: style, rules } = packStyle(css);
  const packedRules = packTextCached(rules);
  const result = await build({
    entryPoints: [join(here, 'main.ts')],
    bundle: true,
    write: false,
    format: 'iife',
    target: 'es2022',
    charset: 'utf8',
    legalComments: 'none',
    minify: true,
    keepNames: false,
    logLevel: 'warning',
    plugins: [await packedTextsPlugin(), styleRulesPlugin(packedRules), sharedPrefixPlugin()],
  });
  const script = result.outputFiles[0].text.trim();
  if (/<\/script/i.test(script)) throw new Error('the player script holds a closing script tag');
  if (/<\/style/i.test(css)) throw new Error('the player style holds a closing style tag');
  const course = JSON.parse(readFileSync(join(here, 'placeholder-course.json'), 'utf8'));
  const lines = [
    '<!doctype html>',
    '<html lang="en">',
    '<head>',
    HEAD_COMMENT,
    '<meta charset="utf-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1">',
    '<meta name="color-scheme" content="light dark">',
    '<title>Mirelto player</title>',
    '<style id="mirelto-player-style">' + style + '</style>',
    '</head>',
    '<body class="mirelto-player-widget">',
    '<div id="mirelto-player" class="mirelto-player"></div>',
    bootBlock({ course }),
    '<script>' + script + '</script>',
    '</body>',
    '</html>',
    '',
  ];
  const html = lines.join('\n').replace(/\r?\n/g, '\r\n');
  const charsetEnd = Buffer.from(html).indexOf('<meta charset="utf-8">') + '<meta charset="utf-8">'.length;
  if (charsetEnd > 1024) throw new Error('the charset declaration must stay within the first 1024 bytes');
  const beforeCourse = html.indexOf(BOOT_OPEN) + BOOT_OPEN.length;
  const courseLength = scriptSafeJson({ course }).length;
  return { html, css, rules, packedRules, size: Buffer.byteLength(html, 'utf8'), withoutCourse: Buffer.byteLength(html, 'utf8') - Buffer.byteLength(html.slice(beforeCourse, beforeCourse + courseLength), 'utf8') };
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const { html, size, withoutCourse } = await buildTemplate();
  mkdirSync(out, { recursive: true });
  writeFileSync(join(out, 'template.html'), html);
  writeFileSync(
    join(out, 'template.ts'),
    '// Generated by player/build.mjs: the player template as text.\nexport const PLAYER_TEMPLATE: string = ' + JSON.stringify(html) + ';\nexport default PLAYER_TEMPLATE;\n',
  );
  console.log(`player template: ${(withoutCourse / 1024).toFixed(1)} KB before the course (${(size / 1024).toFixed(1)} KB with the placeholder course)`);
}
