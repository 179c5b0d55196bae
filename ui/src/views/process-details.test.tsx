// The details pane, End process tree, grouping by application and the kinds of process, over the fake
// backend.
import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { App } from '../app';
import type { ProcessDetails, ProcessInfo } from '../lib/records';
import { errorLine, flush, nav, texts } from '../test/dom';
import { fakeBackend, quietConsole, storageWith } from '../test/fake-backend';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const proc = (p: Partial<ProcessInfo> & Pick<ProcessInfo, 'pid' | 'name'>): ProcessInfo => ({
  cpu: 0,
  memory_mb: 0,
  start_time: `${p.pid}00`,
  parent_pid: 1,
  kind: 'process',
  ...p,
});

// A browser with three helpers (one of them with a helper of its own), an editor, and LumiVane with
// the web view it started.
const list: ProcessInfo[] = [
  proc({ pid: 100, name: 'browser', cpu: 10, memory_mb: 400 }),
  proc({ pid: 101, name: 'browser', cpu: 2.5, memory_mb: 100, parent_pid: 100 }),
  proc({ pid: 102, name: 'browser', cpu: 0.5, memory_mb: 50, parent_pid: 100 }),
  proc({ pid: 103, name: 'gpu-helper', cpu: 1, memory_mb: 30, parent_pid: 101 }),
  proc({ pid: 200, name: 'editor', cpu: 12, memory_mb: 120 }),
  proc({ pid: 2, name: 'kthreadd', parent_pid: 0, kind: 'system_thread' }),
  proc({ pid: 300, name: 'lumivane', cpu: 1, memory_mb: 60, kind: 'lumivane' }),
  proc({ pid: 301, name: 'WebKitWebProcess', cpu: 3, memory_mb: 200, parent_pid: 300, kind: 'lumivane_helper' }),
];

function detailsOf(p: ProcessInfo, overrides: Partial<ProcessDetails> = {}): ProcessDetails {
  return {
    pid: p.pid,
    name: p.name,
    path: `/usr/bin/${p.name}`,
    command_line: [p.name, '--profile', 'work space'],
    user: 'ada',
    started_at: '2026-12-14T19:12:12+01:00',
    start_time: p.start_time,
    parent_pid: p.parent_pid,
    parent_name: 'init',
    threads: 12,
    cpu: p.cpu,
    memory_mb: p.memory_mb,
    kind: p.kind,
    restricted: '',
    ...overrides,
  };
}

const byPid = (args: Record<string, unknown>) => list.find((p) => p.pid === args.pid)!;

async function openProcesses(settings: Record<string, string> = {}, handlers = {}) {
  const backend = fakeBackend({
    get_processes: () => list,
    get_process_details: (args) => detailsOf(byPid(args)),
    kill_process: () => true,
    kill_process_tree: () => ({ ended: 4, ended_pids: [103, 101, 102, 100], failed: [] }),
    ...handlers,
  });
  render(<App invoke={backend.invoke} storage={storageWith({ lumivane_auto_scan: 'false', ...settings })} />);
  await flush();
  nav('Processes');
  await flush();
  backend.calls.length = 0;
  return backend;
}

const row = (pid: number) => document.querySelector(`.process-row[data-pid="${pid}"]`) as HTMLElement;
const pane = () => document.querySelector('.process-details') as HTMLElement | null;
const field = (label: string) =>
  [...pane()!.querySelectorAll('dt')].find((dt) => dt.textContent === label)?.nextElementSibling?.textContent;
const paneButton = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

