// The inspector panel: what is selected decides what it edits (an edge, several
// nodes, one node, or the course information).
import { memo, type ReactElement } from 'react';
import { isNodeType, isJudgementType } from '../../course/model';
import { useT } from '../shell/hooks';
import type { Problem } from '../session/diagnostics';
import { CourseInfo } from './CourseInfo';
import { EdgeEditor, OutgoingEdges } from './Edges';
import { useDocValue, useNode } from './edit';
import { JudgementEditor } from './JudgementEditor';
import { NodeHeader, ProblemsBox } from './NodeHeader';
import { nodeIndex } from './paths';
import { BoolEditor, DynamicEditor, FormEditor, QuizEditor, StaticEditor } from './TypeEditors';

const NO_PROBLEMS: Problem[] = [];

export function Inspector(): ReactElement | null {
  const tr = useT();
  const hasCourse = useDocValue((s) => s.course != null);
  const nodes = useDocValue((s) => s.selection.nodes);
  const edge = useDocValue((s) => s.selection.edge);
  const one = nodes.length === 1 ? nodes[0] : null;
  const exists = useDocValue((s) => one !== null && nodeIndex(s.course, one) >= 0);
  if (!hasCourse) return null;
  let body: ReactElement;
  if (edge !== null && nodes.length === 0) body = <EdgeEditor key={`edge${edge}`} index={edge} />;
  else if (nodes.length > 1) body = <p className="insp-many">{tr('insp.many', { n: nodes.length })}</p>;
  else if (one !== null && exists) body = <NodeInspector key={`node:${one}`} id={one} />;
  else body = <CourseInfo />;
  return (
    <div className="insp" role="region" aria-label={tr('insp.panel')}>
      {body}
    </div>
  );
}

const NodeInspector = memo(function NodeInspector({ id }: { id: string }): ReactElement | null {
  const node = useNode(id);
  const problems = useDocValue((s) => s.diagnostics?.byNode[id] ?? NO_PROBLEMS);
  if (!node) return null;
  const type = node.type;
  return (
    <div className="insp-node" data-node={id}>
      <NodeHeader node={node} />
      <ProblemsBox problems={problems} />
      {type === 'static-md' || type === 'static-html' ? <StaticEditor node={node} /> : null}
      {type === 'dynamic-md' || type === 'dynamic-html' ? <DynamicEditor node={node} /> : null}
      {type === 'bool' ? <BoolEditor node={node} /> : null}
      {type === 'quiz' ? <QuizEditor node={node} /> : null}
      {type === 'form' ? <FormEditor node={node} /> : null}
      {isJudgementType(type) ? <JudgementEditor node={node} /> : null}
      {!isNodeType(type) ? null : null}
      <OutgoingEdges id={id} />
    </div>
  );
});
