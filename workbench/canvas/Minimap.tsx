// The Map's minimap: every node as a rectangle in its type colour (one path per
// colour, rebuilt only when the node items change), the visible area as a window in a
// mask, and pointer and wheel gestures that move and zoom the view. Panning only moves
// the window: nothing per node runs for it.
import { memo, useCallback, useMemo, useRef, type PointerEvent as ReactPointerEvent, type ReactElement, type WheelEvent as ReactWheelEvent } from 'react';
import { Panel, useReactFlow, useStore, type ReactFlowState } from '@xyflow/react';
import type { FrameItem, NodeItem } from './items';
import { itemSize } from './items';
import { ZOOM_MAX, ZOOM_MIN, type Rect } from './fitting';
import { visualOf } from './visuals';

export const MINIMAP_WIDTH = 200;
export const MINIMAP_HEIGHT = 150;
// Room around the drawing, in minimap pixels, as the toolkit's minimap leaves.
const OFFSET = 5;

interface Shapes {
  /** One path of rectangles per type colour. */
  paths: { color: string; d: string }[];
  bounds: Rect | null;
}

/** The minimap's drawing of the node items (frames only widen the bounds). */
export function minimapShapes(nodes: readonly NodeItem[], frames: readonly FrameItem[]): Shapes {
  const byColor = new Map<string, string[]>();
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (const n of nodes) {
    const { width, height } = itemSize(n);
    const { x, y } = n.position;
    const color = visualOf(n.data.nodeType).color;
    let parts = byColor.get(color);
    if (!parts) byColor.set(color, (parts = []));
    parts.push(`M${x},${y}h${width}v${height}h${-width}z`);
    x0 = Math.min(x0, x);
    y0 = Math.min(y0, y);
    x1 = Math.max(x1, x + width);
    y1 = Math.max(y1, y + height);
  }
  for (const f of frames) {
    x0 = Math.min(x0, f.position.x);
    y0 = Math.min(y0, f.position.y);
    x1 = Math.max(x1, f.position.x + f.data.width);
    y1 = Math.max(y1, f.position.y + f.data.height);
  }
  return {
    paths: [...byColor].map(([color, parts]) => ({ color, d: parts.join('') })),
    bounds: x0 === Infinity ? null : { x: x0, y: y0, width: x1 - x0, height: y1 - y0 },
  };
}

export interface MinimapView {
  /** The viewBox: the drawing and the visible area, scaled into the minimap with a margin. */
  x: number;
  y: number;
  width: number;
  height: number;
  /** Graph units per minimap pixel. */
  scale: number;
  /** The visible area in graph coordinates. */
  visible: Rect;
}

/** Where the minimap looks, given the drawing's bounds and the canvas's viewport and size. */
export function minimapView(bounds: Rect | null, transform: readonly [number, number, number], size: { width: number; height: number }): MinimapView {
  const [tx, ty, zoom] = transform;
  const visible = { x: -tx / zoom + 0, y: -ty / zoom + 0, width: size.width / zoom, height: size.height / zoom };
  const box = bounds
    ? (() => {
        const x = Math.min(bounds.x, visible.x);
        const y = Math.min(bounds.y, visible.y);
        return {
          x,
          y,
          width: Math.max(bounds.x + bounds.width, visible.x + visible.width) - x,
          height: Math.max(bounds.y + bounds.height, visible.y + visible.height) - y,
        };
      })()
    : visible;
  const scale = Math.max(box.width / MINIMAP_WIDTH, box.height / MINIMAP_HEIGHT) || 1;
  const viewWidth = scale * MINIMAP_WIDTH;
  const viewHeight = scale * MINIMAP_HEIGHT;
  const offset = OFFSET * scale;
  return {
    x: box.x - (viewWidth - box.width) / 2 - offset,
    y: box.y - (viewHeight - box.height) / 2 - offset,
    width: viewWidth + 2 * offset,
    height: viewHeight + 2 * offset,
    scale,
    visible,
  };
}

