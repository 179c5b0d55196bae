// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { backgroundLoad, healthText, ringDegrees, startupLoad, suggestedMode, visibleFindings } from './health';

describe('score labels', () => {
  it.each([
    [100, 'System Health: Great', 'Light', 'Normal'],
    [85, 'System Health: Great', 'Light', 'Normal'],
    [84, 'System Health: Good', 'Moderate', 'Active'],
    [70, 'System Health: Good', 'Moderate', 'Active'],
    [69, 'System Health: Needs Attention', 'Heavy', 'Busy'],
    [0, 'System Health: Needs Attention', 'Heavy', 'Busy'],
  ])('score %i: %s, %s, %s', (score, health, startup, background) => {
    expect([healthText(score), startupLoad(score), backgroundLoad(score)]).toEqual([health, startup, background]);
  });

  it.each([
    [50, 180],
    [100, 360],
    [150, 360],
    [-5, 0],
  ])('score %i paints the ring to %i degrees', (score, degrees) => {
    expect(ringDegrees(score)).toBeCloseTo(degrees, 10);
  });
});

describe('suggested mode', () => {
  it.each([
    [71, 20, 'Performance'],
    [10, 86, 'Performance'],
    [30, 59, 'Quiet'],
    [35, 59, 'Balanced'],
    [30, 60, 'Balanced'],
    [70, 85, 'Balanced'],
    [0, 0, 'Quiet'],
  ])('CPU %d and RAM %d suggest %s', (cpu, ram, mode) => {
    expect(suggestedMode(cpu, ram)).toBe(mode);
  });
});

describe('visible findings', () => {
  const five = ['a', 'b', 'c', 'd', 'e'];
  it('shows all with advanced analysis and the first three without', () => {
    expect(visibleFindings(five, true)).toEqual(five);
    expect(visibleFindings(five, false)).toEqual(['a', 'b', 'c']);
  });
});
