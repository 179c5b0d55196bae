import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from './app';
import { flush, nav, row, statusText } from './test/dom';
import { deferred, fakeBackend, quietConsole, report, storageWith } from './test/fake-backend';

const kNoAutoScan = { lumivane_auto_scan: 'false' };

beforeEach(() => window.localStorage.clear());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('page start', () => {
  it('shows the initial state until a scan has run', async () => {
    const backend = fakeBackend();
    render(<App invoke={backend.invoke} storage={storageWith(kNoAutoScan)} />);
    await flush();
    expect(backend.count('get_lumivane_status')).toBe(0);
    expect(statusText()).toBe('Ready');
    expect(document.querySelector('.score-ring-inner')?.textContent).toBe('100');
    expect(row('Backend')).toBe('Idle');
    expect(document.querySelector('.topbar-chip strong')?.textContent).toBe('Never');
    screen.getByText('No analysis yet');
    screen.getByText('No scan data yet');
  });

  it('runs a silent scan with auto scan on: straight from Ready to Scan complete', async () => {
    const answer = deferred<unknown>();
    const backend = fakeBackend({ get_lumivane_status: () => answer.promise });
    render(<App invoke={backend.invoke} storage={storageWith({})} />);
    await flush();
    expect(backend.count('get_lumivane_status')).toBe(1);
    expect(statusText()).toBe('Ready');
    answer.resolve(report({ score: 72, analysis: ['Two browsers in the background'] }));
    await flush();
    expect(statusText()).toBe('Scan complete');
    expect(document.querySelector('.score-ring-inner')?.textContent).toBe('72');
    screen.getByText('Two browsers in the background');
    expect(document.querySelector('.topbar-chip strong')?.textContent).not.toBe('Never');
  });

  it('rewrites a stored TRUE as false and writes every missing key', async () => {
    const storage = storageWith({ lumivane_compact: 'TRUE', lumivane_theme: 'blue' });
    render(<App invoke={fakeBackend().invoke} storage={storage} />);
    await flush();
    expect(storage.getItem('lumivane_compact')).toBe('false');
    expect(storage.getItem('lumivane_theme')).toBe('blue');
    expect(storage.getItem('lumivane_confirm_kill')).toBe('true');
    expect(storage.getItem('lumivane_group_by_app')).toBe('false');
    expect(storage.length).toBe(8);
    expect(document.querySelector('.app-shell')?.className).toBe('app-shell theme-blue');
  });
});

describe('scan routine', () => {
  it('drops a visible scan while another is in flight', async () => {
    const answer = deferred<unknown>();
    const backend = fakeBackend({ get_lumivane_status: () => answer.promise });
    render(<App invoke={backend.invoke} storage={storageWith({})} />);
    await flush();
    fireEvent.click(screen.getByText('Run System Scan'));
    await flush();
    expect(backend.count('get_lumivane_status')).toBe(1);
    expect(statusText()).toBe('Ready');
    answer.resolve(report());
    await flush();
    fireEvent.click(screen.getByText('Run System Scan'));
    expect(statusText()).toBe('Scanning...');
    await flush();
    expect(backend.count('get_lumivane_status')).toBe(2);
    expect(statusText()).toBe('Scan complete');
  });

  it('reports a failed scan and keeps the readings of the last good one', async () => {
    const log = quietConsole();
    const backend = fakeBackend({ get_lumivane_status: () => report({ score: 64, cpu: 33.3 }) });
    render(<App invoke={backend.invoke} storage={storageWith({})} />);
    await flush();
    backend.handlers.get_lumivane_status = () => Promise.reject('reader broke');
    fireEvent.click(screen.getByText('Run System Scan'));
    await flush();
    expect(statusText()).toBe('Scan failed');
    expect(row('Backend')).toBe('Backend error');
    expect(row('System State')).toBe('Waiting');
    expect(row('CPU')).toBe('33.3%');
    expect(document.querySelector('.score-ring-inner')?.textContent).toBe('64');
    screen.getByText('LumiVane could not read system data');
    screen.getByText('No scan data yet');
    expect(log).toHaveBeenCalledWith('LumiVane scan failed:', 'reader broke');
  });

  it('keeps the last 24 readings, and a failed scan adds none', async () => {
    quietConsole();
    let n = 0;
    const backend = fakeBackend({
      get_lumivane_status: () => (++n === 10 ? Promise.reject('x') : report({ cpu: n, ram_percent: 100 - n })),
    });
    render(<App invoke={backend.invoke} storage={storageWith(kNoAutoScan)} />);
    for (let i = 0; i < 31; ++i) {
      fireEvent.click(screen.getByText('Run System Scan'));
      await flush();
    }
    nav('Performance');
    const [cpu, ram] = [...document.querySelectorAll('.metric-graph polyline')].map((p) =>
      p.getAttribute('points')!.split(' ').map((pair) => Math.round(((36 - Number(pair.split(',')[1])) / 36) * 100)),
    );
    const kept = [7, 8, 9, ...Array.from({ length: 21 }, (_, i) => i + 11)]; // scans 7..31 without the failed 10th
    expect(cpu).toEqual(kept);
    expect(ram).toEqual(kept.map((v) => 100 - v));
  });
});

