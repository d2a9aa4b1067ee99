// The preferences dialog: a working copy of the record, written only on Save, and
// the OpenRouter key stored or deleted through the host's key store (never read back).
import { useEffect, useMemo, useState, type ReactElement } from 'react';
import { judgeModelProblem, listModels } from '../../preview/ai';
import { getHost } from '../host/host';
import { hostErrorMessage } from '../session/hostErrors';
import { openModal } from '../session/uiStore';
import { Modal } from '../shell/Modal';
import { usePrefs, useT } from '../shell/hooks';
import { t as lookup, preloadCatalogues } from '../prefs/i18n';
import { readMcpSetting } from '../../agent/transport';
import { SkillsList } from '../../agent/SkillsList';
import { currentPrefs, defaultPrefs, refreshKey, savePrefs, type Prefs } from '../prefs/prefsStore';

/** The working copy reset by "Restore defaults": every setting but language, theme, recent files and agent. */
export function restoredDefaults(working: Prefs): Prefs {
  return { ...defaultPrefs(), uiLang: working.uiLang, theme: working.theme, recent: working.recent, agent: working.agent };
}

/** A number field's text as a setting: empty gives the fallback; the value is clamped to the field's range. */
export function numberSetting(text: string, fallback: number, min: number, max: number, round = false): number {
  if (text.trim() === '') return fallback;
  let n = Number(text);
  if (!Number.isFinite(n)) return fallback;
  if (round) n = Math.round(n);
  return Math.min(max, Math.max(min, n));
}

export interface NumberTexts {
  temperature: string;
  maxTokens: string;
  minConfidence: string;
}

/** What Save writes: the working copy, with the stored side-panel widths and the stored agent settings
 *  except its instructions and tool servers. */
export function savedRecord(working: Prefs, numbers: NumberTexts, stored: Prefs): Prefs {
  return {
    ...working,
    ai: {
      ...working.ai,
      temperature: numberSetting(numbers.temperature, 0.7, 0, 2),
      maxTokens: numberSetting(numbers.maxTokens, 1200, 64, Number.MAX_SAFE_INTEGER, true),
    },
    judge: { ...working.judge, minConfidence: numberSetting(numbers.minConfidence, 0, 0, 1) },
    sidebar: stored.sidebar,
    agent: { ...stored.agent, instructions: working.agent.instructions, mcp: working.agent.mcp },
  };
}

const MCP_PLACEHOLDER = JSON.stringify(
  {
    mcpServers: {
      files: { command: 'npx', args: ['-y', '@modelcontextprotocol/server-filesystem', '/home/me/courses'] },
      docs: { type: 'http', url: 'https://example.org/mcp' },
    },
  },
  null,
  2,
);

/** A labelled setting: `hint` is the setting's name in the configuration, `note` a sentence about it. */
function Field({ label, hint, note, children }: { label: string; hint?: string; note?: string; children: ReactElement }): ReactElement {
  return (
    <label className="pf-field">
      <span className="pf-label">
        {label} {hint && <span className="muted mono">{hint}</span>}
      </span>
      {note && <span className="muted pf-note">{note}</span>}
      {children}
    </label>
  );
}

