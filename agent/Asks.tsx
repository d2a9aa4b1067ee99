// The pending asks: tool permissions, the model's questions and its plan, each
// answered with exactly one "answer".
import { useEffect, useRef, useState, type ReactElement } from 'react';
import { useT } from '../workbench/shell/hooks';
import { askQuestion, operationLines, toolLabel } from './labels';
import { Markdown } from './Markdown';
import { answer, type Ask } from './panelStore';

type Obj = Record<string, unknown>;
const str = (v: unknown) => (typeof v === 'string' ? v : '');

function Feedback({ placeholder, confirm, onSend, onCancel }: { placeholder: string; confirm: string; onSend: (text: string) => void; onCancel: () => void }): ReactElement {
  const t = useT();
  const [text, setText] = useState('');
  const box = useRef<HTMLTextAreaElement>(null);
  useEffect(() => box.current?.focus(), []);
  return (
    <div className="ag-feedback">
      <textarea
        ref={box}
        rows={2}
        value={text}
        placeholder={placeholder}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
            e.preventDefault();
            onSend(text);
          } else if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            onCancel();
          }
        }}
      />
      <div className="ag-ask-buttons">
        <button className="btn" onClick={onCancel}>
          {t('common.cancel')}
        </button>
        <button className="btn danger" onClick={() => onSend(text)}>
          {confirm}
        </button>
      </div>
    </div>
  );
}

function PermissionAsk({ ask }: { ask: Ask }): ReactElement {
  const t = useT();
  const [declining, setDeclining] = useState(false);
  const allow = useRef<HTMLButtonElement>(null);
  useEffect(() => allow.current?.focus(), []);
  const { detail } = toolLabel(ask.tool, ask.input);
  const i = ask.input as Obj;
  const code = str(i.command) || str(i.file_path) || str(i.path) || str(i.url);
  const isEdit = ask.tool === 'edit_course' || ask.tool === 'replace_course';
  return (
    <div className="ag-ask" role="dialog" aria-label={askQuestion(ask.tool)} data-ask={ask.id}>
      <div className="ag-ask-title">{askQuestion(ask.tool)}</div>
      {detail && <div className="ag-ask-detail">{detail}</div>}
      {isEdit && (
        <ul className="ag-ops">
          {operationLines(ask.tool, ask.input).map((l, n) => (
            <li key={n}>
              <span className="ag-op-mark">{l.mark}</span> {l.text}
            </li>
          ))}
        </ul>
      )}
      {code && <pre className="ag-code">{code}</pre>}
      {ask.tool === 'new_course' && str(i.language) && <code className="ag-code-inline">{str(i.language)}</code>}
      {declining ? (
        <Feedback
          placeholder={t('agent.feedbackPlaceholder')}
          confirm={t('agent.deny')}
          onCancel={() => setDeclining(false)}
          onSend={(words) =>
            answer(ask.id, words.trim() === '' ? { behavior: 'deny' } : { behavior: 'deny', message: 'The person declined, and said: ' + words.trim() })
          }
        />
      ) : (
        <div className="ag-ask-buttons">
          <button ref={allow} className="btn primary" onClick={() => answer(ask.id, { behavior: 'allow' })}>
            {t('agent.allow')}
          </button>
          {!ask.once && (
            <button className="btn" onClick={() => answer(ask.id, { behavior: 'allow', always: true })}>
              {t('agent.allowAlways')}
            </button>
          )}
          <button className="btn" onClick={() => answer(ask.id, { behavior: 'deny' })}>
            {t('agent.deny')}
          </button>
          <button className="btn" title={t('agent.denyWith')} aria-label={t('agent.denyWith')} onClick={() => setDeclining(true)}>
            …
          </button>
        </div>
      )}
    </div>
  );
}

interface Question {
  question: string;
  header?: string;
  options?: { label: string; description?: string }[];
  multiSelect?: boolean;
}

