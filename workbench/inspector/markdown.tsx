// Markdown rendered through marked and DOMPurify. Kept out of the start-up
// bundle: it loads the first time a preview shows (see preview.tsx).
import { marked } from 'marked';
import DOMPurify from 'dompurify';
import type { ReactElement } from 'react';

/** Markdown as sanitised HTML: scripts and event attributes removed. */
export function markdownHtml(text: string): string {
  const html = marked.parse(text, { async: false, gfm: true }) as string;
  return DOMPurify.sanitize(html);
}

export function MarkdownView({ text, className }: { text: string; className: string }): ReactElement {
  return <div className={className} dangerouslySetInnerHTML={{ __html: markdownHtml(text) }} />;
}