describe('details pane', () => {
  it('opens on a click with the pinned details, shows each field and closes with Escape', async () => {
    const backend = await openProcesses();
    fireEvent.click(row(200).querySelector('.process-pid')!);
    await flush();
    expect(backend.calls[0]).toEqual({ cmd: 'get_process_details', args: { pid: 200, start_time: '20000' } });
    expect(row(200).getAttribute('aria-selected')).toBe('true');
    expect(pane()!.getAttribute('aria-label')).toBe('Details of editor, PID 200');
    expect(field('Path')).toBe('/usr/bin/editor');
    expect(texts('.details-args li')).toEqual(['editor', '--profile', 'work space']);
    expect(field('User')).toBe('ada');
    expect(pane()!.querySelector('time')!.getAttribute('datetime')).toBe('2026-12-14T19:12:12+01:00');
    expect(field('Started')).toBe(new Date('2026-12-14T18:12:12Z').toLocaleString());
    expect(field('Parent')).toBe('init (PID 1)');
    expect([field('Threads'), field('CPU'), field('Memory')]).toEqual(['12', '12.0%', '120 MB']);
    expect(paneButton('Kill').disabled).toBe(false);
    paneButton('End process tree');

    fireEvent.keyDown(paneButton('Kill'), { key: 'Escape' });
    expect(pane()).toBeNull();
    expect(document.activeElement).toBe(row(200));
    expect(row(200).getAttribute('aria-selected')).toBe('false');
  });

  it('shows what could not be read as "Not available", with the reason as a note', async () => {
    await openProcesses(
      {},
      {
        get_process_details: (args: Record<string, unknown>) =>
          detailsOf(byPid(args), {
            path: null,
            command_line: null,
            user: null,
            started_at: null,
            parent_pid: null,
            threads: null,
            cpu: null,
            restricted: 'path, command line: permission denied (another user\u202E)',
          }),
      },
    );
    fireEvent.click(row(100));
    await flush();
    for (const label of ['Path', 'Command line', 'User', 'Started', 'Parent', 'Threads', 'CPU'])
      expect([label, field(label)]).toEqual([label, 'Not available']);
    expect(texts('.details-note')).toEqual([
      'Not everything could be read: path, command line: permission denied (another user⟨U+202E⟩)',
    ]);
  });

  it('moves with the arrow keys, selects with Enter and Space, and leaves buttons their own keys', async () => {
    const backend = await openProcesses();
    const rows = () => [...document.querySelectorAll<HTMLElement>('.process-row')];
    // One tab stop: the first row, until another is moved to.
    expect(rows().map((r) => r.tabIndex)).toEqual([0, -1, -1, -1, -1, -1, -1, -1]);
    rows()[0].focus();
    fireEvent.keyDown(rows()[0], { key: 'ArrowDown' });
    await flush();
    expect(document.activeElement).toBe(rows()[1]);
    expect(rows()[1].tabIndex).toBe(0);
    fireEvent.keyDown(rows()[1], { key: 'Enter' });
    await flush();
    const second = Number(rows()[1].dataset.pid);
    expect(backend.calls.at(-1)?.args.pid).toBe(second);
    fireEvent.keyDown(rows()[1], { key: 'End' });
    fireEvent.keyDown(document.activeElement!, { key: ' ' });
    await flush();
    expect(pane()!.getAttribute('aria-label')).toMatch(new RegExp(`PID ${rows().at(-1)!.dataset.pid}$`));
    // Enter on a Kill button inside the row is the button's.
    fireEvent.keyDown(rows()[0].querySelector('button')!, { key: 'Enter' });
    expect(backend.count('get_process_details')).toBe(2);
  });

  it('says so when the process is no longer running, and follows the list after a kill', async () => {
    const backend = await openProcesses({ lumivane_confirm_kill: 'false' });
    fireEvent.click(row(200));
    await flush();
    backend.handlers.get_process_details = (args) => Promise.reject(`Process ${String(args.pid)} is no longer running`);
    backend.calls.length = 0;
    quietConsole();
    fireEvent.click(paneButton('Kill'));
    await flush();
    expect(backend.calls.map((c) => c.cmd)).toEqual(['kill_process', 'get_processes', 'get_process_details', 'get_lumivane_status', 'get_system_drives']);
    expect(pane()!.querySelector('.details-gone')?.textContent).toBe('Process 200 is no longer running');
    expect(screen.queryByRole('button', { name: 'Kill' })).toBeNull();
  });
});

