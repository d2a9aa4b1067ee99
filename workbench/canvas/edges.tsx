// The drawings of the Map's edges: flow edges with their label pill, and the dotted
// links from a feedback node's source.
import { memo, type CSSProperties, type ReactElement } from 'react';
import { BaseEdge, EdgeLabelRenderer, getBezierPath, type Edge, type EdgeProps } from '@xyflow/react';
import { displayMessage } from '../session/diagnostics';
import { useT } from '../shell/hooks';
import type { FlowData } from './items';
import { problemState } from './nodes';
import { renderCounts } from './renderCounts';

export type EdgeLook = { stroke: string; width: number; dash?: string; pill: 'taken' | 'error' | 'warning' | 'selected' | null };

/** Colour, width and dash of a flow edge: taken wins over problems, which win over selected. */
export function edgeLook(data: Pick<FlowData, 'fallback' | 'taken' | 'issues'>, selected: boolean): EdgeLook {
  const problems = problemState(data.issues);
  const dash = data.fallback ? '7 5' : undefined;
  if (data.taken) return { stroke: 'var(--ok)', width: 3, dash, pill: 'taken' };
  const width = selected ? 2.6 : 1.8;
  if (problems) return { stroke: `var(--${problems})`, width, dash, pill: problems };
  if (selected) return { stroke: 'var(--accent)', width, dash, pill: 'selected' };
  return { stroke: 'var(--border-strong)', width, dash, pill: null };
}

type FlowProps = EdgeProps<Edge<FlowData, 'flow'>>;

function Flow(props: FlowProps): ReactElement | null {
  renderCounts.flow++;
  const tt = useT();
  const { id, data, selected, sourceX, sourceY, targetX, targetY, sourcePosition, targetPosition } = props;
  if (!data) return null;
  const curvature = targetX < sourceX ? 0.6 : 0.25;
  const [path, labelX, labelY] = getBezierPath({ sourceX, sourceY, sourcePosition, targetX, targetY, targetPosition, curvature });
  const look = edgeLook(data, !!selected);
  const many = data.siblings > 1;
  const problems = problemState(data.issues);
  const showLabel = many || !data.fallback || problems !== null;
  const tip = [
    data.fallback ? tt('canvas.fallback') : data.label,
    ...(data.taken ? ['→ ' + (data.reason ?? '')] : []),
    ...(data.issues ?? []).map((p) => `${p.level === 'error' ? '✖' : '⚠'} ${displayMessage(p)}`),
  ].join('\n');
  const style: CSSProperties = { stroke: look.stroke, strokeWidth: look.width, strokeDasharray: look.dash };
  return (
    <>
      <BaseEdge id={id} path={path} style={style} markerEnd={`url(#cv-arrow-${look.pill ?? 'plain'})`} interactionWidth={18} />
      {showLabel && (
        <EdgeLabelRenderer>
          <div
            className={`cv-pill nodrag nopan${look.pill ? ' ' + look.pill : ''}`}
            style={{ transform: `translate(-50%, -50%) translate(${labelX}px, ${labelY}px)` }}
            title={tip}
            data-edge={data.index}
          >
            {many && <span className="cv-order">{data.order}</span>}
            {!data.fallback && <span className="cv-cond">{data.label}</span>}
            {data.fallback && many && <span className="cv-else">{tt('canvas.otherwise')}</span>}
            {problems && <span className={`cv-mark ${problems}`}>{problems === 'error' ? '✖' : '⚠'}</span>}
          </div>
        </EdgeLabelRenderer>
      )}
    </>
  );
}

function Link(props: EdgeProps): ReactElement {
  const { sourceX, sourceY, targetX, targetY, sourcePosition, targetPosition } = props;
  const [path] = getBezierPath({ sourceX, sourceY, sourcePosition, targetX, targetY, targetPosition, curvature: 0.35 });
  return <path className="cv-link" d={path} fill="none" />;
}

export const edgeTypes = {
  flow: memo(Flow),
  from: memo(Link),
};

/** The arrowheads, one per colour state, shared by every edge. */
export function ArrowMarkers(): ReactElement {
  const kinds: [string, string][] = [
    ['plain', 'var(--border-strong)'],
    ['selected', 'var(--accent)'],
    ['error', 'var(--error)'],
    ['warning', 'var(--warning)'],
    ['taken', 'var(--ok)'],
  ];
  return (
    <svg className="cv-markers" aria-hidden="true" width="0" height="0">
      <defs>
        {kinds.map(([name, color]) => (
          <marker
            key={name}
            id={`cv-arrow-${name}`}
            viewBox="-16 -8 16 16"
            markerWidth="16"
            markerHeight="16"
            markerUnits="userSpaceOnUse"
            orient="auto-start-reverse"
            refX="0"
            refY="0"
          >
            <polygon points="-16,-8 0,0 -16,8" style={{ fill: color, stroke: "none" }} />
          </marker>
        ))}
      </defs>
    </svg>
  );
}

