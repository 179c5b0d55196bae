// The process list: loading (one load at a time, extra requests dropped), sorting, the process looked
// at in the details pane, kill and the end of a whole tree.
import { useCallback, useRef, useState } from 'preact/hooks';
import type { Invoke } from '../lib/invoke';
import type { KillTreeFailure, ProcessDetails, ProcessInfo, ProcessKind } from '../lib/records';
import type { SortKey } from '../lib/sort';
import { descendantsOf } from '../lib/tree';
import type { RunScan } from './scan';
import { helperQuestion, killQuestion, treeQuestion, treeWithLumiVaneQuestion } from './questions';

/** A process as the page names it to the backend: its pid, pinned by its start time. */
export interface ProcessRef {
  pid: number;
  start_time: string;
  name: string;
  kind: ProcessKind;
}

export const refKey = (p: { pid: number; start_time: string }) => `${p.pid}:${p.start_time}`;

export type DetailsState =
  | { status: 'loading' }
  | { status: 'ready'; details: ProcessDetails }
  /** The process is gone, or could not be read at all: the backend's text, or a fallback. */
  | { status: 'failed'; text: string };

/** What the last End process tree of the selected process came to. */
export type TreeOutcome =
  | { key: string; ended: number; failed: KillTreeFailure[] }
  | { key: string; error: string };

export interface ProcessState {
  list: ProcessInfo[];
  sortKey: SortKey;
  loading: boolean;
  error: string;
  stoppingPid: number | null;
  /** The process whose tree is being ended. */
  endingTreePid: number | null;
  selected: ProcessRef | null;
  details: DetailsState | null;
  treeOutcome: TreeOutcome | null;
  /** Names of the application groups shown open; kept across reloads and visits. */
  expanded: ReadonlySet<string>;
}

type LoadOutcome = 'loaded' | 'failed' | 'dropped';

/** Kill and End process tree are not offered for these: the kernel's own threads, and LumiVane itself. */
export const canEnd = (kind: ProcessKind) => kind !== 'system_thread' && kind !== 'lumivane';

const pinned = ({ pid, start_time }: ProcessRef) => (start_time ? { pid, start_time } : { pid });

/** A rejection's text when it has one (the backend says why); a transport failure is not shown. */
const rejectionText = (failure: unknown, fallback: string) =>
  typeof failure === 'string' && failure !== '' ? failure : fallback;

export function useProcesses(invoke: Invoke, runScan: RunScan) {
  const [list, setList] = useState<ProcessInfo[]>([]);
  const [sortKey, setSortKey] = useState<SortKey>('cpu');
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const [stoppingPid, setStoppingPid] = useState<number | null>(null);
  const [endingTreePid, setEndingTreePid] = useState<number | null>(null);
  const [selected, setSelected] = useState<ProcessRef | null>(null);
  const [details, setDetails] = useState<DetailsState | null>(null);
  const [treeOutcome, setTreeOutcome] = useState<TreeOutcome | null>(null);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const inFlight = useRef(false);
  // The selection as of now, for answers that arrive after it changed.
  const selectedRef = useRef<ProcessRef | null>(null);
  const detailsInFlight = useRef<string | null>(null);

  const loadDetails = useCallback(
    async (target: ProcessRef, first: boolean) => {
      const key = refKey(target);
      if (detailsInFlight.current === key) return;
      detailsInFlight.current = key;
      if (first) setDetails({ status: 'loading' });
      try {
        const answer = await invoke('get_process_details', pinned(target));
        if (selectedRef.current && refKey(selectedRef.current) === key) setDetails({ status: 'ready', details: answer });
      } catch (failure) {
        console.error('Failed to load process details:', failure);
        const text = rejectionText(failure, 'LumiVane could not read the details of this process');
        if (selectedRef.current && refKey(selectedRef.current) === key) setDetails({ status: 'failed', text });
      } finally {
        if (detailsInFlight.current === key) detailsInFlight.current = null;
      }
    },
    [invoke],
  );

  const loadProcesses = useCallback(async (): Promise<LoadOutcome> => {
    if (inFlight.current) return 'dropped';
    inFlight.current = true;
    setLoading(true);
    setError('');
    try {
      const result = await invoke('get_processes');
      setList(result);
      // The pane follows the list: fresh readings, or the news that its process has ended.
      if (selectedRef.current) void loadDetails(selectedRef.current, false);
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
  }, [invoke, loadDetails]);

  const selectProcess = useCallback(
    (target: ProcessRef | null) => {
      const same = target && selectedRef.current && refKey(target) === refKey(selectedRef.current);
      selectedRef.current = target;
      setSelected(target);
      if (same) return;
      setTreeOutcome(null);
      if (target) void loadDetails(target, true);
      else setDetails(null);
    },
    [loadDetails],
  );

  const toggleGroup = useCallback((name: string) => {
    setExpanded((open) => {
      const next = new Set(open);
      if (!next.delete(name)) next.add(name);
      return next;
    });
  }, []);

  // The kill carries the start time the list showed, so it never reaches a newer process that was
  // handed the same pid after the listed one ended.
  const killProcess = async (target: ProcessRef, confirmFirst: boolean): Promise<void> => {
    if (!canEnd(target.kind)) return;
    if (confirmFirst && !window.confirm(killQuestion(target.pid))) return;
    // Ending a process of LumiVane's own window is asked about once more, whatever the setting.
    if (target.kind === 'lumivane_helper' && !window.confirm(helperQuestion(target))) return;
    setStoppingPid(target.pid);
    setError('');
    try {
      let stopped: boolean;
      try {
        stopped = (await invoke('kill_process', pinned(target))) === true;
      } catch (failure) {
        // The backend says why the process was not stopped and what to do; that is what the user reads.
        console.error('Kill process failed:', failure);
        setError(rejectionText(failure, 'Failed to stop process'));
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

  /** Ends `target` and every process under it; the question counts them from the list as shown. */
  const killTree = async (target: ProcessRef): Promise<void> => {
    if (!canEnd(target.kind)) return;
    const below = descendantsOf(list, target.pid);
    if (!window.confirm(treeQuestion(target, below.length + 1))) return;
    const own = [target, ...below].some((p) => p.kind === 'lumivane' || p.kind === 'lumivane_helper');
    if (own && !window.confirm(treeWithLumiVaneQuestion)) return;
    const key = refKey(target);
    setEndingTreePid(target.pid);
    setError('');
    setTreeOutcome(null);
    try {
      try {
        const { ended, failed } = await invoke('kill_process_tree', pinned(target));
        setTreeOutcome({ key, ended, failed });
      } catch (failure) {
        console.error('End process tree failed:', failure);
        const text = rejectionText(failure, 'Failed to end the process tree');
        setError(text);
        setTreeOutcome({ key, error: text });
        return;
      }
      await loadProcesses();
      await runScan(true);
    } finally {
      setEndingTreePid(null);
    }
  };

  const state: ProcessState = {
    list,
    sortKey,
    loading,
    error,
    stoppingPid,
    endingTreePid,
    selected,
    details,
    treeOutcome,
    expanded,
  };
  return { processes: state, loadProcesses, killProcess, killTree, setSortKey, selectProcess, toggleGroup };
}
