// Viewport arithmetic of the Map: fitting the graph, bringing a node or an edge
// into view, and keeping the view steady when the canvas changes width.
import type { Point, Size } from './items';

export interface Viewport {
  x: number;
  y: number;
  zoom: number;
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export const ZOOM_MIN = 0.1;
export const ZOOM_MAX = 2.5;
export const FIT_MARGIN = 0.12;
export const FIT_ZOOM = { min: 0.35, max: 1 } as const;
export const WIDE_LEFT = 40;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The smallest rectangle holding all the given ones; null for none. */
export function boundsOf(rects: Iterable<Rect>): Rect | null {
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (const r of rects) {
    x0 = Math.min(x0, r.x);
    y0 = Math.min(y0, r.y);
    x1 = Math.max(x1, r.x + r.width);
    y1 = Math.max(y1, r.y + r.height);
  }
  return x0 === Infinity ? null : { x: x0, y: y0, width: x1 - x0, height: y1 - y0 };
}

/**
 * The viewport showing the whole graph: zoom that fits it with a margin of 12% of the
 * canvas (split over both sides), limited to 0.35 … 1, centred; a graph still wider
 * than the canvas starts 40 from the left edge instead.
 */
export function fitViewport(bounds: Rect, canvas: Size): Viewport {
  const usableW = canvas.width * (1 - FIT_MARGIN);
  const usableH = canvas.height * (1 - FIT_MARGIN);
  const zx = bounds.width > 0 ? usableW / bounds.width : FIT_ZOOM.max;
  const zy = bounds.height > 0 ? usableH / bounds.height : FIT_ZOOM.max;
  const zoom = clamp(Math.min(zx, zy), FIT_ZOOM.min, FIT_ZOOM.max);
  const y = (canvas.height - bounds.height * zoom) / 2 - bounds.y * zoom;
  const x =
    bounds.width * zoom > canvas.width
      ? WIDE_LEFT - bounds.x * zoom
      : (canvas.width - bounds.width * zoom) / 2 - bounds.x * zoom;
  return { x, y, zoom };
}

/** The viewport bringing a rectangle into view with a margin of `margin` times its size, zoom at most `maxZoom`. */
export function focusViewport(rect: Rect, canvas: Size, maxZoom: number, margin: number): Viewport {
  const w = rect.width * (1 + 2 * margin);
  const h = rect.height * (1 + 2 * margin);
  const zoom = clamp(Math.min(w > 0 ? canvas.width / w : maxZoom, h > 0 ? canvas.height / h : maxZoom, maxZoom), ZOOM_MIN, ZOOM_MAX);
  const cx = rect.x + rect.width / 2;
  const cy = rect.y + rect.height / 2;
  return { x: canvas.width / 2 - cx * zoom, y: canvas.height / 2 - cy * zoom, zoom };
}

export const STEADY_EDGE = 24;

/**
 * The viewport after the canvas changed from `oldWidth` to `newWidth`: the pan moves by
 * half the change, then a lone selected node is kept at least 24 from both side edges.
 */
export function steadyViewport(vp: Viewport, oldWidth: number, newWidth: number, selected: Rect | null): Viewport {
  let x = vp.x + (newWidth - oldWidth) / 2;
  if (selected) {
    const right = (selected.x + selected.width) * vp.zoom + x;
    if (right > newWidth - STEADY_EDGE) x -= right - (newWidth - STEADY_EDGE);
    const leftAfter = selected.x * vp.zoom + x;
    if (leftAfter < STEADY_EDGE) x += STEADY_EDGE - leftAfter;
  }
  return { x, y: vp.y, zoom: vp.zoom };
}

/** The point of the graph at the centre of the canvas. */
export function visibleCentre(vp: Viewport, canvas: Size): Point {
  return { x: (canvas.width / 2 - vp.x) / vp.zoom, y: (canvas.height / 2 - vp.y) / vp.zoom };
}

/** The viewport as remembered per document: whole-number pan, zoom to 3 decimals. */
export function rememberedViewport(vp: Viewport): Viewport {
  return { x: Math.round(vp.x) + 0, y: Math.round(vp.y) + 0, zoom: Math.round(vp.zoom * 1000) / 1000 };
}
