// The course information editor: the inspector with nothing selected.
import type { ReactElement } from 'react';
import { VERSION_RE, asArray, asString, isJudgementType, isObject, member, nodeId, pickText } from '../../course/model';
import { COURSE_SCHEMA_ID, randomUuid } from '../../course/templates';
import { useT } from '../shell/hooks';
import { docOps } from '../session/documentStore';
import { openModal } from '../session/uiStore';
import { editInfo, useCanvasLang, useDocValue, useInfo, useLanguages, useNodes } from './edit';
import { AddButton, Field, GrowingTextArea, NumberInput, PatternInput, RowTools, Section } from './fields';
import { help } from './help';
import { LocalizedEditor } from './localized';
import { emptyTexts, moveItem } from './nodeEdits';

type Obj = Record<string, unknown>;

const SYSTEM_PROMPT_DEFAULT = "Answer in the student's language.";

export function CourseInfo(): ReactElement {
  const tr = useT();
  const info = useInfo();
  const i = isObject(info) ? info : {};
  const langs = useLanguages();
  const schema = useDocValue((s) => member(s.course, '$schema'));
  const text = (name: string) => asString(i[name]) ?? '';
  return (
    <div className="insp-course">
      <div className="insp-header">
        <span className="insp-type-pill">{tr('course.info')}</span>
        <p className="insp-type-desc">{help('courseInfo')}</p>
      </div>
      <LocalizedEditor path="info/title" list={i.title} label={tr('course.title')} help={help('courseInfo', 'title')} kind="plain" />
      <LocalizedEditor path="info/description" list={i.description} label={tr('course.description')} help={help('courseInfo', 'description')} kind="plain" optional />
      <div className="insp-pair">
        <Field label={tr('course.author')} help={help('courseInfo', 'author')}>
          <input type="text" className={`insp-input${text('author') === '' ? ' empty' : ''}`} aria-label={tr('course.author')} value={text('author')} onChange={(e) => editInfo('author', (x) => void (x.author = e.target.value))} />
        </Field>
        <Field label={tr('course.version')} help={help('courseInfo', 'version')}>
          <PatternInput value={text('version')} pattern={VERSION_RE} label={tr('course.version')} onChange={(v) => editInfo('version', (x) => void (x.version = v))} />
        </Field>
      </div>
      <div className="insp-pair">
        <Field label={tr('course.date')} help={help('courseInfo', 'date')}>
          <input type="date" className="insp-input" aria-label={tr('course.date')} value={text('date')} onChange={(e) => editInfo('date', (x) => void (x.date = e.target.value))} />
        </Field>
        <StartField start={i.start} />
      </div>
      <Field label="course-id" help={help('courseInfo', 'course-id')}>
        <div className="insp-row">
          <input type="text" className="insp-input mono grow" aria-label="course-id" spellCheck={false} value={text('course-id')} onChange={(e) => editInfo('course-id', (x) => void (x['course-id'] = e.target.value))} />
          <button type="button" className="btn" title={tr('course.newIdHint')} onClick={() => editInfo('course-id', (x) => void (x['course-id'] = randomUuid()))}>
            {tr('course.newId')}
          </button>
        </div>
      </Field>
      <Field label={tr('course.languages')} help={help('courseInfo', 'other-languages')}>
        <div className="insp-row">
          <span className="grow insp-langs">
            <strong>{langs[0] ?? ''}</strong>
            {langs.length > 1 ? ', ' + langs.slice(1).join(', ') : ''}
          </span>
          <button type="button" className="btn" onClick={() => openModal('languages')}>
            {tr('course.manageLanguages')}
          </button>
        </div>
      </Field>
      <Field
        label={tr('course.systemPrompt')}
        help={help('courseInfo', 'system-prompt')}
        tools={
          typeof i['system-prompt'] === 'string' ? (
            <button type="button" className="insp-chip danger" onClick={() => editInfo('system-prompt', (x) => void delete x['system-prompt'])}>
              {tr('insp.remove')}
            </button>
          ) : undefined
        }
      >
        {typeof i['system-prompt'] === 'string' ? (
          <GrowingTextArea className="mono" aria-label={tr('course.systemPrompt')} minRows={4} value={i['system-prompt']} onChange={(v) => editInfo('system-prompt', (x) => void (x['system-prompt'] = v))} />
        ) : (
          <AddButton label={tr('insp.add', { what: tr('course.systemPrompt') })} onClick={() => editInfo('system-prompt', (x) => void (x['system-prompt'] = SYSTEM_PROMPT_DEFAULT))} />
        )}
      </Field>
      <Sections sections={i.sections} langs={langs} />
      <Field label="$schema" help={help('', '$schema')}>
        {typeof schema === 'string' ? (
          <code className="mono insp-schema">{schema}</code>
        ) : schema === undefined ? (
          <AddButton label={COURSE_SCHEMA_ID} onClick={() => docOps.apply((c) => void (isObject(c) && (c.$schema = COURSE_SCHEMA_ID)), 'schema')} />
        ) : (
          <code className="mono insp-schema">{JSON.stringify(schema)}</code>
        )}
      </Field>
    </div>
  );
}

