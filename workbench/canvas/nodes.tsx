// The drawings of the Map's node items: type cards, judgement diamonds and section
// frames. Each redraws only when its own data or state changes.
import { memo, type ReactElement } from 'react';
import { Handle, Position, type Node, type NodeProps } from '@xyflow/react';
import type { Problem } from '../../checker/problem';
import { displayMessage, displayPlace } from '../session/diagnostics';
import { useT } from '../shell/hooks';
import type { FrameData, NodeData } from './items';
import { renderCounts } from './renderCounts';
import { isKnownType, visualOf } from './visuals';

/** One tooltip line per problem: mark, place, message. */
export function problemLines(problems: readonly Problem[]): string {
  return problems.map((p) => `${p.level === 'error' ? '✖' : '⚠'} ${displayPlace(p)}: ${displayMessage(p)}`).join('\n');
}

export function problemState(problems: readonly Problem[] | null): 'error' | 'warning' | null {
  if (!problems || problems.length === 0) return null;
  return problems.some((p) => p.level === 'error') ? 'error' : 'warning';
}

function Badge({ problems }: { problems: readonly Problem[] | null }): ReactElement | null {
  if (!problems || problems.length === 0) return null;
  const errors = problems.filter((p) => p.level === 'error').length;
  return (
    <span className={`cv-badge ${errors > 0 ? 'error' : 'warning'}`} title={problemLines(problems)}>
      {errors > 0 ? `✖ ${errors}` : `⚠ ${problems.length}`}
    </span>
  );
}

function stateClasses(data: NodeData, selected: boolean | undefined): string {
  const state = problemState(data.problems);
  return [selected ? 'selected' : '', state ?? '', data.trail ? `trail-${data.trail}` : ''].filter(Boolean).join(' ');
}

type CardProps = NodeProps<Node<NodeData, 'card'>>;

function Card({ data, selected }: CardProps): ReactElement {
  renderCounts.card++;
  const tt = useT();
  const visual = visualOf(data.nodeType);
  const typeName = isKnownType(data.nodeType) ? tt('type.' + data.nodeType) : data.nodeType || '?';
  return (
    <div className={`cv-card ${stateClasses(data, selected)}`} style={{ borderTopColor: visual.color }} data-node={data.id}>
      <Handle type="target" position={Position.Left} className="cv-handle" />
      <div className="cv-head">
        <span className="cv-icon" style={{ color: visual.color }}>
          {visual.icon}
        </span>
        <span className="cv-id">{data.id}</span>
        <span className="cv-type">{typeName}</span>
        {data.start && (
          <span className="cv-start" title={tt('canvas.start')}>
            ▶
          </span>
        )}
      </div>
      <div className={`cv-title${data.title ? '' : ' untitled'}`}>{data.title || tt('canvas.untitled')}</div>
      <Badge problems={data.problems} />
      <Handle type="source" position={Position.Right} className="cv-handle" />
    </div>
  );
}

type DiamondProps = NodeProps<Node<NodeData, 'diamond'>>;

function Diamond({ data, selected }: DiamondProps): ReactElement {
  renderCounts.diamond++;
  const tt = useT();
  const visual = visualOf(data.nodeType);
  return (
    <div className={`cv-diamond ${stateClasses(data, selected)}`} data-node={data.id} title={isKnownType(data.nodeType) ? tt('type.' + data.nodeType) : data.nodeType}>
      <Handle type="target" position={Position.Left} className="cv-handle" />
      <div className="cv-rhombus" style={{ borderColor: visual.color }} />
      <div className="cv-diamond-inner">
        <span className="cv-icon" style={{ color: visual.color }}>
          {visual.icon}
        </span>
        <span className="cv-id">{data.id}</span>
        {data.forced && <span className="cv-forced">{tt('preview.forced')}</span>}
        {data.start && (
          <span className="cv-start" title={tt('canvas.start')}>
            ▶
          </span>
        )}
      </div>
      <div className={`cv-diamond-title${data.title ? '' : ' untitled'}`}>{data.title || tt('canvas.untitled')}</div>
      <Badge problems={data.problems} />
      <Handle type="source" position={Position.Right} className="cv-handle" />
    </div>
  );
}

type FrameProps = NodeProps<Node<FrameData, 'section'>>;

function Frame({ data }: FrameProps): ReactElement {
  renderCounts.frame++;
  const tt = useT();
  const title = data.title ?? tt('canvas.section', { n: data.number });
  return (
    <div
      className="cv-frame"
      style={{ width: data.width, height: data.height, borderColor: data.color, background: `${data.color}0f` }}
      data-section={data.number}
    >
      <span className="cv-section-label" style={{ color: data.color }}>
        {`${data.number}. ${title}`}
      </span>
    </div>
  );
}

const sameNodeProps = (a: { data: unknown; selected?: boolean }, b: { data: unknown; selected?: boolean }) =>
  a.data === b.data && a.selected === b.selected;

export const nodeTypes = {
  card: memo(Card, sameNodeProps),
  diamond: memo(Diamond, sameNodeProps),
  section: memo(Frame, (a, b) => a.data === b.data),
};
