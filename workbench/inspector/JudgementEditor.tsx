// The judgement node editor (choice, score, noul): the probe button, the writing
// task ↔ state checks, the state fields and the questions by type.
import type { ReactElement, ReactNode } from 'react';
import { useStore } from 'zustand';
import { NAME_RE, asArray, asString, isObject, member } from '../../course/model';
import { dialogViews } from '../shell/dialogs';
import { useT } from '../shell/hooks';
import { docOps } from '../session/documentStore';
import { openModal } from '../session/uiStore';
import { editNode, useDocValue } from './edit';
import { AddButton, Field, NumberInput, PatternInput, RowTools, Section } from './fields';
import { help } from './help';
import { PromptEditor } from './localized';
import {
  MAX_CHOICE_OPTIONS,
  MAX_LEVELS,
  addChoiceOption,
  addJudgeQuestion,
  addLevel,
  addStateField,
  moveItem,
  moveLevel,
  moveMember,
  removeLevel,
  renameIn,
  setPointsOn,
  setStateList,
} from './nodeEdits';
import { pairStatus, writingPairs, type PairMark } from './pairs';
import { MarkdownPreview } from './preview';

type Obj = Record<string, unknown>;

const contentOf = (node: Obj): Obj => (isObject(node.content) ? node.content : {});

function withContent(n: Obj): Obj {
  if (!isObject(n.content)) n.content = {};
  return n.content as Obj;
}

function itemAt(n: Obj, i: number): Obj | undefined {
  const items = asArray(withContent(n).items);
  return isObject(items[i]) ? items[i] : undefined;
}

export function JudgementEditor({ node }: { node: Obj }): ReactElement {
  const tr = useT();
  const id = String(node.id);
  const type = String(node.type);
  const content = contentOf(node);
  const items = asArray(content.items);
  const probe = useStore(dialogViews, (s) => s.probe);
  return (
    <>
      {probe && (
        <button type="button" className="btn insp-probe" onClick={() => openModal('probe', id)}>
          {'⚗ ' + tr('probe.open')}
        </button>
      )}
      <WritingChecks node={node} />
      <StateEditor id={id} state={content.state} />
      {items.map((q, i) => (
        <QuestionSection key={i} id={id} type={type} q={q} index={i} count={items.length} />
      ))}
      <AddButton label={tr('insp.addQuestion')} onClick={() => editNode(id, 'items', (n) => addJudgeQuestion(n, type))} />
    </>
  );
}

function StateEditor({ id, state }: { id: string; state: unknown }): ReactElement {
  const tr = useT();
  const entries = isObject(state) ? Object.entries(state) : [];
  const edit = (tag: string, change: (n: Obj) => void) => editNode(id, tag, change);
  return (
    <Section title={tr('insp.state')} help={help('judgeState')} className="insp-state">
      {entries.map(([name, value], i) => {
        const isList = Array.isArray(value);
        return (
          <div key={i} className="insp-state-field">
            <div className="insp-row">
              <PatternInput
                value={name}
                pattern={NAME_RE}
                label={tr('insp.state') + ' ' + (i + 1)}
                className="mono grow"
                onChange={(text) => edit(`state${i}.name`, (n) => renameIn(withContent(n), 'state', name, text))}
              />
              <label className="insp-check small" title={tr('insp.stateListHint')}>
                <input type="checkbox" checked={isList} onChange={(e) => edit(`state${i}.list`, (n) => setStateList(n, name, e.target.checked))} />
                {tr('insp.stateList')}
              </label>
              <RowTools
                index={i}
                count={entries.length}
                onMove={(a, b) => edit('state', (n) => moveMember(withContent(n), 'state', a, b))}
                removable={entries.length > 1}
                onRemove={() =>
                  edit('state', (n) => {
                    const s = withContent(n).state;
                    if (isObject(s)) delete s[name];
                  })
                }
              />
            </div>
            {isList ? (
              <>
                {(value as unknown[]).map((entry, k) => (
                  <div key={k} className="insp-row top">
                    <div className="grow">
                      <PromptEditor
                        value={typeof entry === 'string' ? entry : ''}
                        minRows={1}
                        owner={id}
                        label={`${name} ${k + 1}`}
                        onChange={(text) =>
                          edit(`state${i}.${k}`, (n) => {
                            const list = member(withContent(n).state, name);
                            if (Array.isArray(list)) list[k] = text;
                          })
                        }
                      />
                    </div>
                    <button
                      type="button"
                      className="insp-tool danger"
                      aria-label={tr('insp.remove')}
                      title={tr('insp.remove')}
                      onClick={() =>
                        edit(`state${i}`, (n) => {
                          const list = member(withContent(n).state, name);
                          if (Array.isArray(list)) list.splice(k, 1);
                        })
                      }
                    >
                      ×
                    </button>
                  </div>
                ))}
                <AddButton
                  label={tr('insp.addText')}
                  onClick={() =>
                    edit(`state${i}`, (n) => {
                      const list = member(withContent(n).state, name);
                      if (Array.isArray(list)) list.push('');
                    })
                  }
                />
              </>
            ) : (
              <PromptEditor
                value={typeof value === 'string' ? value : ''}
                minRows={2}
                owner={id}
                label={name}
                onChange={(text) =>
                  edit(`state${i}`, (n) => {
                    const c = withContent(n);
                    if (isObject(c.state)) c.state[name] = text;
                  })
                }
              />
            )}
          </div>
        );
      })}
      <AddButton label={tr('insp.addStateField')} onClick={() => edit('state', (n) => addStateField(n))} />
    </Section>
  );
}