function StartField({ start }: { start: unknown }): ReactElement {
  const tr = useT();
  const nodes = useNodes();
  const lang = useCanvasLang();
  const candidates = nodes.filter((n) => nodeId(n) !== undefined && !isJudgementType(member(n, 'type')));
  const current = typeof start === 'string' ? start : '';
  const known = candidates.some((n) => nodeId(n) === current);
  return (
    <Field label={tr('course.start')} help={help('courseInfo', 'start')}>
      <select className="insp-select" aria-label={tr('course.start')} value={current} onChange={(e) => editInfo('start', (x) => void (x.start = e.target.value))}>
        {!known && <option value={current}>{`${current} (?)`}</option>}
        {candidates.map((n) => {
          const id = nodeId(n) as string;
          return (
            <option key={id} value={id}>
              {`${id} — ${pickText(member(n, 'title'), lang)}`}
            </option>
          );
        })}
      </select>
    </Field>
  );
}

function Sections({ sections, langs }: { sections: unknown; langs: string[] }): ReactElement {
  const tr = useT();
  const list = asArray(sections);
  const edit = (tag: string, change: (list: unknown[], info: Obj) => void) =>
    editInfo(tag, (info) => {
      if (!Array.isArray(info.sections)) info.sections = [];
      change(info.sections as unknown[], info);
      if ((info.sections as unknown[]).length === 0) delete info.sections;
    });
  return (
    <Section title={tr('course.sections')} help={help('courseInfo', 'sections')} className="insp-sections">
      {list.map((s, k) => {
        const n = member(s, 'number');
        return (
          <div key={k} className="insp-section-row">
            <div className="insp-row">
              <span className="insp-label">nº</span>
              <NumberInput
                value={n}
                min={1}
                step={1}
                label={`nº ${k + 1}`}
                className="tiny"
                onChange={(v) =>
                  edit(`section${k}.number`, (l) => {
                    if (isObject(l[k])) (l[k] as Obj).number = v === null || !Number.isFinite(v) ? 1 : Math.max(1, Math.round(v));
                  })
                }
              />
              <span className="grow" />
              <RowTools index={k} count={list.length} onMove={(a, b) => edit('sections', (l) => moveItem(l, a, b))} removable onRemove={() => edit('sections', (l) => void l.splice(k, 1))} />
            </div>
            <LocalizedEditor path={`info/sections/${k}/title`} list={member(s, 'title')} label={tr('course.sectionTitle', { n: typeof n === 'number' ? n : k + 1 })} kind="plain" />
          </div>
        );
      })}
      <AddButton
        label={tr('course.addSection')}
        onClick={() =>
          edit('sections', (l) => {
            const numbers = l.map((s) => member(s, 'number')).filter((x): x is number => typeof x === 'number' && Number.isFinite(x));
            const next = numbers.length === 0 ? 1 : Math.max(...numbers) + 1;
            l.push({ number: next, title: emptyTexts(langs) });
          })
        }
      />
    </Section>
  );
}
