// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { installStyle, STYLE_ID } from './sheet';

function page(): Document {
  document.head.innerHTML = `<style id="${STYLE_ID}">:root{--mirelto-player-bg:#fff}@media (prefers-color-scheme:dark){:root{--mirelto-player-bg:#000}}</style>`;
  return document;
}

describe('installStyle', () => {
  it('adds the packed rules after the theme, with the class prefix written out, and keeps the theme rules themselves', () => {
    const doc = page();
    const sheet = (doc.getElementById(STYLE_ID) as HTMLStyleElement).sheet!;
    const theme = Array.from(sheet.cssRules);
    expect(installStyle(doc, '.$bar{color:red}\n.$step-head .$chip{margin:0}')).toBe(2);
    const rules = Array.from(sheet.cssRules);
    expect(rules.slice(0, 2)).toEqual(theme);
    expect(rules.slice(2).map((r) => (r as CSSStyleRule).selectorText)).toEqual(['.mirelto-player-bar', '.mirelto-player-step-head .mirelto-player-chip']);
  });

  it('skips a rule the browser cannot read and adds the others', () => {
    const doc = page();
    expect(installStyle(doc, '.$a{color:red}\n}{ not a rule\n.$b{color:blue}')).toBe(2);
    const sheet = (doc.getElementById(STYLE_ID) as HTMLStyleElement).sheet!;
    expect(Array.from(sheet.cssRules).slice(2).map((r) => (r as CSSStyleRule).selectorText)).toEqual(['.mirelto-player-a', '.mirelto-player-b']);
  });

  it('does nothing on a page without the player style, or with no rules', () => {
    document.head.innerHTML = '<style>.x{}</style>';
    expect(installStyle(document, '.$a{color:red}')).toBe(0);
    expect(installStyle(page(), '')).toBe(0);
  });
});
