// The minimap's drawing: one path per type colour, bounds that take in the frames and
// the visible area, and a view that keeps the minimap's proportions.
import { describe, expect, it } from 'vitest';
import type { FrameItem, NodeItem } from './items';
import { MINIMAP_HEIGHT, MINIMAP_WIDTH, minimapShapes, minimapView } from './Minimap';

const item = (id: string, nodeType: string, x: number, y: number, measured?: { width: number; height: number }): NodeItem =>
  ({ id, type: 'card', position: { x, y }, data: { id, nodeType }, selected: false, placed: true, measured }) as unknown as NodeItem;

describe('minimap shapes', () => {
  it('groups rectangles by type colour at their drawn size and bounds nodes and frames', () => {
    const frame = { position: { x: -28, y: -46 }, data: { width: 600, height: 400 } } as unknown as FrameItem;
    const shapes = minimapShapes(
      [item('sm1', 'static-md', 0, 0), item('q1', 'quiz', 300, 0, { width: 220, height: 130 }), item('sm2', 'static-md', 0, 200), item('c1', 'choice', 600, 500)],
      [frame],
    );
    expect(shapes.paths).toEqual([
      { color: '#4f7cff', d: 'M0,0h220v92h-220zM0,200h220v92h-220z' },
      { color: '#f08c00', d: 'M300,0h220v130h-220z' },
      { color: '#0ca678', d: 'M600,500h120v120h-120z' },
    ]);
    expect(shapes.bounds).toEqual({ x: -28, y: -46, width: 748, height: 666 });
    expect(minimapShapes([], []).bounds).toBeNull();
  });
});

describe('minimap view', () => {
  it('takes in the drawing and the visible area, in the minimap proportions, with the visible window', () => {
    // Zoom 0.5, panned so the canvas (800 × 600) shows graph x 200…1800, y -100…1100.
    const view = minimapView({ x: 0, y: 0, width: 1000, height: 300 }, [-100, 50, 0.5], { width: 800, height: 600 });
    expect(view.visible).toEqual({ x: 200, y: -100, width: 1600, height: 1200 });
    // The box 0…1800 × -100…1100 is wider than 4:3 would need: width decides the scale.
    expect(view.scale).toBeCloseTo(1800 / MINIMAP_WIDTH);
    // The height follows the minimap's proportions (plus the same margin on every side).
    expect(view.height - (view.width - (1800 / MINIMAP_WIDTH) * MINIMAP_WIDTH)).toBeCloseTo(view.scale * MINIMAP_HEIGHT);
    expect(view.x).toBeLessThan(0);
    expect(view.x + view.width).toBeGreaterThan(1800);
    expect(view.y).toBeLessThan(-100);
    expect(view.y + view.height).toBeGreaterThan(1100);
  });

  it('without nodes looks at the visible area alone', () => {
    const view = minimapView(null, [0, 0, 1], { width: 400, height: 300 });
    expect(view.visible).toEqual({ x: 0, y: 0, width: 400, height: 300 });
    expect(view.scale).toBeCloseTo(2);
  });
});