describe('end process tree', () => {
  it('names the count from the listed tree, ends it pinned, reports it and reloads', async () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    const backend = await openProcesses({ lumivane_confirm_kill: 'false' });
    fireEvent.click(row(100));
    await flush();
    backend.calls.length = 0;
    fireEvent.click(paneButton('End process tree'));
    await flush();
    expect(confirm.mock.calls).toEqual([
      [
        'End the process tree of browser (PID 100)? This ends 4 processes: it and the 3 running under it. ' +
          'Apps among them close immediately.',
      ],
    ]);
    expect(backend.calls.slice(0, 2).map((c) => c.cmd)).toEqual(['kill_process_tree', 'get_processes']);
    expect(backend.calls[0].args).toEqual({ pid: 100, start_time: '10000' });
    expect(backend.calls.at(-1)?.cmd).toBe('get_system_drives'); // the silent scan ends with the drives
    expect(pane()!.querySelector('.details-outcome')?.textContent).toBe('Ended 4 processes');
  });

  it('lists the processes it could not end with their reasons', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    await openProcesses(
      {},
      {
        kill_process_tree: () => ({
          ended: 1,
          ended_pids: [103],
          failed: [
            { pid: 101, name: 'browser', reason: 'it belongs to another user or is protected' },
            { pid: 100, name: 'browser', reason: 'it did not end within 5 seconds' },
          ],
        }),
      },
    );
    fireEvent.click(row(100));
    await flush();
    fireEvent.click(paneButton('End process tree'));
    await flush();
    expect(pane()!.querySelector('.details-outcome p')?.textContent).toBe('Ended 1 process; 2 could not be ended:');
    expect(texts('.details-failures li')).toEqual([
      'browser (PID 101): it belongs to another user or is protected',
      'browser (PID 100): it did not end within 5 seconds',
    ]);
  });

  it.each([
    ['a leaf', 103, 'Nothing else runs under it, so this ends 1 process.'],
    ['a middle process', 101, 'This ends 2 processes: it and the 1 running under it.'],
  ])('counts %s', async (_, pid, counted) => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    const backend = await openProcesses();
    fireEvent.click(row(pid));
    await flush();
    fireEvent.click(paneButton('End process tree'));
    await flush();
    expect(confirm.mock.calls[0][0]).toContain(counted);
    expect(backend.count('kill_process_tree')).toBe(0); // cancelled
  });

  it('shows the refusal of the root in the error line and the pane, without a reload', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    quietConsole();
    const backend = await openProcesses({}, { kill_process_tree: () => Promise.reject('Process with PID 100 not found') });
    fireEvent.click(row(100));
    await flush();
    backend.calls.length = 0;
    fireEvent.click(paneButton('End process tree'));
    await flush();
    expect(errorLine()).toBe('Process with PID 100 not found');
    expect(pane()!.querySelector('.details-outcome')?.textContent).toBe('Process with PID 100 not found');
    expect(backend.calls.map((c) => c.cmd)).toEqual(['kill_process_tree']);
  });
});

describe('kinds of process', () => {
  it('marks system threads and LumiVane, and offers no Kill for the threads or LumiVane itself', async () => {
    await openProcesses();
    expect(row(2).querySelector('.kind-badge')?.textContent).toBe('System thread');
    expect(row(300).querySelector('.kind-badge')?.textContent).toBe('LumiVane');
    expect(row(301).querySelector('.kind-badge')?.textContent).toBe('LumiVane window');
    expect(row(200).querySelector('.kind-badge')).toBeNull();
    expect([2, 300, 301, 200].map((pid) => row(pid).querySelector('.danger-btn') !== null)).toEqual([false, false, true, true]);
    for (const pid of [2, 300]) {
      fireEvent.click(row(pid));
      await flush();
      expect(screen.queryByRole('button', { name: 'Kill' })).toBeNull();
      expect(screen.queryByRole('button', { name: 'End process tree' })).toBeNull();
    }
    expect(texts('.details-note')).toEqual(['This is LumiVane itself. To end it, close its window.']);
  });

  it.each([
    ['with confirm before kill on, asks twice', 'true', [true, true], 2, true],
    ['stops at a No to the second question', 'true', [true, false], 2, false],
    ['with confirm before kill off, still asks what will happen', 'false', [true], 1, true],
  ])('a LumiVane window process %s', async (_, confirmKill, answers, asked, killed) => {
    const confirm = vi.spyOn(window, 'confirm');
    for (const answer of answers) confirm.mockReturnValueOnce(answer);
    const backend = await openProcesses({ lumivane_confirm_kill: confirmKill });
    fireEvent.click(row(301).querySelector('.danger-btn')!);
    await flush();
    expect(confirm).toHaveBeenCalledTimes(asked);
    expect(confirm.mock.calls.at(-1)![0]).toBe(
      "WebKitWebProcess (PID 301) is part of LumiVane's own window. Ending it closes that window or leaves it " +
        'blank, and LumiVane has to be started again to use it. End it anyway?',
    );
    expect(backend.count('kill_process')).toBe(killed ? 1 : 0);
  });

  it('asks once more before a tree that holds LumiVane', async () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(true).mockReturnValueOnce(false);
    const backend = await openProcesses();
    fireEvent.click(row(301));
    await flush();
    fireEvent.click(paneButton('End process tree'));
    await flush();
    expect(confirm.mock.calls[1][0]).toMatch(/^This tree holds LumiVane's own processes\./);
    expect(backend.count('kill_process_tree')).toBe(0);
  });
});

