// The preview's side panel: the AI call log, the progress record, the path taken
// with rewind, and forced judgements.
import { useMemo, useState, type ReactElement } from 'react';
import { useStore } from 'zustand';
import { asArray, courseNodes, findNode, isJudgementType, isObject, member, nodeId, nodeType, pickText } from '../course/model';
import { keyCatalogue, rangeText } from '../course/progress';
import { docOps } from '../workbench/session/documentStore';
import { useDoc, useT } from '../workbench/shell/hooks';
import { formatCost } from './ai';
import { currentState, previewOps, previewStore, type CallEntry, type ForcedNode, type ForcedValue } from './previewStore';

type SideTab = 'calls' | 'state' | 'path' | 'judges';

function indented(text: string): string {
  try {
    return JSON.stringify(JSON.parse(text), null, 2);
  } catch {
    return text;
  }
}

function CallDetail({ call, onClose }: { call: CallEntry; onClose: () => void }): ReactElement {
  const t = useT();
  return (
    <div className="pv-detail" data-call-detail={call.id}>
      <div className="pv-detail-head">
        <span className="mono">{[call.node, call.endpoint, call.at].join(' · ')}</span>
        <button type="button" className="wb-btn" aria-label="×" onClick={onClose}>
          ×
        </button>
      </div>
      {call.note !== '' && <div className={call.ok ? 'muted' : 'pv-error-text'}>{call.note}</div>}
      <h4>{t('preview.sent')}</h4>
      <pre className="pv-pre mono" tabIndex={0} aria-label={t('preview.sent')}>{JSON.stringify(call.request, null, 2) ?? 'null'}</pre>
      <h4>{t('preview.raw')}</h4>
      <pre className="pv-pre mono" tabIndex={0} aria-label={t('preview.raw')}>{indented(call.response)}</pre>
    </div>
  );
}