interface QuestionProps {
  id: string;
  type: string;
  q: unknown;
  index: number;
  count: number;
}

function QuestionSection({ id, type, q, index: i, count }: QuestionProps): ReactElement {
  const tr = useT();
  const key = asString(member(q, 'key')) ?? '';
  const edit = (tag: string, change: (q: Obj, n: Obj) => void) =>
    editNode(id, tag, (n) => {
      const item = itemAt(n, i);
      if (item) change(item, n);
    });
  const defName = type === 'choice' ? 'choiceQuestion' : type === 'score' ? 'scoreQuestion' : 'noulQuestion';
  return (
    <Section
      className="insp-item"
      title={tr('insp.questionN', { n: i + 1 }) + (key ? ` · ${key}` : '')}
      tools={
        <RowTools
          index={i}
          count={count}
          onMove={(a, b) => editNode(id, 'items', (n) => moveItem(asArray(withContent(n).items), a, b))}
          removable={count > 1}
          onRemove={() => editNode(id, 'items', (n) => void asArray(withContent(n).items).splice(i, 1))}
        />
      }
    >
      <Field label={tr('insp.key')} help={help('judgeKey')}>
        <PatternInput value={key} pattern={NAME_RE} label={tr('insp.key')} className="mono" onChange={(text) => edit(`q${i}.key`, (item) => void (item.key = text))} />
      </Field>
      <Field label={tr('insp.judgeInstructions')} help={help('judgeInstructions')}>
        <PromptEditor
          value={asString(member(q, 'instructions')) ?? ''}
          minRows={3}
          owner={id}
          label={tr('insp.judgeInstructions')}
          onChange={(text) => edit(`q${i}.instructions`, (item) => void (item.instructions = text))}
        />
      </Field>
      {type === 'choice' && <ChoiceOptions q={q} index={i} edit={edit} defName={defName} />}
      {type === 'score' && <ScoreLevels q={q} index={i} edit={edit} defName={defName} />}
      {type === 'noul' && <NoulCriteria q={q} index={i} edit={edit} defName={defName} />}
    </Section>
  );
}

type QuestionEdit = (tag: string, change: (q: Obj, n: Obj) => void) => void;