describe('group by application', () => {
  const rowTexts = () => [...document.querySelectorAll('.process-row')].map((r) => r.querySelector('.process-name-cell')!.textContent);
  const group = (name: string) => document.querySelector(`.group-row[data-group="${name}"]`) as HTMLElement;
  const toggle = () => screen.getByRole('button', { name: 'Group by app' });

  it('groups by name with a count and sums, sorts the groups, and keeps the choice', async () => {
    await openProcesses();
    expect(toggle().getAttribute('aria-pressed')).toBe('false');
    fireEvent.click(toggle());
    expect(window.localStorage.getItem('lumivane_group_by_app')).toBe('true');
    expect(document.querySelector('[role="treegrid"]')).not.toBeNull();
    // browser: 10 + 2.5 + 0.5 CPU, 550 MB; it leads by CPU although editor has the busiest process.
    expect(rowTexts()).toEqual([
      '▸browser (3)',
      'editor',
      'WebKitWebProcessLumiVane window',
      'gpu-helper', // 1% as lumivane, and listed before it
      'lumivaneLumiVane',
      'kthreaddSystem thread',
    ]);
    expect(texts('.group-row [role="gridcell"]').slice(2, 4)).toEqual(['13.0%', '550 MB']);
    expect(group('browser').getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(screen.getByText('Sort by Name'));
    expect(rowTexts()[0]).toBe('▸browser (3)');
    fireEvent.click(screen.getByText('Sort by RAM'));
    expect(rowTexts().slice(0, 2)).toEqual(['▸browser (3)', 'WebKitWebProcessLumiVane window']);
  });

  it('opens a group to its processes, keeps it open across reloads, and tells the level of each row', async () => {
    const backend = await openProcesses({ lumivane_group_by_app: 'true' });
    fireEvent.click(group('browser'));
    expect(group('browser').getAttribute('aria-expanded')).toBe('true');
    expect(['100', '101', '102'].map((pid) => row(Number(pid)).getAttribute('aria-level'))).toEqual(['2', '2', '2']);
    expect(row(200).getAttribute('aria-level')).toBe('1');
    const indexes = [...document.querySelectorAll('.process-row')].map((r) => r.getAttribute('aria-rowindex'));
    expect(indexes).toEqual(['2', '3', '4', '5', '6', '7', '8', '9', '10']);
    expect(document.querySelector('[role="treegrid"]')!.getAttribute('aria-rowcount')).toBe('10');
    fireEvent.click(screen.getByText('Refresh'));
    await flush();
    expect(backend.count('get_processes')).toBe(1);
    expect(group('browser').getAttribute('aria-expanded')).toBe('true');
    // ArrowLeft on a member goes to its group; on the open group it closes it.
    row(101).focus();
    fireEvent.keyDown(row(101), { key: 'ArrowLeft' });
    await flush();
    expect(document.activeElement).toBe(group('browser'));
    fireEvent.keyDown(group('browser'), { key: 'ArrowLeft' });
    expect(row(101)).toBeNull();
    fireEvent.keyDown(group('browser'), { key: 'Enter' });
    expect(row(101)).not.toBeNull();
  });

  it.each([
    ['a name', 'brow', ['▸browser (3)']],
    ['a pid of one member', '102', ['browser']],
    ['nothing', 'zzz', []],
  ])('a search for %s shows the groups with a match', async (_, query, shown) => {
    await openProcesses({ lumivane_group_by_app: 'true' });
    fireEvent.input(screen.getByLabelText('Search processes by name or PID'), { target: { value: query } });
    expect(rowTexts()).toEqual(shown);
  });

  it('puts only the rows in view in the page, with the full count, for thousands of grouped processes', async () => {
    const many = Array.from({ length: 2000 }, (_, i) => proc({ pid: 1000 + i, name: `app-${i % 400}`, cpu: i % 7 }));
    await openProcesses({ lumivane_group_by_app: 'true' }, { get_processes: () => many });
    expect(document.querySelector('[role="treegrid"]')!.getAttribute('aria-rowcount')).toBe('401');
    const drawn = document.querySelectorAll('.process-row').length;
    expect(drawn).toBeGreaterThan(5);
    expect(drawn).toBeLessThan(60);
  });
});
