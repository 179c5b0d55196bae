// How often the views refresh, by performance mode: quicker when the user asked for performance,
// gentler in quiet mode.

export interface RefreshPeriods {
  scanMs: number;
  processMs: number;
}

export function refreshPeriods(mode: string): RefreshPeriods {
  if (mode === 'performance') return { scanMs: 3000, processMs: 5000 };
  if (mode === 'quiet') return { scanMs: 12000, processMs: 15000 };
  return { scanMs: 6000, processMs: 8000 };
}