function ChoiceOptions({ q, index: i, edit, defName }: { q: unknown; index: number; edit: QuestionEdit; defName: string }): ReactElement {
  const tr = useT();
  const criteria = member(q, 'criteria');
  const entries = isObject(criteria) ? Object.entries(criteria) : [];
  const hasUnclear = entries.some(([name]) => name === 'unclear');
  return (
    <Field label={tr('insp.choiceOptions')} help={help(defName, 'criteria')} hint={hasUnclear ? undefined : tr('insp.unclearHint')}>
      <div className="insp-options">
        {entries.map(([name, description], j) => {
          const isNull = description === null;
          return (
            <div key={j} className="insp-option">
              <PatternInput
                value={name}
                pattern={NAME_RE}
                label={`${tr('insp.choiceOptions')} ${j + 1}`}
                className="mono small"
                onChange={(text) => edit(`q${i}.o${j}.name`, (item) => renameIn(item, 'criteria', name, text))}
              />
              <input
                type="text"
                className="insp-input grow"
                aria-label={`${name} →`}
                disabled={isNull}
                value={isNull ? '' : typeof description === 'string' ? description : ''}
                placeholder={isNull ? tr('insp.noDescription') : undefined}
                onChange={(e) =>
                  edit(`q${i}.o${j}.description`, (item) => {
                    if (isObject(item.criteria)) item.criteria[name] = e.target.value;
                  })
                }
              />
              <label className="insp-check small" title={tr('insp.nullHint')}>
                <input
                  type="checkbox"
                  checked={isNull}
                  onChange={(e) =>
                    edit(`q${i}.o${j}.null`, (item) => {
                      if (isObject(item.criteria)) item.criteria[name] = e.target.checked ? null : '';
                    })
                  }
                />
                null
              </label>
              <RowTools
                index={j}
                count={entries.length}
                onMove={(a, b) => edit(`q${i}.criteria`, (item) => moveMember(item, 'criteria', a, b))}
                removable={entries.length > 2}
                onRemove={() =>
                  edit(`q${i}.criteria`, (item) => {
                    if (isObject(item.criteria)) delete item.criteria[name];
                  })
                }
              />
            </div>
          );
        })}
      </div>
      <AddButton label={tr('insp.addOption')} disabled={entries.length >= MAX_CHOICE_OPTIONS} onClick={() => edit(`q${i}.criteria`, (item) => void addChoiceOption(item))} />
    </Field>
  );
}

function ScoreLevels({ q, index: i, edit, defName }: { q: unknown; index: number; edit: QuestionEdit; defName: string }): ReactElement {
  const tr = useT();
  const levels = asArray(member(q, 'criteria'));
  const points = member(q, 'points');
  const withPoints = Array.isArray(points);
  return (
    <Field label={tr('insp.levels')} help={help(defName, 'criteria')} hint={tr('insp.levelHint', { max: Math.max(0, levels.length - 1) })}>
      <label className="insp-check" title={help(defName, 'points')}>
        <input type="checkbox" checked={withPoints} onChange={(e) => edit(`q${i}.points`, (item) => setPointsOn(item, e.target.checked))} />
        {tr('insp.points')}
      </label>
      <div className="insp-options">
        {levels.map((level, j) => (
          <div key={j} className="insp-option">
            <span className="insp-level-n mono">{j}</span>
            <input
              type="text"
              className={`insp-input grow${level === '' ? ' empty' : ''}`}
              aria-label={`${tr('insp.levels')} ${j}`}
              value={typeof level === 'string' ? level : ''}
              onChange={(e) =>
                edit(`q${i}.l${j}`, (item) => {
                  if (Array.isArray(item.criteria)) item.criteria[j] = e.target.value;
                })
              }
            />
            {withPoints && (
              <NumberInput
                value={(points as unknown[])[j]}
                min={0}
                step="any"
                label={`${tr('insp.points')} ${j}`}
                className="tiny"
                onChange={(v) =>
                  edit(`q${i}.p${j}`, (item) => {
                    if (Array.isArray(item.points)) item.points[j] = v === null ? 0 : v;
                  })
                }
              />
            )}
            <RowTools
              index={j}
              count={levels.length}
              onMove={(a, b) => edit(`q${i}.levels`, (item) => moveLevel(item, a, b))}
              removable={levels.length > 2}
              onRemove={() => edit(`q${i}.levels`, (item) => void removeLevel(item, j))}
            />
          </div>
        ))}
      </div>
      <AddButton label={tr('insp.addLevel')} disabled={levels.length >= MAX_LEVELS} onClick={() => edit(`q${i}.levels`, (item) => void addLevel(item))} />
    </Field>
  );
}

