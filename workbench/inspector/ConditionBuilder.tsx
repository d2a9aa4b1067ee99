// The condition builder: comparison rows (key, operator, value, ¬, group, ×) and
// and/or groups (joiner switch, invert, unwrap, add), with the builder's warnings.
import type { ReactElement } from 'react';
import { OPERATORS, isObject, type Operator } from '../../course/model';
import { OPERATOR_SYMBOL, rangeText, type KeyEntry } from '../../course/progress';
import { useT } from '../shell/hooks';
import {
  NUMERIC_SCALES,
  addComparison,
  addGroup,
  comparisonWarnings,
  getAt,
  invertGroup,
  joinerOf,
  membersOf,
  negate,
  operatorsForKey,
  removeAt,
  replaceAt,
  setJoiner,
  unwrap,
  valueMax,
  withKey,
  wrap,
  type Path,
} from './conditionEdit';
import { NumberInput } from './fields';
import { operatorHelp } from './help';

export interface BuilderProps {
  condition: unknown;
  keys: readonly KeyEntry[];
  /** Writes the whole new condition (one labelled edit). */
  onChange: (next: unknown) => void;
}

export function ConditionBuilder({ condition, keys, onChange }: BuilderProps): ReactElement {
  const at = (path: Path, value: unknown) => onChange(replaceAt(condition, path, value));
  const remove = (path: Path) => onChange(removeAt(condition, path));
  return (
    <div className="cond-builder">
      <Part value={condition} path={[]} depth={0} keys={keys} set={at} remove={remove} />
    </div>
  );
}

interface PartProps {
  value: unknown;
  path: Path;
  depth: number;
  keys: readonly KeyEntry[];
  set: (path: Path, value: unknown) => void;
  remove: (path: Path) => void;
}

function Part(props: PartProps): ReactElement {
  return joinerOf(props.value) ? <Group {...props} /> : <Comparison {...props} />;
}

function Group({ value, path, depth, keys, set, remove }: PartProps): ReactElement {
  const tr = useT();
  const joiner = joinerOf(value) ?? 'and';
  const members = membersOf(value);
  return (
    <div className={`cond-group shade${depth % 3}`} role="group" aria-label={tr(joiner === 'and' ? 'cond.and' : 'cond.or')}>
      <div className="cond-group-head">
        <span className="wb-seg cond-joiner" role="radiogroup" aria-label={tr('cond.joiner')}>
          {(['and', 'or'] as const).map((j) => (
            <button key={j} type="button" role="radio" aria-checked={joiner === j} onClick={() => set(path, setJoiner(value, j))}>
              {tr(j === 'and' ? 'cond.and' : 'cond.or')}
            </button>
          ))}
        </span>
        <span className="muted">{tr(joiner === 'and' ? 'cond.allHint' : 'cond.anyHint')}</span>
        <span className="grow" />
        <button type="button" className="link" title={tr('cond.invertHint')} onClick={() => set(path, invertGroup(value))}>
          {tr('cond.invert')}
        </button>
        {members.length === 1 && (
          <button type="button" className="link" onClick={() => set(path, unwrap(value))}>
            {tr('cond.unwrap')}
          </button>
        )}
        {path.length > 0 && (
          <button type="button" className="insp-tool danger" aria-label={tr('insp.remove')} title={tr('insp.remove')} onClick={() => remove(path)}>
            ×
          </button>
        )}
      </div>
      {members.length < 2 && <div className="insp-notice warning">{tr('cond.groupNeedsTwo')}</div>}
      <div className="cond-members">
        {members.map((m, i) => (
          <Part key={i} value={m} path={[...path, i]} depth={depth + 1} keys={keys} set={set} remove={remove} />
        ))}
      </div>
      <div className="cond-foot">
        <button type="button" className="insp-add" onClick={() => set(path, addComparison(value, keys))}>
          {'+ ' + tr('cond.addComparison')}
        </button>
        <button type="button" className="insp-add" onClick={() => set(path, addGroup(value, keys))}>
          {'+ ' + tr('cond.addGroup')}
        </button>
      </div>
    </div>
  );
}

