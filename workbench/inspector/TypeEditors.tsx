// The editors of the teaching, dynamic and activity node types.
import type { ReactElement } from 'react';
import { FORM_FIELD_TYPES, NAME_RE, asArray, asString, isJudgementType, isObject, member, nodeId, pickText, type NodeType } from '../../course/model';
import { useT } from '../shell/hooks';
import { editNode, useCanvasLang, useLanguages, useNodes } from './edit';
import { AddButton, Field, NumberInput, PatternInput, RowTools, Section } from './fields';
import { fieldTypeHelp, help } from './help';
import { LocalizedEditor } from './localized';
import {
  addFormField,
  addFormOption,
  addQuizOption,
  addQuizQuestion,
  moveItem,
  setCorrect,
  setFieldType,
  setWordBound,
} from './nodeEdits';

type Obj = Record<string, unknown>;

const contentOf = (node: Obj): Obj => (isObject(node.content) ? node.content : {});

/** Runs a change on the node's content (made when missing). */
function editContent(id: string, tag: string, change: (content: Obj) => void): void {
  editNode(id, tag, (n) => {
    if (!isObject(n.content)) n.content = {};
    change(n.content as Obj);
  });
}

function itemsOf(content: Obj): Obj[] {
  if (!Array.isArray(content.items)) content.items = [];
  return content.items as Obj[];
}

export function StaticEditor({ node }: { node: Obj }): ReactElement {
  const tr = useT();
  const id = String(node.id);
  const html = node.type === 'static-html';
  return (
    <LocalizedEditor
      path={`node:${id}/content/item`}
      list={contentOf(node).item}
      label={tr('insp.content')}
      help={help(html ? 'staticHtmlContent' : 'staticMdContent', 'item')}
      kind={html ? 'html' : 'markdown'}
      minRows={10}
    />
  );
}

export function DynamicEditor({ node }: { node: Obj }): ReactElement {
  const tr = useT();
  const id = String(node.id);
  const content = contentOf(node);
  const def = node.type === 'dynamic-html' ? 'dynamicHtmlContent' : 'dynamicMdContent';
  return (
    <>
      <LocalizedEditor path={`node:${id}/content/prompt`} list={content.prompt} label={tr('insp.prompt')} help={help(def, 'prompt')} kind="prompt" minRows={8} owner={id} />
      <FromField id={id} from={content.from} />
    </>
  );
}

function FromField({ id, from }: { id: string; from: unknown }): ReactElement {
  const tr = useT();
  const nodes = useNodes();
  const lang = useCanvasLang();
  const judges = nodes.filter((n) => isJudgementType(member(n, 'type')) && nodeId(n) !== undefined);
  const current = typeof from === 'string' ? from : '';
  const known = judges.some((n) => nodeId(n) === current);
  return (
    <Field label={tr('insp.from')} help={help('feedbackFrom')} hint={current !== '' ? tr('insp.fromHint') : undefined}>
      <select
        className="insp-select"
        aria-label={tr('insp.from')}
        value={current}
        onChange={(e) =>
          editContent(id, 'from', (c) => {
            if (e.target.value === '') delete c.from;
            else c.from = e.target.value;
          })
        }
      >
        <option value="">{tr('insp.fromNone')}</option>
        {current !== '' && !known && <option value={current}>{`${current} (?)`}</option>}
        {judges.map((n) => {
          const j = nodeId(n) as string;
          return (
            <option key={j} value={j}>
              {`${j} — ${pickText(member(n, 'title'), lang)}`}
            </option>
          );
        })}
      </select>
    </Field>
  );
}

export function BoolEditor({ node }: { node: Obj }): ReactElement {
  const tr = useT();
  const id = String(node.id);
  const c = contentOf(node);
  const base = `node:${id}/content`;
  const def = c.default;
  return (
    <>
      <LocalizedEditor path={`${base}/question`} list={c.question} label={tr('insp.question')} help={help('boolContent', 'question')} kind="markdown" />
      <div className="insp-pair">
        <LocalizedEditor path={`${base}/yes-label`} list={c['yes-label']} label={tr('insp.yesLabel')} help={help('boolContent', 'yes-label')} kind="plain" optional />
        <LocalizedEditor path={`${base}/no-label`} list={c['no-label']} label={tr('insp.noLabel')} help={help('boolContent', 'no-label')} kind="plain" optional />
      </div>
      <Field label={tr('insp.default')} help={help('boolContent', 'default')}>
        <select
          className="insp-select"
          aria-label={tr('insp.default')}
          value={def === true ? 'true' : def === false ? 'false' : ''}
          onChange={(e) =>
            editContent(id, 'default', (content) => {
              if (e.target.value === '') delete content.default;
              else content.default = e.target.value === 'true';
            })
          }
        >
          <option value="">{tr('insp.defaultNone')}</option>
          <option value="true">true</option>
          <option value="false">false</option>
        </select>
      </Field>
    </>
  );
}

