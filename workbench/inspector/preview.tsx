// Rendered previews: markdown through marked and DOMPurify (loaded on first use);
// author HTML only in a frame that may run scripts and has no other rights (no
// same origin, no forms).
import { Suspense, lazy, useEffect, useState, type ReactElement } from 'react';
import { getHost } from '../host/host';

const MarkdownView = lazy(() => import('./markdown').then((m) => ({ default: m.MarkdownView })));

export function MarkdownPreview({ text, className }: { text: string; className?: string }): ReactElement {
  const classes = `insp-md${className ? ' ' + className : ''}`;
  return (
    <Suspense fallback={<div className={classes} />}>
      <MarkdownView text={text} className={classes} />
    </Suspense>
  );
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