function QuestionAsk({ ask }: { ask: Ask }): ReactElement {
  const t = useT();
  const questions: Question[] = Array.isArray(ask.input.questions) ? (ask.input.questions as Question[]) : [];
  const [chosen, setChosen] = useState<Record<number, string[]>>({});
  const [other, setOther] = useState<Record<number, string>>({});
  const answerOf = (n: number) => ((other[n] ?? '').trim() !== '' ? other[n].trim() : (chosen[n] ?? []).join(', '));
  const complete = questions.every((_, n) => answerOf(n) !== '');
  const submit = () => {
    if (!complete) return;
    const answers: Record<string, string> = {};
    questions.forEach((q, n) => (answers[q.question] = answerOf(n)));
    answer(ask.id, { behavior: 'allow', updatedInput: { ...ask.input, answers } });
  };
  const toggle = (n: number, label: string, multi: boolean) => {
    const now = chosen[n] ?? [];
    const next = multi ? (now.includes(label) ? now.filter((x) => x !== label) : [...now, label]) : [label];
    setChosen({ ...chosen, [n]: next });
  };
  return (
    <div className="ag-ask" role="dialog" aria-label={t('agent.tool.AskUserQuestion')} data-ask={ask.id}>
      {questions.map((q, n) => (
        <div className="ag-question" key={n}>
          {q.header && <span className="pill">{q.header}</span>}
          <div className="ag-ask-title">{q.question}</div>
          <div className="ag-options">
            {(q.options ?? []).map((o) => (
              <button
                key={o.label}
                className={`ag-option${(chosen[n] ?? []).includes(o.label) ? ' on' : ''}`}
                aria-pressed={(chosen[n] ?? []).includes(o.label)}
                onClick={() => toggle(n, o.label, q.multiSelect === true)}
              >
                <strong>{o.label}</strong>
                {o.description && <span className="muted"> {o.description}</span>}
              </button>
            ))}
          </div>
          <input
            className="ag-other"
            placeholder={t('agent.q.other')}
            value={other[n] ?? ''}
            onChange={(e) => setOther({ ...other, [n]: e.target.value })}
            onKeyDown={(e) => {
              if (e.key === 'Enter') submit();
            }}
          />
        </div>
      ))}
      <div className="ag-ask-buttons">
        <button className="btn primary" disabled={!complete} onClick={submit}>
          {t('agent.q.submit')}
        </button>
        <button className="btn" onClick={() => answer(ask.id, { behavior: 'deny', message: 'The person chose not to answer; go on with your best judgement or ask in your reply.' })}>
          {t('agent.q.skip')}
        </button>
      </div>
    </div>
  );
}

function PlanAsk({ ask }: { ask: Ask }): ReactElement {
  const t = useT();
  const [keep, setKeep] = useState(false);
  const plan = str(ask.input.plan);
  return (
    <div className="ag-ask ag-plan" role="dialog" aria-label={t('agent.plan.title')} data-ask={ask.id}>
      <div className="ag-ask-title">{t('agent.plan.title')}</div>
      {plan.trim() !== '' ? <Markdown text={plan} /> : <div className="muted">{t('agent.plan.seeAbove')}</div>}
      {keep ? (
        <Feedback
          placeholder={t('agent.plan.keepPlaceholder')}
          confirm={t('agent.plan.keep')}
          onCancel={() => setKeep(false)}
          onSend={(words) =>
            answer(ask.id, {
              behavior: 'deny',
              message: words.trim() === '' ? 'Keep planning: the person wants changes to the plan.' : 'Keep planning. The person said: ' + words.trim(),
            })
          }
        />
      ) : (
        <div className="ag-ask-buttons">
          <button className="btn primary" onClick={() => answer(ask.id, { behavior: 'allow', mode: 'auto' })}>
            {t('agent.plan.approveAuto')}
          </button>
          <button className="btn" onClick={() => answer(ask.id, { behavior: 'allow', mode: 'ask' })}>
            {t('agent.plan.approveAsk')}
          </button>
          <button className="btn" onClick={() => setKeep(true)}>
            {t('agent.plan.keep')}
          </button>
        </div>
      )}
    </div>
  );
}

export function AskBlock({ ask }: { ask: Ask }): ReactElement {
  if (ask.kind === 'question') return <QuestionAsk ask={ask} />;
  if (ask.kind === 'plan') return <PlanAsk ask={ask} />;
  return <PermissionAsk ask={ask} />;
}
