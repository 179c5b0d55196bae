// The two cleanups, their previews and the last result. A cleanup's busy state lasts until the silent
// scan that may follow it has ended, so the buttons stay disabled for the whole action.
import { useCallback, useState } from 'preact/hooks';
import type { Invoke } from '../lib/invoke';
import type { CleanupPreview, CleanupResult, CleanupScope } from '../lib/records';
import type { Announce, RunScan } from './scan';

export type CleanupKind = 'safe' | 'thumbnail';

export interface CleanupState {
  safeRunning: boolean;
  thumbnailRunning: boolean;
  error: string;
  result: CleanupResult | null;
  /** The cleanup being previewed right now, if any. */
  previewing: CleanupKind | null;
  /** The last preview, until a cleanup starts (it is stale after one). */
  preview: { kind: CleanupKind; record: CleanupPreview } | null;
  /** What the cleanups act on here; null until known, and then the tools are described as on Windows. */
  scope: CleanupScope | null;
}

const kCleanups = {
  safe: {
    command: 'run_safe_cleanup',
    preview: 'preview_safe_cleanup',
    log: 'Safe cleanup failed:',
    fallback: 'LumiVane could not complete safe cleanup',
  },
  thumbnail: {
    command: 'run_thumbnail_cache_cleanup',
    preview: 'preview_thumbnail_cache_cleanup',
    log: 'Thumbnail cleanup failed:',
    fallback: 'LumiVane could not clear thumbnail cache',
  },
} as const;

export function useCleanup(invoke: Invoke, runScan: RunScan, announce: Announce = () => {}) {
  const [safeRunning, setSafeRunning] = useState(false);
  const [thumbnailRunning, setThumbnailRunning] = useState(false);
  const [error, setError] = useState('');
  const [result, setResult] = useState<CleanupResult | null>(null);
  const [previewing, setPreviewing] = useState<CleanupKind | null>(null);
  const [preview, setPreview] = useState<CleanupState['preview']>(null);
  const [scope, setScope] = useState<CleanupScope | null>(null);

  // Read on entering the Fix Center: the folders there may come and go. A backend that cannot say
  // leaves the tools described as they always were.
  const loadScope = useCallback(async (): Promise<void> => {
    try {
      setScope(await invoke('get_cleanup_scope'));
    } catch (failure) {
      console.warn('Cleanup scope unavailable:', failure);
    }
  }, [invoke]);

  const runCleanup = async (kind: CleanupKind, refreshAfter: boolean): Promise<void> => {
    const { command, log, fallback } = kCleanups[kind];
    const setRunning = kind === 'safe' ? setSafeRunning : setThumbnailRunning;
    setRunning(true);
    setError('');
    setResult(null);
    setPreview(null);
    try {
      const outcome = await invoke(command);
      setResult(outcome);
      announce(`Cleanup Result: ${outcome.summary}`);
      if (refreshAfter) await runScan(true);
    } catch (failure) {
      console.error(log, failure);
      const text = typeof failure === 'string' ? failure : fallback;
      setError(text);
      announce(text);
    } finally {
      setRunning(false);
    }
  };

  const previewCleanup = async (kind: CleanupKind): Promise<void> => {
    setPreviewing(kind);
    setError('');
    setPreview(null);
    try {
      const record = await invoke(kCleanups[kind].preview);
      setPreview({ kind, record });
      announce(`Cleanup Preview: ${record.summary}`);
    } catch (failure) {
      console.error('Cleanup preview failed:', failure);
      const text = typeof failure === 'string' ? failure : 'LumiVane could not preview the cleanup';
      setError(text);
      announce(text);
    } finally {
      setPreviewing(null);
    }
  };

  const state: CleanupState = { safeRunning, thumbnailRunning, error, result, previewing, preview, scope };
  return { cleanup: state, runCleanup, previewCleanup, loadScope };
}