function Calls(): ReactElement {
  const t = useT();
  const calls = useStore(previewStore, (s) => s.calls);
  const notJudged = useStore(previewStore, (s) => s.notJudged);
  const [open, setOpen] = useState<number | null>(null);
  const total = calls.reduce<number | null>((sum, c) => (typeof c.cost === 'number' ? (sum ?? 0) + c.cost : sum), null);
  const detail = calls.find((c) => c.id === open);
  return (
    <div className="pv-calls">
      <div className="pv-line">
        {t('preview.callCount', { n: calls.length })} · {formatCost(total)}{' '}
        <button type="button" className="link" onClick={() => previewOps.clearLog()}>
          {t('preview.clear')}
        </button>
      </div>
      {notJudged.map((n, i) => (
        <div key={i} className="pv-warning" data-not-judged={n.node}>
          <span className="mono">{n.node}</span> {t('preview.notJudged')}: {n.reason}
        </div>
      ))}
      <table className="pv-table">
        <thead>
          <tr>
            <th>{t('preview.node')}</th>
            <th>{t('preview.endpoint')}</th>
            <th>{t('preview.model')}</th>
            <th>tokens</th>
            <th>$</th>
            <th>ms</th>
          </tr>
        </thead>
        <tbody>
          {calls.map((c) => (
            <tr key={c.id} className={c.ok ? '' : 'pv-failed'} title={c.note} data-call={c.id} onClick={() => setOpen(c.id)}>
              <td className="mono">
                {c.node} <span className="muted">{c.kind}</span>
              </td>
              <td>{c.endpoint}</td>
              <td className="mono">{c.answered !== '' ? c.answered : c.model}</td>
              <td>{c.tokensIn === null && c.tokensOut === null ? '—' : `${c.tokensIn ?? '—'}/${c.tokensOut ?? '—'}`}</td>
              <td>{formatCost(c.cost)}</td>
              <td>{c.ms}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {detail && <CallDetail call={detail} onClose={() => setOpen(null)} />}
    </div>
  );
}

function cut(value: unknown): string {
  if (typeof value === 'string') return value.length > 160 ? value.slice(0, 160) + '…' : value;
  return JSON.stringify(value) ?? '';
}

function StateTab({ played }: { played: unknown }): ReactElement {
  const t = useT();
  const state = useStore(previewStore, (s) => currentState(s));
  const catalogue = useMemo(() => new Map(keyCatalogue(played, '').map((e) => [e.key, e])), [played]);
  if (!state) return <div className="muted">{t('preview.notStarted')}</div>;
  const vars = isObject(state.vars) ? state.vars : {};
  return (
    <div className="pv-state">
      <div className="pv-line">
        {t('preview.current')}: <span className="mono">{typeof state.currentId === 'string' ? state.currentId : t('preview.finished')}</span> ·{' '}
        {t('preview.lang')}: <span className="mono">{String(state.lang ?? '')}</span>
      </div>
      <table className="pv-table">
        <thead>
          <tr>
            <th>{t('preview.key')}</th>
            <th>{t('preview.value')}</th>
            <th>{t('preview.scale')}</th>
          </tr>
        </thead>
        <tbody>
          {Object.entries(vars).map(([key, value]) => {
            const entry = catalogue.get(key);
            const scale = entry ? rangeText(entry) : key.includes('~spread') ? t('preview.spread') : '';
            return (
              <tr key={key} data-var={key}>
                <td className="mono">{key}</td>
                <td className="mono">{cut(value)}</td>
                <td className="muted">{scale}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

function PathTab({ course }: { course: unknown }): ReactElement {
  const t = useT();
  const state = useStore(previewStore, (s) => currentState(s));
  const steps = useStore(previewStore, (s) => s.steps);
  const canvasLang = useDoc((s) => s.canvasLang);
  if (!state) return <div className="muted">{t('preview.notStarted')}</div>;
  const title = (id: string): string => pickText(member(findNode(course, id), 'title'), canvasLang);
  const visited: string[] = [];
  for (const id of [...asArray(state.history), state.currentId]) {
    if (typeof id === 'string' && !visited.includes(id)) visited.push(id);
  }
  return (
    <div className="pv-path">
      <div className="muted">{t('preview.pathHint')}</div>
      <ol className="pv-steps">
        {steps.map((s, i) => (
          <li key={i} data-step-record={i}>
            <button type="button" className="link mono" onClick={() => docOps.reveal({ node: s.from })}>
              {s.from}
            </button>{' '}
            → <span className="mono">{s.to ?? '■'}</span> <span className="muted">{s.to ? title(s.to) : t('preview.finished')}</span>
            <div className="muted">
              # {s.edge >= 0 ? s.edge : '—'} {s.reason}
            </div>
          </li>
        ))}
      </ol>
      <div className="pv-line">{t('preview.backTo')}</div>
      <div className="pv-chips">
        {visited.map((id) => (
          <button key={id} type="button" className="pv-chip mono" data-back-to={id} onClick={() => previewOps.goBack(id)}>
            ↩ {id}
          </button>
        ))}
      </div>
    </div>
  );
}

/** The forced values a node gets when its box is checked. */
export function defaultForced(node: unknown): ForcedNode {
  const type = nodeType(node);
  const out: ForcedNode = {};
  for (const item of asArray(member(member(node, 'content'), 'items'))) {
    const key = member(item, 'key');
    if (typeof key !== 'string') continue;
    const criteria = member(item, 'criteria');
    if (type === 'choice') out[key] = { value: isObject(criteria) ? (Object.keys(criteria)[0] ?? '') : '', confidence: 1 };
    else if (type === 'score') out[key] = { value: Math.max(0, (Array.isArray(criteria) ? criteria.length : 0) - 1), confidence: 1 };
    else out[key] = { value: 0.9 };
  }
  return out;
}

function ForceBox({ node, forced, canvasLang }: { node: Record<string, unknown>; forced: ForcedNode | undefined; canvasLang: string }): ReactElement {
  const t = useT();
  const id = nodeId(node)!;
  const type = nodeType(node)!;
  const set = (key: string, change: Partial<ForcedValue>) => {
    if (!forced) return;
    previewOps.setForced(id, { ...forced, [key]: { ...forced[key], ...change } as ForcedValue });
  };
  return (
    <div className="pv-force" data-force={id}>
      <label>
        <input type="checkbox" checked={!!forced} onChange={(e) => previewOps.setForced(id, e.target.checked ? defaultForced(node) : null)} />{' '}
        <span className="mono">{id}</span> {pickText(node.title, canvasLang)} <span className="muted">({t('type.' + type)})</span>
      </label>
      {forced &&
        asArray(member(node.content, 'items')).map((item) => {
          const key = member(item, 'key');
          if (typeof key !== 'string') return null;
          const f = forced[key] ?? { value: '' };
          const criteria = member(item, 'criteria');
          const count = Array.isArray(criteria) ? criteria.length : 2;
          return (
            <div key={key} className="pv-force-row" data-force-key={key}>
              <span className="mono">{key}</span>
              {type === 'choice' ? (
                <select className="wb-select" value={String(f.value)} onChange={(e) => set(key, { value: e.target.value })}>
                  {(isObject(criteria) ? Object.keys(criteria) : []).map((name) => (
                    <option key={name} value={name}>
                      {name}
                    </option>
                  ))}
                </select>
              ) : (
                <input
                  type="number"
                  step={0.01}
                  min={0}
                  max={type === 'score' ? Math.max(1, count - 1) : 1}
                  value={String(f.value)}
                  onChange={(e) => set(key, { value: e.target.value === '' ? 0 : Number(e.target.value) })}
                />
              )}
              {type !== 'noul' && (
                <label>
                  {t('preview.confidence')}{' '}
                  <input
                    type="number"
                    step={0.01}
                    min={0}
                    max={1}
                    value={String(f.confidence ?? 1)}
                    onChange={(e) => set(key, { confidence: e.target.value === '' ? 1 : Number(e.target.value) })}
                  />
                </label>
              )}
            </div>
          );
        })}
    </div>
  );
}

function ForceTab({ course }: { course: unknown }): ReactElement {
  const t = useT();
  const forced = useStore(previewStore, (s) => s.forced);
  const canvasLang = useDoc((s) => s.canvasLang);
  const judges = courseNodes(course).filter((n): n is Record<string, unknown> => isObject(n) && isJudgementType(nodeType(n)) && nodeId(n) !== undefined);
  if (judges.length === 0) return <div className="muted">{t('preview.noJudges')}</div>;
  return (
    <div className="pv-judges">
      <div className="muted">{t('preview.forceHint')}</div>
      {judges.map((n) => (
        <ForceBox key={nodeId(n)} node={n} forced={forced[nodeId(n)!]} canvasLang={canvasLang} />
      ))}
    </div>
  );
}

export function PreviewSide({ played, course }: { played: unknown; course: unknown }): ReactElement {
  const t = useT();
  const [tab, setTab] = useState<SideTab>('calls');
  const tabs: [SideTab, string][] = [
    ['calls', t('preview.calls')],
    ['state', t('preview.state')],
    ['path', t('preview.path')],
    ['judges', t('preview.judges')],
  ];
  return (
    <div className="pv-side">
      <div className="wb-seg pv-tabs" role="tablist">
        {tabs.map(([name, label]) => (
          <button key={name} type="button" role="tab" aria-selected={tab === name} onClick={() => setTab(name)}>
            {label}
          </button>
        ))}
      </div>
      <div className="pv-side-body">
        {tab === 'calls' && <Calls />}
        {tab === 'state' && <StateTab played={played} />}
        {tab === 'path' && <PathTab course={course} />}
        {tab === 'judges' && <ForceTab course={course} />}
      </div>
    </div>
  );
}
