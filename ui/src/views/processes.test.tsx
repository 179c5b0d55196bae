import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { App } from '../app';
import type { ProcessInfo } from '../lib/records';
import { errorLine, flush, nav, texts } from '../test/dom';
import { deferred, fakeBackend, quietConsole, storageWith } from '../test/fake-backend';

afterEach(cleanup);

const proc = (p: Partial<ProcessInfo> & Pick<ProcessInfo, 'pid' | 'name'>): ProcessInfo => ({
  cpu: 0,
  memory_mb: 0,
  start_time: String(p.pid * 10),
  parent_pid: 1,
  kind: 'process',
  ...p,
});

const list: ProcessInfo[] = [
  proc({ pid: 30, name: 'beta', cpu: 1, memory_mb: 500, start_time: '300' }),
  proc({ pid: 10, name: 'alpha', cpu: 5.25, memory_mb: 100, start_time: '133485984000001234' }),
  proc({ pid: 20, name: 'Charlie', cpu: 5.25, memory_mb: 300, start_time: '200' }),
  proc({ pid: 40, name: '<img src=x onerror=alert(1)>', cpu: null, memory_mb: 0, start_time: '400' }),
];

async function openProcesses(settings: Record<string, string> = {}, handlers = {}) {
  const backend = fakeBackend({ get_processes: () => list, kill_process: () => true, ...handlers });
  render(<App invoke={backend.invoke} storage={storageWith({ lumivane_auto_scan: 'false', ...settings })} />);
  await flush(); // the mode read at start; a mode change would reload the list
  nav('Processes');
  await flush();
  backend.calls.length = 0;
  return backend;
}

const names = () => texts('.process-name');
const killButton = (pid: number) => document.querySelector(`.process-row[data-pid="${pid}"] .danger-btn`) as HTMLButtonElement;

describe('process table', () => {
  it('sorts a copy three ways without reloading, equal keys in received order', async () => {
    const backend = await openProcesses();
    expect(names()).toEqual(['alpha', 'Charlie', 'beta', list[3].name]);
    fireEvent.click(screen.getByText('Sort by RAM'));
    expect(names()).toEqual(['beta', 'Charlie', 'alpha', list[3].name]);
    fireEvent.click(screen.getByText('Sort by Name'));
    expect(names().slice(1)).toEqual(['alpha', 'beta', 'Charlie']);
    expect(document.querySelector('.sort-chip.active')?.textContent).toBe('Sort by Name');
    expect(backend.calls).toEqual([]);
  });

  it('shows names as text, CPU with one decimal and memory as received', async () => {
    await openProcesses();
    expect(document.querySelector('.process-row img')).toBeNull();
    const cells = (pid: number) => texts(`.process-row[data-pid="${pid}"] [role="gridcell"]`).slice(0, 4);
    expect(cells(40)).toEqual([list[3].name, '40', '0.0%', '0 MB']);
    expect(cells(10)).toEqual(['alpha', '10', '5.3%', '100 MB']);
  });

  it.each([
    ['a failed load', () => Promise.reject('boom'), 'Could not load process list', 'No processes available'],
  ])('after %s shows %s', async (_, handler, error, message) => {
    quietConsole();
    await openProcesses({}, { get_processes: handler });
    expect(errorLine()).toBe(error);
    screen.getByText(message);
  });
});

const kRefusal =
  'LumiVane could not stop process 10 (alpha): it belongs to another user or is protected. Run LumiVane as root to end it.';

