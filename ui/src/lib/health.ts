// What the views say about a score and about the latest readings.

function band<T>(score: number, great: T, good: T, poor: T): T {
  if (score >= 85) return great;
  if (score >= 70) return good;
  return poor;
}

export const healthText = (score: number) =>
  band(score, 'System Health: Great', 'System Health: Good', 'System Health: Needs Attention');
export const startupLoad = (score: number) => band(score, 'Light', 'Moderate', 'Heavy');
export const backgroundLoad = (score: number) => band(score, 'Normal', 'Active', 'Busy');

/** Degrees of the score ring painted in the accent colour. */
export function ringDegrees(score: number): number {
  return Math.min(100, Math.max(0, score)) * 3.6;
}

/** The mode the Fix Center suggests; shown only, nothing acts on it. */
export function suggestedMode(cpu: number, ram: number): 'Performance' | 'Quiet' | 'Balanced' {
  if (cpu > 70 || ram > 85) return 'Performance';
  if (ram < 60 && cpu < 35) return 'Quiet';
  return 'Balanced';
}

/** Findings as shown: all of them with advanced analysis on, else the first three. */
export function visibleFindings(findings: readonly string[], advanced: boolean): readonly string[] {
  return advanced ? findings : findings.slice(0, 3);
}
