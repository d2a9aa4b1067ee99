// "Test judgement": one judgement node tried on sample values, the exact request
// body, a send to the AI or a pasted answer, the keys and the edge that would follow.
import { useMemo, useState, type ReactElement } from 'react';
import { findNode, isJudgementType, isObject, nodeType, sourceLanguage } from '../course/model';
import { keyCatalogue, rangeText } from '../course/progress';
import { openModal } from '../workbench/session/uiStore';
import { Modal } from '../workbench/shell/Modal';
import { useDoc, usePrefs, useT, useUi } from '../workbench/shell/hooks';
import { judgeAndLog, type JudgementResult } from './ai';
import { currentState, previewStore } from './previewStore';
import { edgeTaken, evaluatePasted, exampleAnswer, keysRead, probeBody, sampleRecord, sampleText, type ProbeResult } from './probe';

function Result({ result, course, id, sample }: { result: ProbeResult; course: unknown; id: string; sample: Record<string, unknown> }): ReactElement {
  const t = useT();
  const record = result.judged ? { ...sample, ...result.vars } : sample;
  const edge = edgeTaken(course, id, record);
  return (
    <div className="pr-result" data-probe-result={result.judged ? 'judged' : 'not-judged'}>
      <h3>{t('probe.result')}</h3>
      {result.judged ? <div className="pr-ok">{t('probe.judged')}</div> : <div className="pr-bad">{t('probe.notJudged')}: {result.reason}</div>}
      <table className="pv-table">
        <tbody>
          {Object.entries(result.vars).map(([key, value]) => (
            <tr key={key} data-probe-key={key}>
              <td className="mono">{key}</td>
              <td className="mono">{JSON.stringify(value)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <h3>{t('probe.edge')}</h3>
      <div className="mono" data-probe-edge="">
        {edge ? `→ ${edge.to}  (${edge.condition ?? t('canvas.fallback')})` : t('probe.noEdge')}
      </div>
    </div>
  );
}

function Probe({ id, node, course }: { id: string; node: Record<string, unknown>; course: unknown }): ReactElement {
  const t = useT();
  const docId = useDoc((s) => s.docId);
  const judge = usePrefs((s) => s.judge);
  const hasKey = usePrefs((s) => s.hasKey);
  const keys = useMemo(() => keysRead(node), [node]);
  const catalogue = useMemo(() => keyCatalogue(course, sourceLanguage(course)), [course]);
  const entries = useMemo(() => new Map(catalogue.map((e) => [e.key, e])), [catalogue]);
  const [texts, setTexts] = useState<Record<string, string>>(() => {
    const vars = currentState(previewStore.getState())?.vars;
    const record = isObject(vars) ? vars : {};
    return Object.fromEntries(keys.map((k) => [k, sampleText(record, k)]));
  });
  const sample = useMemo(() => sampleRecord(texts, catalogue), [texts, catalogue]);
  const { body, problem } = probeBody(node, sample, judge.model);
  const [sent, setSent] = useState<JudgementResult | null>(null);
  const [pasted, setPasted] = useState<ProbeResult | null>(null);
  const [pasteText, setPasteText] = useState('');
  const [busy, setBusy] = useState(false);
  const send = async () => {
    setBusy(true);
    setPasted(null);
    try {
      setSent(await judgeAndLog(course, id, sample, docId));
    } finally {
      setBusy(false);
    }
  };
  const result: ProbeResult | null = sent ?? pasted;
  return (
    <div className="pr-cols">
      <div className="pr-col">
        <h3>{t('probe.sample')}</h3>
        {keys.length === 0 && <div className="muted">{t('probe.noKeys')}</div>}
        {keys.map((key) => {
          const entry = entries.get(key);
          return (
            <label key={key} className="pr-sample" data-sample={key}>
              <span>
                <span className="mono">{`{{STORAGE: ${key}}}`}</span> <span className="muted">{entry ? rangeText(entry) : t('probe.unknownKey')}</span>
              </span>
              <textarea
                rows={entry?.scale === 'text' ? 4 : 1}
                value={texts[key] ?? ''}
                onChange={(e) => {
                  const value = e.target.value;
                  setTexts((old) => ({ ...old, [key]: value }));
                }}
              />
            </label>
          );
        })}
        <h3>{t('probe.body')}</h3>
        {problem && <div className="pr-bad" data-probe-problem="">{problem}</div>}
        <pre className="pv-pre mono" data-probe-body="" tabIndex={0} aria-label={t('probe.body')}>
          {JSON.stringify(body, null, 2)}
        </pre>
      </div>
      <div className="pr-col">
        <div className="pf-row">
          <button type="button" className="btn primary" disabled={busy || !hasKey} onClick={() => void send()}>
            {busy ? t('common.working') : t('probe.send')}
          </button>
          {!hasKey && <span className="muted">{t('probe.needKey')}</span>}
        </div>
        <div className="muted mono" data-probe-settings="">
          {t('probe.settings', { model: judge.model, floor: judge.minConfidence, strict: judge.strictModel ? 'true' : 'false' })}
        </div>
        {sent?.http && (
          <>
            <h3>{t('probe.raw')}</h3>
            <pre className="pv-pre mono" tabIndex={0} aria-label={t('probe.raw')}>{sent.http.raw !== '' ? sent.http.raw : (sent.http.error ?? '')}</pre>
          </>
        )}
        <details className="pr-paste">
          <summary>{t('probe.paste')}</summary>
          <textarea
            className="pf-input mono"
            rows={8}
            spellCheck={false}
            placeholder={exampleAnswer(node, judge.model)}
            value={pasteText}
            onChange={(e) => setPasteText(e.target.value)}
          />
          <button
            type="button"
            className="btn"
            onClick={() => {
              setSent(null);
              setPasted(evaluatePasted(pasteText, node, judge));
            }}
          >
            {t('probe.tryPasted')}
          </button>
        </details>
        {result && <Result result={result} course={course} id={id} sample={sample} />}
      </div>
    </div>
  );
}

export function ProbeDialog(): ReactElement {
  const t = useT();
  const id = useUi((s) => s.probeNode);
  const course = useDoc((s) => s.course);
  const node = id ? findNode(course, id) : undefined;
  const usable = node && isJudgementType(nodeType(node));
  return (
    <Modal title={`${t('probe.title')} — ${id ?? ''}`} size="full" onClose={() => openModal(null)} className="pr-dialog">
      {usable && id ? <Probe key={id} id={id} node={node} course={course} /> : null}
    </Modal>
  );
}

