// Viewport arithmetic: fitting with its zoom limits and the wide-graph rule, focus on
// a node, the steady view on width changes, and the remembered viewport.
import { describe, expect, it } from 'vitest';
import { boundsOf, fitViewport, focusViewport, rememberedViewport, steadyViewport, visibleCentre } from './fitting';

const canvas = { width: 1000, height: 600 };

describe('fitting the graph', () => {
  it.each([
    ['a small graph is not enlarged beyond 1 and is centred', { x: 0, y: 0, width: 200, height: 100 }, { x: 400, y: 250, zoom: 1 }],
    ['a medium graph shrinks to fit with the margin', { x: 100, y: 0, width: 1760, height: 200 }, { x: (1000 - 880) / 2 - 50, y: 300 - 50, zoom: 0.5 }],
    ['a huge graph stops at 0.35 and starts 40 from the left', { x: 100, y: 100, width: 10000, height: 400 }, { x: 40 - 35, y: 300 - 70 - 35, zoom: 0.35 }],
  ])('%s', (_name, bounds, expected) => {
    const vp = fitViewport(bounds, canvas);
    expect(vp.zoom).toBeCloseTo(expected.zoom, 5);
    expect(vp.x).toBeCloseTo(expected.x, 5);
    expect(vp.y).toBeCloseTo(expected.y, 5);
  });

  it('bounds of nothing is nothing; of rectangles their union', () => {
    expect(boundsOf([])).toBeNull();
    expect(boundsOf([{ x: 0, y: 0, width: 10, height: 10 }, { x: -5, y: 20, width: 10, height: 5 }])).toEqual({ x: -5, y: 0, width: 15, height: 25 });
  });
});

describe('focus and steadiness', () => {
  it('brings a node into view centred, zoom capped', () => {
    const vp = focusViewport({ x: 1000, y: 1000, width: 220, height: 92 }, canvas, 1.1, 0.6);
    expect(vp.zoom).toBe(1.1);
    expect(visibleCentre(vp, canvas)).toEqual({ x: 1110, y: 1046 });
  });

  it('moves the pan by half a width change, then keeps a lone selected node 24 from the edges', () => {
    expect(steadyViewport({ x: 100, y: 7, zoom: 1 }, 1000, 700, null)).toEqual({ x: -50, y: 7, zoom: 1 });
    // The node sat at 650…870 on screen; after the shift it would end at 720 of 700: pulled back to 676.
    const vp = steadyViewport({ x: 0, y: 0, zoom: 1 }, 1000, 700, { x: 650, y: 0, width: 220, height: 92 });
    expect(vp.x).toBe(-150 - (870 - 150 - 676));
  });

  it('remembers whole-number pan and a zoom with three decimals', () => {
    expect(rememberedViewport({ x: 10.6, y: -3.2, zoom: 0.123456 })).toEqual({ x: 11, y: -3, zoom: 0.123 });
  });
});
