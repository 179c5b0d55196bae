// The two cleanups and the last result. A cleanup's busy state lasts until the silent scan that may
// follow it has ended, so the buttons stay disabled for the whole action.
import { useState } from 'preact/hooks';
import type { Invoke } from '../lib/invoke';
import type { CleanupResult } from '../lib/records';
import type { RunScan } from './scan';

export type CleanupKind = 'safe' | 'thumbnail';

export interface CleanupState {
  safeRunning: boolean;
  thumbnailRunning: boolean;
  error: string;
  result: CleanupResult | null;
}

const kCleanups = {
  safe: { command: 'run_safe_cleanup', log: 'Safe cleanup failed:', fallback: 'LumiVane could not complete safe cleanup' },
  thumbnail: {
    command: 'run_thumbnail_cache_cleanup',
    log: 'Thumbnail cleanup failed:',
    fallback: 'LumiVane could not clear thumbnail cache',
  },
} as const;

export function useCleanup(invoke: Invoke, runScan: RunScan) {
  const [safeRunning, setSafeRunning] = useState(false);
  const [thumbnailRunning, setThumbnailRunning] = useState(false);
  const [error, setError] = useState('');
  const [result, setResult] = useState<CleanupResult | null>(null);

  const runCleanup = async (kind: CleanupKind, refreshAfter: boolean): Promise<void> => {
    const { command, log, fallback } = kCleanups[kind];
    const setRunning = kind === 'safe' ? setSafeRunning : setThumbnailRunning;
    setRunning(true);
    setError('');
    setResult(null);
    try {
      const outcome = await invoke(command);
      setResult(outcome);
      if (refreshAfter) await runScan(true);
    } catch (failure) {
      console.error(log, failure);
      setError(typeof failure === 'string' ? failure : fallback);
    } finally {
      setRunning(false);
    }
  };

  const state: CleanupState = { safeRunning, thumbnailRunning, error, result };
  return { cleanup: state, runCleanup };
}
