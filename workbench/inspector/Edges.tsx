// Edges in the inspector: the outgoing-edge list at the foot of every node
// inspector, and the edge editor shown when an edge alone is selected.
import { useMemo, type ReactElement } from 'react';
import { courseEdges, courseNodes, isObject, member, nodeId, pickText } from '../../course/model';
import { conditionText, nodeKeyCatalogue } from '../../course/progress';
import { deleteEdges, moveEdge } from '../../course/operations';
import { useT } from '../shell/hooks';
import { docOps } from '../session/documentStore';
import { displayMessage, type Problem } from '../session/diagnostics';
import { ConditionBuilder } from './ConditionBuilder';
import { firstCondition } from './conditionEdit';
import { useCanvasLang, useCourseKeys, useDocValue, useNodes } from './edit';
import { Field, RowTools, Section } from './fields';
import { help } from './help';

type Obj = Record<string, unknown>;

const useEdges = (): unknown[] => useDocValue((s) => courseEdges(s.course));
const useEdgeProblems = (): Record<number, Problem[]> | undefined => useDocValue((s) => s.diagnostics?.byEdge);

function titleOf(nodes: readonly unknown[], id: unknown, lang: string): string {
  const n = nodes.find((x) => nodeId(x) === id);
  return n === undefined ? '?' : pickText(member(n, 'title'), lang);
}

/** The indexes in `edges` of a node's outgoing edges, in evaluation order. */
export function outgoing(edges: readonly unknown[], id: string): number[] {
  const out: number[] = [];
  edges.forEach((e, i) => member(e, 'from') === id && out.push(i));
  return out;
}

function problemClass(list: readonly Problem[] | undefined): string {
  if (!list || list.length === 0) return '';
  return list.some((p) => p.level === 'error') ? ' error' : ' warning';
}

export function OutgoingEdges({ id }: { id: string }): ReactElement {
  const tr = useT();
  const edges = useEdges();
  const nodes = useNodes();
  const lang = useCanvasLang();
  const problems = useEdgeProblems();
  const mine = useMemo(() => outgoing(edges, id), [edges, id]);
  return (
    <Section title={tr('edges.outgoing')} help={help('', 'edges')} className="insp-edges">
      {mine.length === 0 ? (
        <p className="muted">{tr('edges.none')}</p>
      ) : (
        <ol className="insp-edge-list">
          {mine.map((index, position) => {
            const e = edges[index];
            const when = member(e, 'when');
            const list = problems?.[index];
            return (
              <li key={index} className={`insp-edge${problemClass(list)}`}>
                <span className="insp-edge-n">{position + 1}</span>
                <button
                  type="button"
                  className="insp-edge-link"
                  title={list?.map(displayMessage).join('\n') || undefined}
                  onClick={() => docOps.select({ nodes: [], edge: index })}
                >
                  <span className="mono">{`→ ${String(member(e, 'to') ?? '?')}`}</span> <span className="muted">{titleOf(nodes, member(e, 'to'), lang)}</span>
                  <br />
                  {when === undefined || when === null ? (
                    <em className="muted">{tr('edges.fallback')}</em>
                  ) : (
                    <span className="mono">{conditionText(when)}</span>
                  )}
                </button>
                <RowTools
                  index={position}
                  count={mine.length}
                  onMove={(a, b) => docOps.apply((c) => moveEdge(c, id, a, b), 'reorder')}
                  removable
                  onRemove={() => docOps.apply((c) => deleteEdges(c, [index]), 'delete-edge')}
                />
              </li>
            );
          })}
        </ol>
      )}
      <p className="insp-hint">{tr('edges.orderHint')}</p>
    </Section>
  );
}

/** A change of one edge, labelled "edge" + index + ":" + tag. */
function editEdge(index: number, tag: string, change: (edge: Obj) => void): void {
  docOps.apply((c) => {
    const edges = member(c, 'edges');
    if (Array.isArray(edges) && isObject(edges[index])) change(edges[index] as Obj);
  }, `edge${index}:${tag}`);
}

export function EdgeEditor({ index }: { index: number }): ReactElement {
  const tr = useT();
  const edge = useDocValue((s) => courseEdges(s.course)[index]);
  const edges = useEdges();
  const nodes = useNodes();
  const lang = useCanvasLang();
  const problems = useEdgeProblems()?.[index] ?? [];
  const keys = useCourseKeys();
  if (!isObject(edge)) return <p className="insp-empty muted">{tr('insp.nothing')}</p>;
  const from = typeof edge.from === 'string' ? edge.from : '';
  const to = typeof edge.to === 'string' ? edge.to : '';
  const siblings = outgoing(edges, from);
  const position = siblings.indexOf(index);
  const when = edge.when;
  const ids = courseNodes({ nodes }).map(nodeId).filter((x): x is string => x !== undefined);
  return (
    <div className="insp-edge-editor">
      <div className="insp-header">
        <span className="insp-type-pill">{tr('edges.edge')}</span>
        <p className="insp-type-desc">{help('edge')}</p>
      </div>
      {problems.map((p, i) => (
        <div key={i} className={`insp-notice ${p.level === 'error' ? 'error' : 'warning'}`}>
          {displayMessage(p)}
        </div>
      ))}
      <div className="insp-pair">
        <Field label={tr('edges.from')} help={help('edge', 'from')}>
          <button type="button" className="btn insp-wide" onClick={() => from && docOps.select({ nodes: [from], edge: null })}>
            {`${from} — ${titleOf(nodes, from, lang)}`}
          </button>
        </Field>
        <Field label={tr('edges.to')} help={help('edge', 'to')}>
          <select className="insp-select" aria-label={tr('edges.to')} value={to} onChange={(e) => editEdge(index, 'to', (ed) => void (ed.to = e.target.value))}>
            {!ids.includes(to) && <option value={to}>{`${to} (?)`}</option>}
            {ids.map((nid) => (
              <option key={nid} value={nid}>
                {`${nid} — ${titleOf(nodes, nid, lang)}`}
              </option>
            ))}
          </select>
        </Field>
      </div>
      <Field label={tr('edges.position')} help={tr('edges.orderHint')}>
        <div className="insp-row">
          <span>{`${position + 1} / ${siblings.length}`}</span>
          <RowTools index={position} count={siblings.length} onMove={(a, b) => docOps.apply((c) => moveEdge(c, from, a, b), 'reorder')} />
        </div>
      </Field>
      <Field label={tr('edges.condition')} help={help('edge', 'when')}>
        {when !== undefined && when !== null ? (
          <>
            <ConditionBuilder condition={when} keys={keys} onChange={(next) => editEdge(index, 'when', (ed) => void (ed.when = next))} />
            <button type="button" className="link danger" onClick={() => editEdge(index, 'fallback', (ed) => void delete ed.when)}>
              {tr('edges.makeFallback')}
            </button>
          </>
        ) : (
          <>
            <p className="muted">{tr('edges.isFallback')}</p>
            <button
              type="button"
              className="insp-add"
              onClick={() => {
                const source = courseNodes({ nodes }).find((n) => nodeId(n) === from);
                const first = firstCondition(nodeKeyCatalogue(source, lang));
                editEdge(index, 'add-condition', (ed) => void (ed.when = first));
              }}
            >
              {'+ ' + tr('edges.addCondition')}
            </button>
          </>
        )}
      </Field>
    </div>
  );
}
