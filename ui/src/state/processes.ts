// The process list: loading (one load at a time, extra requests dropped), sorting and kill.
import { useCallback, useRef, useState } from 'preact/hooks';
import type { Invoke } from '../lib/invoke';
import type { ProcessInfo } from '../lib/records';
import type { SortKey } from '../lib/sort';
import type { RunScan } from './scan';

export interface ProcessState {
  list: ProcessInfo[];
  sortKey: SortKey;
  loading: boolean;
  error: string;
  stoppingPid: number | null;
}

type LoadOutcome = 'loaded' | 'failed' | 'dropped';

export function useProcesses(invoke: Invoke, runScan: RunScan) {
  const [list, setList] = useState<ProcessInfo[]>([]);
  const [sortKey, setSortKey] = useState<SortKey>('cpu');
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const [stoppingPid, setStoppingPid] = useState<number | null>(null);
  const inFlight = useRef(false);

  const loadProcesses = useCallback(async (): Promise<LoadOutcome> => {
    if (inFlight.current) return 'dropped';
    inFlight.current = true;
    setLoading(true);
    setError('');
    try {
      const result = await invoke('get_processes');
      setList(result);
      return 'loaded';
    } catch (failure) {
      console.error('Failed to load processes:', failure);
      setError('Could not load process list');
      setList([]);
      return 'failed';
    } finally {
      inFlight.current = false;
      setLoading(false);
    }
  }, [invoke]);

  // The kill carries the start time the list showed, so it never reaches a newer process that was
  // handed the same pid after the listed one ended.
  const killProcess = async ({ pid, start_time }: ProcessInfo, confirmFirst: boolean): Promise<void> => {
    if (confirmFirst && !window.confirm(`Stop process with PID ${pid}? This can close an app immediately.`)) return;
    setStoppingPid(pid);
    setError('');
    try {
      let stopped: boolean;
      try {
        stopped = (await invoke('kill_process', start_time ? { pid, start_time } : { pid })) === true;
      } catch (failure) {
        // The backend's own text only goes to the log; the user gets one plain sentence.
        console.error('Kill process failed:', failure);
        setError('Failed to stop process');
        return;
      }
      const reload = await loadProcesses();
      // The reload clears the error line as it starts, so a refusal is reported after it, unless
      // the reload failed and put its own message there.
      if (!stopped && reload !== 'failed') setError('LumiVane could not stop that process');
      await runScan(true);
    } finally {
      setStoppingPid(null);
    }
  };

  const state: ProcessState = { list, sortKey, loading, error, stoppingPid };
  return { processes: state, loadProcesses, killProcess, setSortKey };
}