/** An option's value, its label and its move/remove tools, the same in quiz questions and form fields. */
function OptionFields({
  edit,
  tag,
  item,
  index,
  option,
  count,
  base,
  valueHelp,
}: {
  edit: (tag: string, change: (items: Obj[]) => void) => void;
  /** The edit label's prefix for this question or field (`q0`, `f2`). */
  tag: string;
  item: number;
  index: number;
  option: unknown;
  count: number;
  /** The inspector path of the question or field. */
  base: string;
  valueHelp: string;
}): ReactElement {
  const tr = useT();
  const optionsOf = (list: Obj[]) => asArray(member(list[item], 'options'));
  return (
    <>
      <span title={valueHelp}>
        <PatternInput
          value={asString(member(option, 'value')) ?? ''}
          pattern={NAME_RE}
          label={`${tr('insp.options')} ${index + 1}`}
          className="mono tiny"
          onChange={(text) =>
            edit(`${tag}.o${index}.value`, (list) => {
              const opt = optionsOf(list)[index];
              if (isObject(opt)) opt.value = text;
            })
          }
        />
      </span>
      <div className="grow">
        <LocalizedEditor path={`${base}/options/${index}/label`} list={member(option, 'label')} label={`${tr('insp.label')} ${index + 1}`} kind="inline" />
      </div>
      <RowTools
        index={index}
        count={count}
        onMove={(a, b) => edit(`${tag}.options`, (list) => moveItem(optionsOf(list), a, b))}
        removable={count > 2}
        onRemove={() => edit(`${tag}.options`, (list) => void optionsOf(list).splice(index, 1))}
      />
    </>
  );
}

export function QuizEditor({ node }: { node: Obj }): ReactElement {
  const tr = useT();
  const id = String(node.id);
  const langs = useLanguages();
  const items = asArray(contentOf(node).items);
  const edit = (tag: string, change: (items: Obj[], node: Obj) => void) =>
    editNode(id, tag, (n) => {
      if (!isObject(n.content)) n.content = {};
      change(itemsOf(n.content as Obj), n);
    });
  return (
    <>
      {items.map((q, i) => {
        const key = asString(member(q, 'key'));
        const base = `node:${id}/content/items/${i}`;
        const options = asArray(member(q, 'options'));
        return (
          <Section
            key={i}
            className="insp-item"
            title={tr('insp.questionN', { n: i + 1 }) + (key ? ` · ${key}` : '')}
            tools={
              <RowTools
                index={i}
                count={items.length}
                onMove={(a, b) => edit('items', (list) => moveItem(list, a, b))}
                removable={items.length > 1}
                onRemove={() => edit('items', (list) => void list.splice(i, 1))}
              />
            }
          >
            <Field label={tr('insp.key')} help={help('quizQuestion', 'key')}>
              <PatternInput
                value={key ?? ''}
                pattern={NAME_RE}
                placeholder={tr('insp.optional')}
                label={tr('insp.key')}
                className="mono"
                onChange={(text) =>
                  edit(`q${i}.key`, (list) => {
                    const item = list[i];
                    if (!isObject(item)) return;
                    if (text === '') delete item.key;
                    else item.key = text;
                  })
                }
              />
            </Field>
            <LocalizedEditor path={`${base}/question`} list={member(q, 'question')} label={tr('insp.question')} help={help('quizQuestion', 'question')} kind="markdown" minRows={2} />
            <Field label={tr('insp.options')} help={help('quizQuestion', 'options')}>
              <div className="insp-options">
                {options.map((o, j) => {
                  const correct = member(o, 'correct') === true;
                  return (
                    <div key={j} className={`insp-option${correct ? ' correct' : ''}`}>
                      <label className="insp-radio" title={help('quizOption', 'correct')}>
                        <input
                          type="radio"
                          name={`${id}-q${i}-correct`}
                          checked={correct}
                          onChange={() => edit(`q${i}.correct`, (list) => isObject(list[i]) && setCorrect(list[i], j))}
                        />
                        {tr('insp.correct')}
                      </label>
                      <OptionFields edit={edit} tag={`q${i}`} item={i} index={j} option={o} count={options.length} base={base} valueHelp={help('quizOption', 'value')} />
                    </div>
                  );
                })}
              </div>
              <AddButton label={tr('insp.addOption')} onClick={() => edit(`q${i}.options`, (list) => isObject(list[i]) && addQuizOption(list[i], langs))} />
            </Field>
            <LocalizedEditor path={`${base}/feedback`} list={member(q, 'feedback')} label={tr('insp.feedback')} help={help('quizQuestion', 'feedback')} kind="markdown" optional minRows={2} />
          </Section>
        );
      })}
      <AddButton label={tr('insp.addQuestion')} onClick={() => editNode(id, 'items', (n) => addQuizQuestion(n, langs))} />
    </>
  );
}

