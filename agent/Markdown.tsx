// Model text as sanitised markdown; links open in the system browser (web and mail only).
import { useMemo, type MouseEvent, type ReactElement } from 'react';
import { marked } from 'marked';
import DOMPurify from 'dompurify';
import { getHost } from '../workbench/host/host';

export function renderMarkdown(source: string): string {
  const html = marked.parse(source, { async: false, gfm: true, breaks: false }) as string;
  return DOMPurify.sanitize(html);
}

export function openLink(href: string | null): void {
  if (!href || !/^(https?:|mailto:)/i.test(href)) return;
  getHost()
    .openUrl(href)
    .catch(() => {});
}

export function Markdown({ text, className }: { text: string; className?: string }): ReactElement {
  const html = useMemo(() => renderMarkdown(text), [text]);
  const onClick = (e: MouseEvent<HTMLDivElement>) => {
    const a = (e.target as HTMLElement).closest('a');
    if (!a) return;
    e.preventDefault();
    openLink(a.getAttribute('href'));
  };
  return <div className={`ag-md ${className ?? ''}`} onClick={onClick} dangerouslySetInnerHTML={{ __html: html }} />;
}