function Comparison({ value, path, keys, set, remove }: PartProps): ReactElement {
  const tr = useT();
  const c = isObject(value) ? value : {};
  const key = typeof c.key === 'string' ? c.key : '';
  const op = c.operator;
  const entry = keys.find((k) => k.key === key);
  const ops = operatorsForKey(entry);
  const listed: string[] = [...ops];
  if (typeof op === 'string' && !listed.includes(op)) listed.push(op);
  const warnings = comparisonWarnings(c, entry);
  const put = (next: Record<string, unknown>) => set(path, { ...c, ...next });
  return (
    <div className="cond-row" role="group" aria-label={tr('cond.addComparison')}>
      <div className="cond-controls">
        <select className="insp-select cond-key" aria-label="key" value={key} onChange={(e) => set(path, withKey(c, e.target.value, keys))}>
          {!entry && <option value={key}>{key === '' ? tr('cond.pickKey') : key}</option>}
          {keys.map((k) => (
            <option key={k.key} value={k.key}>
              {`${k.key} · ${rangeText(k)}`}
            </option>
          ))}
        </select>
        <select className="insp-select cond-op" aria-label="operator" value={typeof op === 'string' ? op : ''} onChange={(e) => put({ operator: e.target.value })}>
          {typeof op !== 'string' && <option value="">?</option>}
          {listed.map((o) => (
            <option key={o} value={o} title={operatorHelp(o)}>
              {OPERATORS.includes(o as Operator) ? `${OPERATOR_SYMBOL[o as Operator]} ${o}` : o}
            </option>
          ))}
        </select>
        <ValueControl value={c.value} entry={entry} onChange={(v) => put({ value: v })} />
        <span className="cond-actions">
          <button type="button" className="insp-tool" title={tr('cond.invertHint')} aria-label="¬" onClick={() => set(path, negate(c))}>
            ¬
          </button>
          <button type="button" className="insp-tool" title={tr('cond.wrapHint')} onClick={() => set(path, wrap(c, keys))}>
            {tr('cond.wrap')}
          </button>
          {path.length > 0 && (
            <button type="button" className="insp-tool danger" aria-label={tr('insp.remove')} title={tr('insp.remove')} onClick={() => remove(path)}>
              ×
            </button>
          )}
        </span>
      </div>
      {entry && (
        <div className="cond-range muted">
          {`${tr('scale.' + entry.scale)}: ${rangeText(entry)}`}
          {entry.ai ? ` · ${tr('cond.fromAi')}` : ''}
        </div>
      )}
      {warnings.map((w) => (
        <div key={w.text} className="insp-notice warning">
          {tr(w.text, w.params)}
        </div>
      ))}
    </div>
  );
}

function ValueControl({ value, entry, onChange }: { value: unknown; entry: KeyEntry | undefined; onChange: (v: unknown) => void }): ReactElement {
  if (entry?.scale === 'bool') {
    return (
      <select className="insp-select cond-value" aria-label="value" value={value === true ? 'true' : value === false ? 'false' : ''} onChange={(e) => onChange(e.target.value === 'true')}>
        {typeof value !== 'boolean' && <option value="">{String(value ?? '')}</option>}
        <option value="true">true</option>
        <option value="false">false</option>
      </select>
    );
  }
  if ((entry?.scale === 'option' || entry?.scale === 'list') && entry.options && entry.options.length > 0) {
    const text = typeof value === 'string' ? value : String(value ?? '');
    return (
      <select className="insp-select cond-value" aria-label="value" value={text} onChange={(e) => onChange(e.target.value)}>
        {!entry.options.includes(text) && <option value={text}>{text}</option>}
        {entry.options.map((o) => (
          <option key={o} value={o}>
            {o}
          </option>
        ))}
      </select>
    );
  }
  if (entry && NUMERIC_SCALES.has(entry.scale)) {
    return (
      <NumberInput
        value={value}
        min={0}
        max={valueMax(entry)}
        step="any"
        label="value"
        className="cond-value"
        onChange={(v) => {
          if (v !== null) onChange(v);
        }}
      />
    );
  }
  return (
    <input type="text" className="insp-input cond-value" aria-label="value" value={typeof value === 'string' ? value : String(value ?? '')} onChange={(e) => onChange(e.target.value)} />
  );
}

export { getAt };
