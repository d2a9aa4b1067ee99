// The node header: type pill and description, id field with Rename, section,
// title and the start check box; then the node's problems.
import { useMemo, useState, type ReactElement } from 'react';
import { asArray, isJudgementType, isObject, member, nodeIds, pickText, TYPE_PREFIX, isNodeType } from '../../course/model';
import { renameNode } from '../../course/operations';
import { useT } from '../shell/hooks';
import { docOps } from '../session/documentStore';
import { displayMessage, displayPlace, type Problem } from '../session/diagnostics';
import { editInfo, editNode, useCanvasLang, useDocValue, useInfo } from './edit';
import { Field, NumberInput, PatternInput } from './fields';
import { help, typeHelp } from './help';
import { LocalizedEditor } from './localized';
import { setSection } from './nodeEdits';
import { visualOf } from '../canvas/visuals';

type Obj = Record<string, unknown>;

const ID_PATTERN = /^[a-z]+[0-9]+$/;

/** Whether a pending id may replace the node's: the type's prefix, digits, and free. */
export function pendingIdValid(pending: string, type: unknown, current: string, ids: readonly string[]): boolean {
  if (!isNodeType(type)) return false;
  const prefix = TYPE_PREFIX[type];
  if (!new RegExp(`^${prefix}[0-9]+$`).test(pending)) return false;
  return pending === current || !ids.includes(pending);
}

export function NodeHeader({ node }: { node: Obj }): ReactElement {
  const tr = useT();
  const id = String(node.id);
  const type = node.type;
  const visual = visualOf(type);
  const description = typeof type === 'string' ? typeHelp(type) : '';
  const typeName = typeof type === 'string' && isNodeType(type) ? tr('type.' + type) : String(type ?? '?');
  const [pending, setPending] = useState(id);
  const ids = useDocValue((s) => member(s.course, 'nodes'));
  const allIds = useMemo(() => nodeIds({ nodes: ids }), [ids]);
  const valid = pendingIdValid(pending, type, id, allIds);
  const prefix = isNodeType(type) ? TYPE_PREFIX[type] : '';
  const rename = () => {
    if (!valid || pending === id) return;
    const done = docOps.apply((c) => renameNode(c, id, pending), 'rename');
    if (done) docOps.select({ nodes: [pending], edge: null });
  };
  return (
    <div className="insp-header">
      <div className="insp-pill-row">
        <span className="insp-type-pill" title={description} style={{ color: `color-mix(in srgb, ${visual.color} 55%, var(--text))`, background: `${visual.color}1f`, borderColor: `${visual.color}55` }}>
          <span className="insp-type-icon">{visual.icon}</span> {typeName}
        </span>
      </div>
      {description && <p className="insp-type-desc">{description}</p>}
      <Field
        label="id"
        help={help('node', 'id')}
        error={pending !== id && !valid ? tr('insp.idInvalid', { prefix }) : undefined}
      >
        <div className="insp-row">
          <PatternInput value={pending} pattern={ID_PATTERN} onChange={setPending} label="id" className="mono grow" />
          {pending !== id && (
            <button type="button" className="btn" disabled={!valid} onClick={rename}>
              {tr('insp.rename')}
            </button>
          )}
        </div>
      </Field>
      <SectionField node={node} />
      <LocalizedEditor path={`node:${id}/title`} list={node.title} label={tr('insp.title')} help={help('node', 'title')} kind="plain" />
      <StartBox node={node} />
    </div>
  );
}

function SectionField({ node }: { node: Obj }): ReactElement {
  const tr = useT();
  const info = useInfo();
  const lang = useCanvasLang();
  const id = String(node.id);
  const declared = asArray(member(info, 'sections'));
  const numbers = declared.map((s) => member(s, 'number')).filter((n): n is number => typeof n === 'number');
  const own = node.section;
  const label = tr('insp.section');
  const write = (value: number | null) => editNode(id, 'section', (n) => setSection(n, value, numbers));
  if (numbers.length === 0) {
    return (
      <Field label={label} help={help('node', 'section')}>
        <NumberInput value={own} min={1} step={1} label={label} onChange={write} />
      </Field>
    );
  }
  const current = typeof own === 'number' ? own : 1;
  const extra = !numbers.includes(current);
  return (
    <Field label={label} help={help('node', 'section')}>
      <select className="insp-select" aria-label={label} value={String(current)} onChange={(e) => write(Number(e.target.value))}>
        {extra && <option value={String(current)}>{String(current)}</option>}
        {declared.map((s, i) => {
          const n = member(s, 'number');
          if (typeof n !== 'number') return null;
          return (
            <option key={i} value={String(n)}>
              {`${n}. ${pickText(member(s, 'title'), lang)}`}
            </option>
          );
        })}
      </select>
    </Field>
  );
}

function StartBox({ node }: { node: Obj }): ReactElement {
  const tr = useT();
  const start = useDocValue((s) => member(member(s.course, 'info'), 'start'));
  const judge = isJudgementType(node.type);
  const checked = start === node.id;
  return (
    <label className={`insp-check${judge ? ' dim' : ''}`} title={help('courseInfo', 'start')}>
      <input
        type="checkbox"
        checked={checked}
        disabled={judge || checked}
        onChange={(e) => {
          if (e.target.checked) editInfo('start', (info) => void (info.start = node.id));
        }}
      />
      {judge ? tr('insp.judgeNoStart') : tr('insp.isStart')}
    </label>
  );
}

/** The node's problems: a disclosure box, open when one of them is an error. */
export function ProblemsBox({ problems }: { problems: readonly Problem[] }): ReactElement | null {
  useT();
  if (problems.length === 0) return null;
  const errors = problems.filter((p) => p.level === 'error').length;
  const warnings = problems.length - errors;
  return (
    <details className="insp-problems" open={errors > 0}>
      <summary>{`${errors} ✖ · ${warnings} ⚠`}</summary>
      {problems.map((p, i) => (
        <div key={i} className={`insp-notice ${p.level === 'error' ? 'error' : 'warning'}`}>
          <span className="mono">{displayPlace(p)}</span> {displayMessage(p)}
        </div>
      ))}
    </details>
  );
}

export const isObj = isObject;
