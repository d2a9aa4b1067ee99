// The JSON editor's light and dark looks, drawn from the workbench's colours.
import { HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import type { Extension } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { tags } from '@lezer/highlight';

// The frame's colours are CSS variables that follow the theme already; only the
// syntax colours and the editor's own dark flag differ between the two.
const frame = {
  '&': { height: '100%', fontSize: '13px', backgroundColor: 'var(--panel)', color: 'var(--text)' },
  '.cm-scroller': { fontFamily: 'var(--mono)', lineHeight: '1.5' },
  '.cm-content': { caretColor: 'var(--text)' },
  '.cm-cursor, .cm-dropCursor': { borderLeftColor: 'var(--text)' },
  // Line numbers a shade darker (lighter in dark) than muted text, to read on the second panel colour.
  '.cm-gutters': { backgroundColor: 'var(--panel2)', color: 'color-mix(in srgb, var(--muted) 80%, var(--text))', borderRight: '1px solid var(--border)' },
  '.cm-activeLine': { backgroundColor: 'var(--bg)' },
  '.cm-activeLineGutter': { backgroundColor: 'var(--accent-soft)', color: 'var(--text)' },
  '&.cm-focused .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection': {
    backgroundColor: 'var(--accent-soft) !important',
  },
  '.cm-searchMatch': { backgroundColor: 'var(--warning-soft)', outline: '1px solid var(--warning)' },
  '.cm-searchMatch.cm-searchMatch-selected': { outline: '2px solid var(--warning)' },
  '.cm-matchingBracket': { backgroundColor: 'var(--ok-soft)', outline: '1px solid var(--ok)' },
  '.cm-panels': { backgroundColor: 'var(--panel2)', color: 'var(--text)' },
  '.cm-panels.cm-panels-top': { borderBottom: '1px solid var(--border)' },
  '.cm-panel.cm-search': { padding: '6px 8px', fontSize: '13px' },
  '.cm-panel.cm-search input, .cm-panel.cm-search button, .cm-panel.cm-search label': { fontSize: '13px' },
  '.cm-textfield': {
    backgroundColor: 'var(--panel)',
    color: 'var(--text)',
    border: '1px solid var(--border-strong)',
    borderRadius: '4px',
  },
  '.cm-button': {
    backgroundImage: 'none',
    backgroundColor: 'var(--panel)',
    color: 'var(--text)',
    border: '1px solid var(--border-strong)',
    borderRadius: '4px',
  },
  '.cm-tooltip': { backgroundColor: 'var(--panel)', color: 'var(--text)', border: '1px solid var(--border-strong)' },
  '.cm-diagnostic-error': { borderLeftColor: 'var(--error)' },
  '.cm-lintRange-error': {
    backgroundImage: 'none',
    textDecoration: 'underline wavy var(--error)',
    textUnderlineOffset: '3px',
    textDecorationSkipInk: 'none',
  },
  '.cm-foldPlaceholder': { backgroundColor: 'var(--panel2)', border: '1px solid var(--border)', color: 'var(--muted)' },
};

const light = HighlightStyle.define([
  { tag: tags.propertyName, color: '#3b3bb3' },
  { tag: tags.string, color: '#1c7a33' },
  { tag: tags.number, color: '#b35900' },
  { tag: [tags.bool, tags.null], color: '#a3228f' },
  { tag: [tags.brace, tags.squareBracket, tags.separator], color: '#677085' },
  { tag: tags.invalid, color: '#d63939' },
]);

const dark = HighlightStyle.define([
  { tag: tags.propertyName, color: '#a5a5ff' },
  { tag: tags.string, color: '#7ed491' },
  { tag: tags.number, color: '#f0a860' },
  { tag: [tags.bool, tags.null], color: '#e58ad6' },
  { tag: [tags.brace, tags.squareBracket, tags.separator], color: '#98a0b3' },
  { tag: tags.invalid, color: '#ff6b6b' },
]);

export function editorTheme(isDark: boolean): Extension {
  return [EditorView.theme(frame, { dark: isDark }), syntaxHighlighting(isDark ? dark : light)];
}

/** Whether the interface is dark: forced dark, or the system's choice with the system in dark mode. */
export function interfaceIsDark(theme: unknown): boolean {
  if (theme === 'dark') return true;
  if (theme === 'light') return false;
  return typeof matchMedia === 'function' && matchMedia('(prefers-color-scheme: dark)').matches;
}