function NoulCriteria({ q, index: i, edit, defName }: { q: unknown; index: number; edit: QuestionEdit; defName: string }): ReactElement {
  const tr = useT();
  const criteria = member(q, 'criteria');
  const label = tr('insp.noulCriteria');
  if (!isObject(criteria)) {
    return (
      <Field label={label} help={help(defName, 'criteria')}>
        <AddButton label={tr('insp.add', { what: label })} onClick={() => edit(`q${i}.criteria`, (item) => void (item.criteria = { true: '', false: '' }))} />
      </Field>
    );
  }
  return (
    <Field
      label={label}
      help={help(defName, 'criteria')}
      tools={
        <button type="button" className="insp-chip danger" onClick={() => edit(`q${i}.criteria`, (item) => void delete item.criteria)}>
          {tr('insp.remove')}
        </button>
      }
    >
      {(['true', 'false'] as const).map((side) => (
        <div key={side} className="insp-option">
          <span className="mono insp-level-n">{side}</span>
          <input
            type="text"
            className="insp-input grow"
            aria-label={`${label}: ${side}`}
            value={asString(criteria[side]) ?? ''}
            onChange={(e) =>
              edit(`q${i}.${side}`, (item) => {
                if (isObject(item.criteria)) item.criteria[side] = e.target.value;
              })
            }
          />
        </div>
      ))}
    </Field>
  );
}

// ---------------------------------------------------------------------------
// Writing task ↔ state.

function WritingChecks({ node }: { node: Obj }): ReactElement | null {
  const tr = useT();
  const nodes = useDocValue((s) => member(s.course, 'nodes'));
  const info = useDocValue((s) => member(s.course, 'info'));
  const marks = useDocValue((s) => s.layout.pairs);
  const pairs = writingPairs({ info, nodes }, node);
  if (pairs.length === 0) return null;
  const state = contentOf(node).state;
  return (
    <>
      {pairs.map((pair) => {
        const mark = isObject(marks) && isObject(marks[pair.key]) ? (marks[pair.key] as unknown as PairMark) : undefined;
        const status = pairStatus(pair, mark);
        const warn = status === 'formChanged' ? tr('pair.formChanged', { form: pair.formId }) : status === 'stateChanged' ? tr('pair.stateChanged', { form: pair.formId }) : null;
        return (
          <PairSection key={pair.key + (warn ? ':warn' : '')} title={tr('pair.title', { form: pair.formId })} open={warn !== null}>
            {warn && <div className="insp-notice warning">{warn}</div>}
            <div className="insp-pair">
              <div>
                <div className="insp-label">{tr('pair.assignment', { form: pair.formId })}</div>
                <MarkdownPreview text={pair.formText} className="insp-pair-text" />
              </div>
              <div>
                <div className="insp-label">{tr('pair.state')}</div>
                <div className="insp-pair-text insp-pair-state">
                  {isObject(state) &&
                    Object.entries(state)
                      .map(([k, v]) => `${k}: ${Array.isArray(v) ? v.join(' | ') : String(v ?? '')}`)
                      .join('\n\n')}
                </div>
              </div>
            </div>
            <button
              type="button"
              className="btn"
              disabled={status === 'matching'}
              onClick={() =>
                docOps.setLayout((layout) => {
                  const all = isObject(layout.pairs) ? { ...layout.pairs } : {};
                  all[pair.key] = { form: pair.formHash, state: pair.stateHash };
                  layout.pairs = all;
                })
              }
            >
              {'✓ ' + tr('pair.mark')}
            </button>
          </PairSection>
        );
      })}
    </>
  );
}

function PairSection({ title, open, children }: { title: string; open: boolean; children: ReactNode }): ReactElement {
  return (
    <Section title={title} defaultOpen={open} className="insp-pair-section">
      {children}
    </Section>
  );
}
