// The performance mode as last read or set; it also decides the refresh periods.
import { useCallback, useState } from 'preact/hooks';
import type { Invoke } from '../lib/invoke';
import type { PerformanceMode, PerformanceModeInfo } from '../lib/records';

export interface ModeState {
  mode: PerformanceModeInfo['mode'];
  scheme: string;
  busy: boolean;
  error: string;
}

export function useMode(invoke: Invoke) {
  const [mode, setModeValue] = useState<PerformanceModeInfo['mode']>('unknown');
  const [scheme, setScheme] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const readMode = useCallback(async () => {
    try {
      const info = await invoke('get_performance_mode');
      setModeValue(info.mode);
      setScheme(info.raw_scheme);
      setError('');
    } catch (failure) {
      console.error('Failed to read performance mode:', failure);
      setError('Could not read Windows power mode');
      setModeValue('unknown');
      setScheme('');
    }
  }, [invoke]);

  const setMode = async (wanted: PerformanceMode): Promise<void> => {
    setBusy(true);
    setError('');
    try {
      const info = await invoke('set_performance_mode', { mode: wanted });
      setModeValue(info.mode);
      setScheme(info.raw_scheme);
    } catch (failure) {
      console.error('Failed to set performance mode:', failure);
      setError(typeof failure === 'string' ? failure : 'Could not change Windows power mode');
    } finally {
      setBusy(false);
    }
  };

  const state: ModeState = { mode, scheme, busy, error };
  return { power: state, readMode, setMode };
}