const OPTION_TYPES = new Set(['radio', 'check', 'select']);

export function FormEditor({ node }: { node: Obj }): ReactElement {
  const tr = useT();
  const id = String(node.id);
  const langs = useLanguages();
  const content = contentOf(node);
  const items = asArray(content.items);
  const edit = (tag: string, change: (items: Obj[]) => void) =>
    editNode(id, tag, (n) => {
      if (!isObject(n.content)) n.content = {};
      change(itemsOf(n.content as Obj));
    });
  const field = (list: Obj[], i: number): Obj | undefined => (isObject(list[i]) ? list[i] : undefined);
  return (
    <>
      <LocalizedEditor path={`node:${id}/content/instructions`} list={content.instructions} label={tr('insp.instructions')} help={help('formContent', 'instructions')} kind="markdown" optional minRows={5} />
      {items.map((f, i) => {
        const key = asString(member(f, 'key')) ?? '';
        const rawType = member(f, 'type');
        const type = typeof rawType === 'string' ? rawType : 'text-line';
        const base = `node:${id}/content/items/${i}`;
        const options = asArray(member(f, 'options'));
        return (
          <Section
            key={i}
            className="insp-item"
            title={tr('insp.fieldN', { n: i + 1 }) + ` · ${key}`}
            tools={
              <RowTools
                index={i}
                count={items.length}
                onMove={(a, b) => edit('items', (list) => moveItem(list, a, b))}
                removable={items.length > 1}
                onRemove={() => edit('items', (list) => void list.splice(i, 1))}
              />
            }
          >
            <div className="insp-pair">
              <Field label={tr('insp.key')} help={help('formField', 'key')}>
                <PatternInput
                  value={key}
                  pattern={NAME_RE}
                  label={tr('insp.key')}
                  className="mono"
                  onChange={(text) => edit(`f${i}.key`, (list) => void (field(list, i) && ((field(list, i) as Obj).key = text)))}
                />
              </Field>
              <Field label={tr('insp.fieldType')} help={help('formField', 'type')}>
                <select
                  className="insp-select"
                  aria-label={tr('insp.fieldType')}
                  value={type}
                  title={fieldTypeHelp(type)}
                  onChange={(e) => edit(`f${i}.type`, (list) => void (field(list, i) && setFieldType(field(list, i) as Obj, e.target.value, langs)))}
                >
                  {!(FORM_FIELD_TYPES as readonly string[]).includes(type) && <option value={type}>{type}</option>}
                  {FORM_FIELD_TYPES.map((ft) => (
                    <option key={ft} value={ft} title={fieldTypeHelp(ft)}>
                      {tr('field.' + ft)}
                    </option>
                  ))}
                </select>
              </Field>
            </div>
            <LocalizedEditor path={`${base}/label`} list={member(f, 'label')} label={tr('insp.label')} help={help('formField', 'label')} kind="inline" />
            <label className="insp-check" title={help('formField', 'required')}>
              <input
                type="checkbox"
                checked={member(f, 'required') === true}
                onChange={(e) =>
                  edit(`f${i}.required`, (list) => {
                    const fl = field(list, i);
                    if (!fl) return;
                    if (e.target.checked) fl.required = true;
                    else delete fl.required;
                  })
                }
              />
              {tr('insp.required')}
            </label>
            {OPTION_TYPES.has(type) ? (
              <Field label={tr('insp.options')} help={help('formField', 'options')}>
                <div className="insp-options">
                  {options.map((o, j) => (
                    <div key={j} className="insp-option">
                      <OptionFields edit={edit} tag={`f${i}`} item={i} index={j} option={o} count={options.length} base={base} valueHelp={help('formOption', 'value')} />
                    </div>
                  ))}
                </div>
                <AddButton label={tr('insp.addOption')} onClick={() => edit(`f${i}.options`, (list) => void (field(list, i) && addFormOption(field(list, i) as Obj, langs)))} />
              </Field>
            ) : (
              <div className="insp-pair">
                {(['min-words', 'max-words'] as const).map((bound) => (
                  <Field key={bound} label={tr('insp.' + bound)} help={help('formField', bound)}>
                    <NumberInput
                      value={member(f, bound)}
                      min={1}
                      step={1}
                      placeholder={tr('insp.optional')}
                      label={tr('insp.' + bound)}
                      onChange={(v) => edit(`f${i}.${bound}`, (list) => void (field(list, i) && setWordBound(field(list, i) as Obj, bound, v)))}
                    />
                  </Field>
                ))}
              </div>
            )}
          </Section>
        );
      })}
      <AddButton label={tr('insp.addField')} onClick={() => editNode(id, 'items', (n) => addFormField(n, langs))} />
    </>
  );
}

export type { NodeType };
