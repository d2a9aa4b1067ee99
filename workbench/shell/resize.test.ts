// @vitest-environment jsdom
// Dragging a side panel's grip: moving left widens, the width stays in range, and
// the drag ends on release, cancel, lost capture or a move without a button.
import { beginResize, clampWidth, resizeStore } from './resize';

function pointer(type: string, clientX: number, buttons = 1): PointerEvent {
  const e = new MouseEvent(type, { clientX, buttons, button: 0, bubbles: true, cancelable: true }) as unknown as PointerEvent;
  Object.defineProperty(e, 'pointerId', { value: 1 });
  return e;
}

function drag(moves: [number, number][], end: string) {
  const grip = document.createElement('div');
  const widths: number[] = [];
  const done: [number, boolean][] = [];
  beginResize(pointer('pointerdown', 1000), grip, {
    start: 420,
    min: 300,
    max: 760,
    onWidth: (w) => widths.push(w),
    onDone: (w, changed) => done.push([w, changed]),
  });
  expect(resizeStore.getState().active).toBe(true);
  for (const [x, buttons] of moves) grip.dispatchEvent(pointer('pointermove', x, buttons));
  if (end) grip.dispatchEvent(pointer(end, 0, 0));
  return { widths, done };
}

it('clamps a width to its range', () => {
  expect([clampWidth(10, 300, 760), clampWidth(500.4, 300, 760), clampWidth(9999, 300, 760)]).toEqual([300, 500, 760]);
});

it.each(['pointerup', 'pointercancel', 'lostpointercapture'])('widens to the left, clamped, and ends on %s', (end) => {
  const { widths, done } = drag([[900, 1], [0, 1]], end);
  expect(widths).toEqual([520, 760]);
  expect(done).toEqual([[760, true]]);
  expect(resizeStore.getState().active).toBe(false);
});

it('ends on a move with no button pressed, and reports no change when the width is back where it was', () => {
  const { widths, done } = drag([[950, 1], [1000, 1], [800, 0], [700, 1]], '');
  expect(widths).toEqual([470, 420]);
  expect(done).toEqual([[420, false]]);
});