describe('timers', () => {
  async function startWithMode(mode: string) {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'setTimeout', 'clearTimeout'] });
    const backend = fakeBackend({
      get_performance_mode: () => ({ mode, raw_scheme: '' }),
      get_processes: () => [],
    });
    render(<App invoke={backend.invoke} storage={storageWith(kNoAutoScan)} />);
    await flush();
    return backend;
  }
  const advance = (ms: number) =>
    act(async () => {
      await vi.advanceTimersByTimeAsync(ms);
    });

  it.each([
    ['performance', 3000, 5000],
    ['quiet', 12000, 15000],
    ['balanced', 6000, 8000],
    ['unknown', 6000, 8000],
  ])('in mode %s: a scan every %i ms on the Dashboard, a process load every %i ms', async (mode, scanMs, processMs) => {
    const backend = await startWithMode(mode);
    await advance(scanMs - 1);
    expect(backend.count('get_lumivane_status')).toBe(0); // entering the view does not scan at once
    await advance(1);
    expect(backend.count('get_lumivane_status')).toBe(1);
    await advance(scanMs);
    expect(backend.count('get_lumivane_status')).toBe(2);

    nav('Processes');
    await flush();
    expect(backend.count('get_processes')).toBe(1); // loaded on entering
    await advance(processMs * 2);
    expect(backend.count('get_processes')).toBe(3);
    expect(backend.count('get_lumivane_status')).toBe(2); // the scan timer went with the Dashboard

    nav('Settings');
    await advance(processMs * 2 + scanMs * 2);
    expect([backend.count('get_processes'), backend.count('get_lumivane_status')]).toEqual([3, 2]);
  });

  it('starts the scan timer over when the mode changes on a shown view', async () => {
    const backend = await startWithMode('balanced');
    // As the system does: the mode read back after a change is the one set.
    backend.handlers.set_performance_mode = ({ mode }) => {
      backend.handlers.get_performance_mode = () => ({ mode, raw_scheme: '' });
      return { mode, raw_scheme: '' };
    };
    nav('Performance');
    await advance(5000);
    nav('Performance Mode');
    await flush();
    fireEvent.click(screen.getByText('Set Performance'));
    await flush();
    nav('Performance');
    await advance(2999);
    expect(backend.count('get_lumivane_status')).toBe(0);
    await advance(1);
    expect(backend.count('get_lumivane_status')).toBe(1);
  });

  it('drops timer loads of the process list while one is in flight', async () => {
    const backend = await startWithMode('performance');
    const answer = deferred<unknown>();
    backend.handlers.get_processes = () => answer.promise;
    nav('Processes');
    await advance(5000 * 3);
    fireEvent.click(screen.getByText('Refresh'));
    await flush();
    expect(backend.count('get_processes')).toBe(1);
    expect(screen.getByText('Loading process list...')).toBeTruthy();
    answer.resolve([{ pid: 7, name: 'seven', cpu: 1, memory_mb: 2, start_time: '70' }]);
    await flush();
    screen.getByText('seven');
  });

  it('switching auto scan on scans at once; switching it off only re-reads the mode', async () => {
    const backend = fakeBackend();
    render(<App invoke={backend.invoke} storage={storageWith(kNoAutoScan)} />);
    await flush();
    nav('Settings');
    const autoScan = () => screen.getByText('Auto Scan On Start').parentElement!.querySelector('button')!;
    expect([backend.count('get_lumivane_status'), backend.count('get_performance_mode')]).toEqual([0, 1]);
    fireEvent.click(autoScan());
    await flush();
    expect([backend.count('get_lumivane_status'), backend.count('get_performance_mode')]).toEqual([1, 2]);
    fireEvent.click(autoScan());
    await flush();
    expect([backend.count('get_lumivane_status'), backend.count('get_performance_mode')]).toEqual([1, 3]);
    expect(window.localStorage.getItem('lumivane_auto_scan')).toBe('false');
  });
});

