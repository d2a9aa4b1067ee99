// Counts of component renders on the Map, read by the benchmarks to show that a drag
// or a keystroke redraws only what changed. Incrementing a number costs nothing.
export const renderCounts = { card: 0, diamond: 0, flow: 0, frame: 0 };

export function resetRenderCounts(): void {
  renderCounts.card = 0;
  renderCounts.diamond = 0;
  renderCounts.flow = 0;
  renderCounts.frame = 0;
}
