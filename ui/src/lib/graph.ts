// Points of a metric card's line in its 100 x 36 drawing: oldest value on the left edge, 0 % on the
// bottom edge, 100 % on the top edge.

export const kGraphWidth = 100;
export const kGraphHeight = 36;

export function graphPoints(history: readonly number[], current: number): string {
  // A single reading cannot make a line, so it is drawn rising from zero.
  const series = history.length > 1 ? history : [0, current];
  const last = series.length - 1;
  return series
    .map((value, i) => {
      const x = (i / last) * kGraphWidth;
      const y = kGraphHeight - (Math.min(100, Math.max(0, value)) / 100) * kGraphHeight;
      return `${x},${y}`;
    })
    .join(' ');
}