const viewportOf = (s: ReactFlowState) => ({ tx: s.transform[0], ty: s.transform[1], zoom: s.transform[2], width: s.width, height: s.height, label: s.ariaLabelConfig['minimap.ariaLabel'] });
const sameViewport = (a: ReturnType<typeof viewportOf>, b: ReturnType<typeof viewportOf>) =>
  a.tx === b.tx && a.ty === b.ty && a.zoom === b.zoom && a.width === b.width && a.height === b.height && a.label === b.label;

const Shapes = memo(function Shapes({ paths }: { paths: Shapes['paths'] }): ReactElement {
  return (
    <g className="cv-minimap-nodes">
      {paths.map((p) => (
        <path key={p.color} d={p.d} fill={p.color} stroke={p.color} strokeWidth={2} vectorEffect="non-scaling-stroke" />
      ))}
    </g>
  );
});

function MinimapComponent({ nodes, frames }: { nodes: readonly NodeItem[]; frames: readonly FrameItem[] }): ReactElement {
  const flow = useReactFlow();
  const vp = useStore(viewportOf, sameViewport);
  const shapes = useMemo(() => minimapShapes(nodes, frames), [nodes, frames]);
  const view = minimapView(shapes.bounds, [vp.tx, vp.ty, vp.zoom], vp);
  const svg = useRef<SVGSVGElement>(null);
  // Graph units per screen pixel of the minimap, fixed for one drag: the minimap's own
  // framing follows the view, so a drag moves the view by the pointer's movement.
  const drag = useRef<{ x: number; y: number; unit: number } | null>(null);

  // A press centres the view on that point; dragging then moves it along with the pointer.
  const onPointerDown = useCallback(
    (e: ReactPointerEvent<SVGSVGElement>) => {
      const matrix = svg.current?.getScreenCTM();
      if (e.button !== 0 || !matrix) return;
      e.currentTarget.setPointerCapture?.(e.pointerId);
      drag.current = { x: e.clientX, y: e.clientY, unit: 1 / matrix.a };
      const p = new DOMPoint(e.clientX, e.clientY).matrixTransform(matrix.inverse());
      const { zoom } = flow.getViewport();
      void flow.setViewport({ x: vp.width / 2 - p.x * zoom, y: vp.height / 2 - p.y * zoom, zoom });
    },
    [flow, vp.width, vp.height],
  );
  const onPointerMove = useCallback(
    (e: ReactPointerEvent<SVGSVGElement>) => {
      const d = drag.current;
      if (!d) return;
      const { x, y, zoom } = flow.getViewport();
      void flow.setViewport({ x: x - (e.clientX - d.x) * d.unit * zoom, y: y - (e.clientY - d.y) * d.unit * zoom, zoom });
      d.x = e.clientX;
      d.y = e.clientY;
    },
    [flow],
  );
  const onPointerUp = useCallback((e: ReactPointerEvent<SVGSVGElement>) => {
    drag.current = null;
    e.currentTarget.releasePointerCapture?.(e.pointerId);
  }, []);
  const onWheel = useCallback(
    (e: ReactWheelEvent<SVGSVGElement>) => {
      const { zoom } = flow.getViewport();
      const next = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom * Math.pow(2, -e.deltaY * 0.002)));
      if (next !== zoom) void flow.zoomTo(next);
    },
    [flow],
  );

  const { x, y, width, height, scale, visible } = view;
  const m = OFFSET * scale;
  return (
    <Panel position="bottom-right" className="react-flow__minimap cv-minimap">
      <svg
        ref={svg}
        width={MINIMAP_WIDTH}
        height={MINIMAP_HEIGHT}
        viewBox={`${x} ${y} ${width} ${height}`}
        className="react-flow__minimap-svg"
        role="img"
        aria-label={vp.label}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerUp}
        onWheel={onWheel}
      >
        <Shapes paths={shapes.paths} />
        <path
          className="react-flow__minimap-mask"
          d={`M${x - m},${y - m}h${width + 2 * m}v${height + 2 * m}h${-width - 2 * m}z M${visible.x},${visible.y}h${visible.width}v${visible.height}h${-visible.width}z`}
          fillRule="evenodd"
          pointerEvents="none"
        />
      </svg>
    </Panel>
  );
}

export const Minimap = memo(MinimapComponent);
