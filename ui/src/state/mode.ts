// The performance mode as last read or set; it also decides the refresh periods.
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

export function useMode(invoke: Invoke) {
  const [mode, setModeValue] = useState<PerformanceModeInfo['mode']>('unknown');
  const [scheme, setScheme] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [source, setSource] = useState<ModeSource>('powercfg');
  const [modes, setModes] = useState<ModeAvailability[]>([]);
  const [degraded, setDegraded] = useState('');
  // The failure texts name Windows only where the mode is Windows's.
  const sourceNow = useRef<ModeSource>('powercfg');

  const hold = useCallback((info: PerformanceModeInfo, fallbackMode: PerformanceModeInfo['mode']) => {
    setModeValue(info.mode ?? fallbackMode);
    setScheme(info.raw_scheme ?? '');
    const from = info.source ?? 'powercfg';
    sourceNow.current = from;
    setSource(from);
    setModes(Array.isArray(info.modes) ? info.modes : []);
    setDegraded(info.degraded ?? '');
  }, []);

  const readMode = useCallback(async () => {
    try {
      const info = await invoke('get_performance_mode');
      hold(info, 'unknown');
      setError('');
    } catch (failure) {
      console.error('Failed to read performance mode:', failure);
      const onLinux = sourceNow.current === 'power-profiles-daemon';
      setError(
        onLinux
          ? typeof failure === 'string'
            ? failure
            : 'Could not read the power mode'
          : 'Could not read Windows power mode',
      );
      setModeValue('unknown');
      setScheme('');
      setDegraded('');
    }
  }, [invoke, hold]);

  const setMode = async (wanted: PerformanceMode): Promise<void> => {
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
      setBusy(false);
    }
  };

  const state: ModeState = { mode, scheme, busy, error, source, modes, degraded };
  return { power: state, readMode, setMode };
}
