// The scan routine and the readings it keeps: one scan at a time; a request made while one is in
// flight is dropped, never queued.
import { useCallback, useRef, useState } from 'preact/hooks';
import { num } from '../lib/format';
import type { Invoke } from '../lib/invoke';
import type { StatusReport } from '../lib/records';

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
  };
}

/** The state after a failed scan: the readings, histories and last-scan time stay as they were. */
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
      try {
        const report = await invoke('get_lumivane_status');
        const time = new Date().toLocaleTimeString();
        setScan((s) => withReport(s, report, time));
        if (!silent) announce('Scan complete');
      } catch (error) {
        console.error('LumiVane scan failed:', error);
        setScan(withFailure);
        announce('Scan failed: LumiVane could not read system data');
      } finally {
        inFlight.current = false;
      }
    },
    [invoke, announce],
  );

  return { scan, runScan };
}