function KeyControls(): ReactElement {
  const t = useT();
  const hasKey = usePrefs((s) => s.hasKey);
  const [input, setInput] = useState('');
  const [message, setMessage] = useState<{ text: string; bad: boolean } | null>(null);
  const [busy, setBusy] = useState(false);
  const store = async () => {
    setBusy(true);
    try {
      await getHost().keySet(input.trim());
      setInput('');
      setMessage({ text: t('prefs.keySaved'), bad: false });
    } catch (error) {
      setMessage({ text: hostErrorMessage(error), bad: true });
    } finally {
      await refreshKey();
      setBusy(false);
    }
  };
  const remove = async () => {
    setBusy(true);
    try {
      await getHost().keyDelete();
      setMessage({ text: t('prefs.keyDeleted'), bad: false });
    } catch (error) {
      setMessage({ text: hostErrorMessage(error), bad: true });
    } finally {
      await refreshKey();
      setBusy(false);
    }
  };
  return (
    <section className="pf-section" data-prefs-key="">
      <h3>{t('prefs.key')}</h3>
      <div className="muted">{t('prefs.keyHint')}</div>
      <div className="pf-row">
        <span className={`pill ${hasKey ? 'pf-ok' : 'pf-warn'}`} data-key-status={hasKey ? 'set' : 'missing'}>
          {hasKey ? t('prefs.keySet') : t('prefs.keyMissing')}
        </span>
        <input
          type="password"
          // Without a key, the dialog opens ready to take one.
          autoFocus={!hasKey}
          className="pf-input pf-grow"
          autoComplete="off"
          spellCheck={false}
          placeholder="sk-or-v1-…"
          aria-label={t('prefs.key')}
          value={input}
          onChange={(e) => setInput(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && input.trim() !== '' && !busy) {
              e.preventDefault();
              void store();
            }
          }}
        />
        <button type="button" className="btn" disabled={input.trim() === '' || busy} onClick={() => void store()}>
          {t('prefs.keySave')}
        </button>
        {hasKey && (
          <button type="button" className="btn danger" disabled={busy} onClick={() => void remove()}>
            {t('prefs.keyDelete')}
          </button>
        )}
      </div>
      {message && (
        <div className={message.bad ? 'pf-message pv-error-text' : 'pf-message muted'} role="status">
          {message.text}
        </div>
      )}
    </section>
  );
}

