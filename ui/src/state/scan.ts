// The scan routine and the readings it keeps: one scan at a time; a request made while one is in
// flight is dropped, never queued. Each scan also reads the space left on the system's drives, so the
// Dashboard's drive card follows on the scan's own timer.
import { useCallback, useRef, useState } from 'preact/hooks';
import { num } from '../lib/format';
import type { Invoke } from '../lib/invoke';
import type { DriveSpace, ScoreDeduction, StatusReport } from '../lib/records';

export const kHistoryLength = 24;

export interface ScanState {
  status: string;
  lastScan: string;
  backendMsg: string;
  score: number;
  cpu: number;
  ram: number;
  ramUsed: number;
  ramTotal: number;
  cpuHistory: number[];
  ramHistory: number[];
  findings: string[];
  topProcesses: string[];
  /** What the shown score lost, and what for; null before the first scan. */
  deductions: ScoreDeduction[] | null;
  /** The drives of the latest read; null before the first. */
  drives: DriveSpace[] | null;
  /** Why the latest drive read failed; empty when it did not. */
  drivesError: string;
}

export const kInitialScan: ScanState = {
  status: 'Ready',
  lastScan: 'Never',
  backendMsg: 'Idle',
  score: 100,
  cpu: 0,
  ram: 0,
  ramUsed: 0,
  ramTotal: 0,
  cpuHistory: [],
  ramHistory: [],
  findings: [],
  topProcesses: [],
  deductions: null,
  drives: null,
  drivesError: '',
};

const appendCapped = (history: number[], value: number) => [...history, value].slice(-kHistoryLength);

/** The state after a successful scan. A reading that was not a number arrives as null and shows as 0. */
export function withReport(state: ScanState, r: StatusReport, time: string): ScanState {
  const cpu = num(r.cpu);
  const ram = num(r.ram_percent);
  return {
    ...state,
    status: 'Scan complete',
    lastScan: time,
    backendMsg: r.backend_msg,
    score: r.score,
    cpu,
    ram,
    ramUsed: num(r.ram_used),
    ramTotal: num(r.ram_total),
    cpuHistory: appendCapped(state.cpuHistory, cpu),
    ramHistory: appendCapped(state.ramHistory, ram),
    findings: r.analysis,
    topProcesses: r.top_processes,
    deductions: r.deductions,
  };
}

/** The state after a failed scan: the readings, histories and last-scan time stay as they were, and
 *  so does the score with the deductions that explain it. */
export function withFailure(state: ScanState): ScanState {
  return {
    ...state,
    status: 'Scan failed',
    backendMsg: 'Backend error',
    topProcesses: [],
    findings: ['LumiVane could not read system data'],
  };
}

export type RunScan = (silent: boolean) => Promise<void>;

/** Hands a short text to the page's polite live region. */
export type Announce = (text: string) => void;

/** Visible scans announce their progress; every failure is announced, timer scans' or not. */
export function useScan(invoke: Invoke, announce: Announce = () => {}): { scan: ScanState; runScan: RunScan } {
  const [scan, setScan] = useState(kInitialScan);
  const inFlight = useRef(false);

  const runScan = useCallback<RunScan>(
    async (silent) => {
      if (inFlight.current) return;
      inFlight.current = true;
      if (!silent) {
        setScan((s) => ({ ...s, status: 'Scanning...' }));
        announce('Scanning...');
      }
      // Both asked at once, the status first; the drive answer is settled here so that its failure
      // is never left unhandled while the status is awaited.
      const status = invoke('get_lumivane_status');
      const drives = invoke('get_system_drives').then(
        (list) => ({ list }),
        (failure: unknown) => ({ failure }),
      );
      try {
        const report = await status;
        const time = new Date().toLocaleTimeString();
        setScan((s) => withReport(s, report, time));
        if (!silent) announce('Scan complete');
      } catch (error) {
        console.error('LumiVane scan failed:', error);
        setScan(withFailure);
        announce('Scan failed: LumiVane could not read system data');
      }
      try {
        const read = await drives;
        if ('list' in read) {
          setScan((s) => ({ ...s, drives: read.list, drivesError: '' }));
        } else {
          console.error('Failed to read drive space:', read.failure);
          // The last good figures stay shown under the error.
          setScan((s) => ({
            ...s,
            drivesError: typeof read.failure === 'string' ? read.failure : 'Could not read the space on the drives',
          }));
        }
      } finally {
        inFlight.current = false;
      }
    },
    [invoke, announce],
  );

  return { scan, runScan };
}
