// The performance mode as last read or set; it also decides the refresh periods. Besides the reads
// the views ask for, a background read follows a change made elsewhere (another LumiVane, the
// system's own settings). A background read never shows a loading state, leaves the shown mode as it
// is when it fails, and re-renders only when something it read differs from what is shown. No read
// may undo the user's own change: one that was asked for before a change ended is dropped.
import { useCallback, useRef, useState } from 'preact/hooks';
import type { Invoke } from '../lib/invoke';
import type { ModeAvailability, ModeSource, PerformanceMode, PerformanceModeInfo } from '../lib/records';

export interface ModeState {
  mode: PerformanceModeInfo['mode'];
  scheme: string;
  busy: boolean;
  error: string;
  /** Where the mode came from at the last read; Windows power schemes until a read says otherwise. */
  source: ModeSource;
  /** The modes the last read offered; empty means all three (as on Windows). */
  modes: ModeAvailability[];
  degraded: string;
}

type Held = Pick<ModeState, 'mode' | 'scheme' | 'source' | 'modes' | 'degraded'>;

const kNothingRead: Held = { mode: 'unknown', scheme: '', source: 'powercfg', modes: [], degraded: '' };

const sameModes = (a: ModeAvailability[], b: ModeAvailability[]) =>
  a.length === b.length &&
  a.every((m, i) => m.mode === b[i].mode && m.available === b[i].available && m.reason === b[i].reason);

const sameHeld = (a: Held, b: Held) =>
  a.mode === b.mode &&
  a.scheme === b.scheme &&
  a.source === b.source &&
  a.degraded === b.degraded &&
  sameModes(a.modes, b.modes);

export function useMode(invoke: Invoke) {
  const [held, setHeld] = useState<Held>(kNothingRead);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  // The failure texts name Windows only where the mode is Windows's.
  const sourceNow = useRef<ModeSource>('powercfg');
  // Counts the starts and ends of the user's changes: a read answers for the moment it was asked, so
  // one asked before a change ended must not replace what the change set.
  const changes = useRef(0);
  const changing = useRef(false);
  const outdated = (asked: number) => changing.current || changes.current !== asked;
  // Whether the error line holds a failed read's text, which a good background read may clear; a
  // change's refusal stays until the user acts again.
  const readFailed = useRef(false);
  const watching = useRef(false);
  const watchFailing = useRef(false);

  /** Shows what a read or a change answered; the same answer again changes nothing. */
  const hold = useCallback((info: PerformanceModeInfo, fallbackMode: PerformanceModeInfo['mode']) => {
    const from = info.source ?? 'powercfg';
    sourceNow.current = from;
    const next: Held = {
      mode: info.mode ?? fallbackMode,
      scheme: info.raw_scheme ?? '',
      source: from,
      modes: Array.isArray(info.modes) ? info.modes : [],
      degraded: info.degraded ?? '',
    };
    setHeld((shown) => (sameHeld(shown, next) ? shown : next));
  }, []);

  const readMode = useCallback(async () => {
    const asked = changes.current;
    try {
      const info = await invoke('get_performance_mode');
      if (outdated(asked)) return;
      hold(info, 'unknown');
      readFailed.current = false;
      setError('');
    } catch (failure) {
      console.error('Failed to read performance mode:', failure);
      if (outdated(asked)) return;
      const onLinux = sourceNow.current === 'power-profiles-daemon';
      setError(
        onLinux
          ? typeof failure === 'string'
            ? failure
            : 'Could not read the power mode'
          : 'Could not read Windows power mode',
      );
      readFailed.current = true;
      setHeld((shown) => ({ ...shown, mode: 'unknown', scheme: '', degraded: '' }));
    }
  }, [invoke, hold]);

  /** The background read: one at a time, none while the user's change runs. */
  const watchMode = useCallback(async () => {
    if (watching.current || changing.current) return;
    watching.current = true;
    const asked = changes.current;
    try {
      const info = await invoke('get_performance_mode');
      watchFailing.current = false;
      if (outdated(asked)) return;
      hold(info, 'unknown');
      if (readFailed.current) {
        readFailed.current = false;
        setError('');
      }
    } catch (failure) {
      // Said once while the reads keep failing; the shown mode stays as it was.
      if (!watchFailing.current) console.error('Failed to read performance mode in the background:', failure);
      watchFailing.current = true;
    } finally {
      watching.current = false;
    }
  }, [invoke, hold]);

  const setMode = async (wanted: PerformanceMode): Promise<void> => {
    changes.current += 1;
    changing.current = true;
    readFailed.current = false;
    setBusy(true);
    setError('');
    try {
      const info = await invoke('set_performance_mode', { mode: wanted });
      hold(info, wanted);
    } catch (failure) {
      console.error('Failed to set performance mode:', failure);
      const fallback =
        sourceNow.current === 'power-profiles-daemon'
          ? 'Could not change the power mode'
          : 'Could not change Windows power mode';
      setError(typeof failure === 'string' ? failure : fallback);
    } finally {
      changing.current = false;
      changes.current += 1;
      setBusy(false);
    }
  };

  const state: ModeState = { ...held, busy, error };
  return { power: state, readMode, watchMode, setMode };
}