export function PrefsDialog(): ReactElement {
  const t = useT();
  const [working, setWorking] = useState<Prefs>(() => currentPrefs());
  const [numbers, setNumbers] = useState<NumberTexts>(() => {
    const p = currentPrefs();
    return { temperature: String(p.ai.temperature), maxTokens: String(p.ai.maxTokens), minConfidence: String(p.judge.minConfidence) };
  });
  // The number settings are edited as text and read when saved, so a half-typed value is kept as typed.
  const numberField = (key: keyof NumberTexts, label: string, hint: string, range: { min: number; max?: number; step: number }) => (
    <Field label={label} hint={hint}>
      <input className="pf-input" type="number" {...range} value={numbers[key]} onChange={(e) => setNumbers((n) => ({ ...n, [key]: e.target.value }))} />
    </Field>
  );
  const [models, setModels] = useState<string[]>([]);
  // A language chosen here shows as soon as Save is pressed.
  useEffect(() => {
    void preloadCatalogues();
  }, []);
  useEffect(() => {
    let live = true;
    void listModels().then((ids) => live && setModels(ids));
    return () => {
      live = false;
    };
  }, []);
  const mcp = useMemo(() => readMcpSetting(working.agent.mcp), [working.agent.mcp]);
  const judgeProblem = judgeModelProblem(working.judge.model);
  const close = () => openModal(null);
  const save = async () => {
    const stored = currentPrefs();
    const ok = await savePrefs(savedRecord(working, numbers, stored));
    if (ok) close();
  };
  const setAi = (change: Partial<Prefs['ai']>) => setWorking((w) => ({ ...w, ai: { ...w.ai, ...change } }));
  const setJudge = (change: Partial<Prefs['judge']>) => setWorking((w) => ({ ...w, judge: { ...w.judge, ...change } }));
  const setAgent = (change: Partial<Prefs['agent']>) => setWorking((w) => ({ ...w, agent: { ...w.agent, ...change } }));
  return (
    <Modal
      title={t('prefs.title')}
      size="wide"
      onClose={close}
      className="pf-dialog"
      actions={
        <>
          <button
            type="button"
            className="btn"
            onClick={() => {
              const d = restoredDefaults(working);
              setWorking(d);
              setNumbers({ temperature: String(d.ai.temperature), maxTokens: String(d.ai.maxTokens), minConfidence: String(d.judge.minConfidence) });
            }}
          >
            {t('prefs.defaults')}
          </button>
          <span className="wb-spacer" />
          <button type="button" className="btn" onClick={close}>
            {t('common.cancel')}
          </button>
          <button type="button" className="btn primary" disabled={mcp.problem !== null} onClick={() => void save()}>
            {t('common.save')}
          </button>
        </>
      }
    >
      <datalist id="pf-models">
        {models.map((m) => (
          <option key={m} value={m} />
        ))}
      </datalist>
      <KeyControls />
      <section className="pf-section">
        <h3>{t('prefs.generation')}</h3>
        <div className="pf-cols">
          <Field label={t('prefs.model')} hint="ai.model">
            <input className="pf-input" list="pf-models" spellCheck={false} value={working.ai.model} onChange={(e) => setAi({ model: e.target.value })} />
          </Field>
          {numberField('temperature', t('prefs.temperature'), 'ai.temperature', { min: 0, max: 2, step: 0.1 })}
          {numberField('maxTokens', t('prefs.maxTokens'), 'ai.max_tokens', { min: 64, step: 1 })}
        </div>
      </section>
      <section className="pf-section">
        <h3>{t('prefs.judge')}</h3>
        <div className="muted">{t('prefs.judgeHint')}</div>
        <div className="pf-cols">
          <div className="pf-field">
            <Field label={t('prefs.judgeModel')} hint="judge.model">
              <input className="pf-input" list="pf-models" spellCheck={false} value={working.judge.model} onChange={(e) => setJudge({ model: e.target.value })} />
            </Field>
            {judgeProblem && (
              <div className="pv-error-text" data-judge-problem="">
                {judgeProblem}
              </div>
            )}
          </div>
          {numberField('minConfidence', t('prefs.minConfidence'), 'judge.min_confidence', { min: 0, max: 1, step: 0.05 })}
          <Field label={t('prefs.strictModel')} hint="judge.strict_model">
            <span className="pf-check">
              <input type="checkbox" checked={working.judge.strictModel} onChange={(e) => setJudge({ strictModel: e.target.checked })} />{' '}
              {t('prefs.strictHint')}
            </span>
          </Field>
        </div>
        <Field label={t('prefs.judgeUrl')} hint="judge.url">
          <input className="pf-input" spellCheck={false} value={working.judge.url} onChange={(e) => setJudge({ url: e.target.value })} />
        </Field>
      </section>
      <section className="pf-section">
        <h3>{t('prefs.agent')}</h3>
        <div className="muted">{t('prefs.agentHint')}</div>
        <Field label={t('prefs.agentInstructions')}>
          <textarea
            className="pf-input"
            rows={6}
            placeholder={t('prefs.agentPlaceholder')}
            value={working.agent.instructions}
            onChange={(e) => setAgent({ instructions: e.target.value })}
          />
        </Field>
        <Field label={t('prefs.agentMcp')} note={t('prefs.agentMcpHint')}>
          <textarea
            className="pf-input mono"
            rows={4}
            spellCheck={false}
            placeholder={MCP_PLACEHOLDER}
            value={working.agent.mcp}
            onChange={(e) => setAgent({ mcp: e.target.value })}
          />
        </Field>
        {mcp.problem && (
          <div className="pv-error-text" data-mcp-problem="">
            {lookup(mcp.problem.key, mcp.problem.params)}
          </div>
        )}
        <div className="pf-field">
          <span className="pf-label">
            {t('prefs.agentSkills')} <span className="muted">{t('prefs.agentSkillsHint')}</span>
          </span>
          <SkillsList />
        </div>
      </section>
      <section className="pf-section">
        <h3>{t('prefs.app')}</h3>
        <div className="pf-cols">
          <Field label={t('prefs.uiLang')}>
            <select className="wb-select" value={working.uiLang} onChange={(e) => setWorking((w) => ({ ...w, uiLang: e.target.value as Prefs['uiLang'] }))}>
              <option value="pt">{t('ui.pt')}</option>
              <option value="en">{t('ui.en')}</option>
              <option value="es">{t('ui.es')}</option>
            </select>
          </Field>
          <Field label={t('prefs.theme')}>
            <select className="wb-select" value={working.theme} onChange={(e) => setWorking((w) => ({ ...w, theme: e.target.value as Prefs['theme'] }))}>
              <option value="system">{t('prefs.themeSystem')}</option>
              <option value="light">{t('prefs.themeLight')}</option>
              <option value="dark">{t('prefs.themeDark')}</option>
            </select>
          </Field>
        </div>
      </section>
    </Modal>
  );
}

