// Rendered previews: markdown through marked and DOMPurify; author HTML only in a
// frame that may run scripts and has no other rights (no same origin, no forms).
import { marked } from 'marked';
import DOMPurify from 'dompurify';
import { useEffect, useState, type ReactElement } from 'react';
import { getHost } from '../host/host';

/** Markdown as sanitised HTML: scripts and event attributes removed. */
export function markdownHtml(text: string): string {
  const html = marked.parse(text, { async: false, gfm: true }) as string;
  return DOMPurify.sanitize(html);
}

export function MarkdownPreview({ text, className }: { text: string; className?: string }): ReactElement {
  return <div className={`insp-md${className ? ' ' + className : ''}`} dangerouslySetInnerHTML={{ __html: markdownHtml(text) }} />;
}

/** Author HTML in a scripts-only sandboxed frame, loaded from a frame document of its own. */
export function HtmlPreview({ html }: { html: string }): ReactElement {
  const [src, setSrc] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void getHost()
      .frameDocument(html)
      .then((url) => live && setSrc(url))
      .catch(() => live && setSrc(null));
    return () => {
      live = false;
    };
  }, [html]);
  return <iframe className="insp-html-preview" title="HTML" sandbox="allow-scripts" src={src ?? 'about:blank'} />;
}
