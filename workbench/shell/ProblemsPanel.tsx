// The problems panel: filter, the list in diagnostics order with navigation,
// and the report lines copied to the clipboard.
import { useState, type ReactElement } from 'react';
import { docOps } from '../session/documentStore';
import { displayMessage, displayPlace, navigationTarget, reportLines, type Problem } from '../session/diagnostics';
import { useDoc, useT } from './hooks';

export type ProblemFilter = 'all' | 'error' | 'warning';

/** Where a click on a problem leads. */
export function goToProblem(problem: Problem): void {
  const target = navigationTarget(problem);
  if (!target) return;
  if ('node' in target) docOps.reveal({ node: target.node });
  else if ('edge' in target) docOps.reveal({ edge: target.edge });
  else docOps.select({ nodes: [], edge: null });
}

export async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    // Fallback for pages without clipboard permission.
    const area = document.createElement('textarea');
    area.value = text;
    area.style.position = 'fixed';
    area.style.opacity = '0';
    document.body.appendChild(area);
    area.select();
    const ok = document.execCommand('copy');
    area.remove();
    return ok;
  }
}

export function ProblemsPanel(): ReactElement | null {
  const t = useT();
  const diagnostics = useDoc((s) => s.diagnostics);
  const [filter, setFilter] = useState<ProblemFilter>('all');
  if (!diagnostics) return null;
  const shown = diagnostics.issues.filter((p) => filter === 'all' || p.level === filter);
  const options: [ProblemFilter, string][] = [
    ['all', t('problems.all')],
    ['error', `${t('problems.error')} (${diagnostics.errors})`],
    ['warning', `${t('problems.warning')} (${diagnostics.warnings})`],
  ];
  return (
    <section className="wb-problems" aria-label={t('problems.title')}>
      <div className="wb-problems-bar">
        <div className="wb-seg" role="radiogroup">
          {options.map(([id, label]) => (
            <button key={id} type="button" role="radio" aria-checked={filter === id} data-filter={id} onClick={() => setFilter(id)}>
              {label}
            </button>
          ))}
        </div>
        <span className="wb-spacer" />
        <button type="button" className="link" title={t('problems.copyHint')} onClick={() => void copyText(reportLines(diagnostics).join('\n'))}>
          {t('problems.copy')}
        </button>
      </div>
      <div className="wb-problems-list">
        {shown.length === 0 ? (
          <div className="wb-problems-empty">{diagnostics.issues.length === 0 ? t('problems.clean') : t('problems.noneHere')}</div>
        ) : (
          shown.map((p, i) => (
            <button key={i} type="button" className="wb-problem" data-level={p.level} onClick={() => goToProblem(p)}>
              <span className={`icon ${p.level}`}>{p.level === 'error' ? '✖' : '⚠'}</span>
              <span className="where">{displayPlace(p)}</span>
              <span className="msg">{displayMessage(p)}</span>
              {p.source === 'schema' && <span className="pill">schema</span>}
            </button>
          ))
        )}
      </div>
    </section>
  );
}