describe('announcements and scrolling', () => {
  const spoken = () => screen.getByRole('status').textContent;

  it('announces a visible scan as it runs and ends, a silent one only when it fails', async () => {
    quietConsole();
    const answer = deferred<unknown>();
    const backend = fakeBackend({ get_lumivane_status: () => answer.promise });
    render(<App invoke={backend.invoke} storage={storageWith(kNoAutoScan)} />);
    await flush();
    fireEvent.click(screen.getByText('Run System Scan'));
    expect(spoken()).toBe('Scanning...');
    answer.resolve(report());
    await flush();
    expect(spoken()).toBe('Scan complete');
    backend.handlers.get_lumivane_status = () => report();
    nav('Settings');
    fireEvent.click(screen.getByRole('switch', { name: 'Auto Scan On Start' })); // a silent scan
    fireEvent.click(screen.getByRole('switch', { name: 'Auto Scan On Start' }));
    await flush();
    expect(spoken()).toBe('Scan complete');
    backend.handlers.get_lumivane_status = () => Promise.reject('no data');
    fireEvent.click(screen.getByRole('switch', { name: 'Auto Scan On Start' }));
    await flush();
    expect(spoken()).toBe('Scan failed: LumiVane could not read system data');
  });

  it.each([
    [
      'a result',
      () => ({
        success: true,
        summary: 'Freed 1.0 MB',
        deleted_files: 1,
        deleted_dirs: 0,
        skipped_entries: 0,
        freed_bytes: 1048576,
        freed_mb: 1,
        targets: [],
        warnings: [],
      }),
      'Cleanup Result: Freed 1.0 MB',
    ],
    ['a refusal', () => Promise.reject('Temp is not set'), 'Temp is not set'],
  ])('announces a cleanup that ends with %s', async (_, answer, text) => {
    quietConsole();
    const backend = fakeBackend({ run_safe_cleanup: answer });
    render(<App invoke={backend.invoke} storage={storageWith({ ...kNoAutoScan, lumivane_cleanup_refresh: 'false' })} />);
    await flush();
    nav('Fix Center');
    fireEvent.click(screen.getByText('Run Safe Cleanup'));
    await flush();
    expect(spoken()).toBe(text);
  });

  it('opens every view at its top, the current one again when its button is pressed', async () => {
    render(<App invoke={fakeBackend().invoke} storage={storageWith(kNoAutoScan)} />);
    await flush();
    const page = document.documentElement;
    const main = document.querySelector('.app-main')!;
    for (const label of ['Settings', 'Settings', 'Dashboard']) {
      page.scrollTop = 500;
      main.scrollTop = 500;
      nav(label);
      expect([page.scrollTop, main.scrollTop]).toEqual([0, 0]);
    }
  });
});
