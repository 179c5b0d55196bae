// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { graphPoints } from './graph';

const pairs = (points: string) => points.split(' ').map((p) => p.split(',').map(Number));

describe('graph points', () => {
  it.each([
    [[], 0, '0,36 100,36'],
    [[], 50, '0,36 100,18'],
    [[80], 25, '0,36 100,27'], // one reading is not a line: drawn from zero to the current value
    [[0, 100], 7, '0,36 100,0'],
    [[-20, 150], 0, '0,36 100,0'], // readings outside 0..100 stay inside the drawing
  ])('history %j with current %d gives %s', (history, current, points) => {
    expect(graphPoints(history, current)).toBe(points);
  });

  it('spreads 24 values evenly from the left to the right edge at full precision', () => {
    const history = Array.from({ length: 24 }, (_, i) => i * 4);
    const points = pairs(graphPoints(history, 0));
    expect(points).toHaveLength(24);
    points.forEach(([x, y], i) => {
      expect(x).toBe((i / 23) * 100);
      expect(y).toBe(36 - ((i * 4) / 100) * 36);
    });
    expect(graphPoints(history, 0).split(' ')[1]).toBe(`${100 / 23},${36 - 0.04 * 36}`);
  });
});