describe('kill', () => {
  it('asks first, then stops, reloads the list and runs a silent scan, in that order', async () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    const backend = await openProcesses();
    fireEvent.click(killButton(20));
    await flush();
    expect(confirm).toHaveBeenCalledWith('Stop process with PID 20? This can close an app immediately.');
    expect(backend.calls.map((c) => c.cmd)).toEqual(['kill_process', 'get_processes', 'get_lumivane_status', 'get_system_drives']);
    expect(backend.calls[0].args).toEqual({ pid: 20, start_time: '200' });
    expect(errorLine()).toBeNull();
  });

  it('does nothing when the question is cancelled', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(false);
    const backend = await openProcesses();
    fireEvent.click(killButton(20));
    await flush();
    expect(backend.calls).toEqual([]);
  });

  it('stops without a question when confirm before kill is off', async () => {
    const confirm = vi.spyOn(window, 'confirm');
    const backend = await openProcesses({ lumivane_confirm_kill: 'false' });
    fireEvent.click(killButton(10));
    await flush();
    expect(confirm).not.toHaveBeenCalled();
    // The start time goes back exactly as listed, also where it lies beyond a page number's precision.
    expect(backend.calls[0]).toEqual({ cmd: 'kill_process', args: { pid: 10, start_time: '133485984000001234' } });
  });

  it('marks the pid being stopped and frees it afterwards', async () => {
    const answer = deferred<boolean>();
    await openProcesses({ lumivane_confirm_kill: 'false' }, { kill_process: () => answer.promise });
    fireEvent.click(killButton(10));
    await flush();
    expect([killButton(10).textContent, killButton(10).disabled]).toEqual(['Stopping...', true]);
    expect([killButton(20).textContent, killButton(20).disabled]).toEqual(['Kill', false]);
    answer.resolve(true);
    await flush();
    expect([killButton(10).textContent, killButton(10).disabled]).toEqual(['Kill', false]);
  });

  it.each([
    ['refused (false)', () => false, () => list, 'LumiVane could not stop that process', 4],
    ['refused, and the reload fails', () => false, () => Promise.reject('x'), 'Could not load process list', 4],
    [
      'rejected with the reason',
      () => Promise.reject(kRefusal),
      () => list,
      kRefusal,
      1,
    ],
    ['rejected without a text', () => Promise.reject(new Error('HTTP 500')), () => list, 'Failed to stop process', 1],
  ])('%s shows its message', async (_, kill, reload, message, calls) => {
    const log = quietConsole();
    const backend = await openProcesses({ lumivane_confirm_kill: 'false' }, { kill_process: kill });
    backend.handlers.get_processes = reload;
    fireEvent.click(killButton(10));
    await flush();
    expect(errorLine()).toBe(message);
    expect(backend.calls).toHaveLength(calls); // a rejected kill neither reloads nor scans (a scan also reads the drives)
    if (calls === 1) expect(log.mock.calls[0][0]).toBe('Kill process failed:');
  });
});

describe('outside text', () => {
  it('shows direction controls in a process name visibly, in the cell, its tooltip and its button', async () => {
    const backend = await openProcesses(
      { lumivane_confirm_kill: 'false' },
      { get_processes: () => [proc({ pid: 66, name: 'report\u202Efdp.exe', cpu: 1, memory_mb: 2, start_time: '9' })] },
    );
    const name = document.querySelector('.process-row .process-name')!;
    expect(name.textContent).toBe('report⟨U+202E⟩fdp.exe');
    expect(name.getAttribute('title')).toBe('report⟨U+202E⟩fdp.exe');
    fireEvent.click(screen.getByRole('button', { name: 'Kill report⟨U+202E⟩fdp.exe, PID 66' }));
    await flush();
    expect(backend.calls[0]).toEqual({ cmd: 'kill_process', args: { pid: 66, start_time: '9' } });
  });
});

describe('search and resting pointer', () => {
  const search = () => screen.getByLabelText('Search processes by name or PID') as HTMLInputElement;
  const countText = () => document.querySelector('.process-count')?.textContent;

  it.each([
    ['', ['alpha', 'Charlie', 'beta', list[3].name], '4 of 4 processes'],
    ['ALP', ['alpha'], '1 of 4 processes'],
    ['h', ['alpha', 'Charlie'], '2 of 4 processes'],
    ['2', ['Charlie'], '1 of 4 processes'], // pid 20 starts with 2; no name holds a 2
    ['  30 ', ['beta'], '1 of 4 processes'],
    ['zzz', [], '0 of 4 processes'],
  ])('the query %j shows %j', async (query, shown, counted) => {
    await openProcesses();
    fireEvent.input(search(), { target: { value: query } });
    expect([names(), countText()]).toEqual([shown, counted]);
    if (shown.length === 0) screen.getByText('No process matches the search');
  });

  it('names the process on each Kill button', async () => {
    await openProcesses();
    expect(killButton(20).getAttribute('aria-label')).toBe('Kill Charlie, PID 20');
    screen.getByRole('button', { name: 'Kill alpha, PID 10' });
  });

  it('keeps the rows in place while the pointer rests on the table, and re-sorts after it leaves', async () => {
    const backend = await openProcesses();
    const body = document.querySelector('.process-table-body')!;
    fireEvent.pointerEnter(body);
    backend.handlers.get_processes = () => [
      proc({ pid: 30, name: 'beta', cpu: 50, memory_mb: 500, start_time: '300' }),
      proc({ pid: 20, name: 'Charlie', cpu: 5, memory_mb: 300, start_time: '200' }),
      proc({ pid: 50, name: 'delta', cpu: 9, memory_mb: 1, start_time: '500' }),
    ];
    fireEvent.click(screen.getByText('Refresh'));
    await flush();
    // alpha is gone, beta stays where it stood although it now leads, the new delta comes last.
    expect(names()).toEqual(['Charlie', 'beta', 'delta']);
    fireEvent.pointerLeave(body);
    expect(names()).toEqual(['beta', 'delta', 'Charlie']);
  });
});
