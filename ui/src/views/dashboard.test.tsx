import { cleanup, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { App } from '../app';
import type { StatusReport } from '../lib/records';
import { flush, nav, row, texts } from '../test/dom';
import { fakeBackend, quietConsole, report, storageWith } from '../test/fake-backend';

afterEach(cleanup);

async function scanned(overrides: Partial<StatusReport>, settings: Record<string, string> = {}) {
  const backend = fakeBackend({ get_lumivane_status: () => report(overrides) });
  render(<App invoke={backend.invoke} storage={storageWith(settings)} />);
  await flush();
}

describe('dashboard', () => {
  it.each([
    [85, 'System Health: Great', 'Light', 'Normal', 306],
    [84, 'System Health: Good', 'Moderate', 'Active', 302.4],
    [69, 'System Health: Needs Attention', 'Heavy', 'Busy', 248.4],
    [50, 'System Health: Needs Attention', 'Heavy', 'Busy', 180],
    [150, 'System Health: Great', 'Light', 'Normal', 360],
  ])('score %i reads %s, %s, %s and paints the ring to %s degrees', async (score, health, startup, background, angle) => {
    await scanned({ score });
    expect(document.querySelector('.score-ring-inner')?.textContent).toBe(String(score));
    expect(document.querySelector('.score-status')?.textContent).toBe(health);
    expect([row('Startup Load'), row('Background Load'), row('System State')]).toEqual([startup, background, 'Analyzed']);
    const ring = (document.querySelector('.score-ring') as HTMLElement).getAttribute('style') ?? '';
    const painted = /var\(--accent\) 0deg ([\d.]+)deg, rgba\(255,\s*255,\s*255,\s*0\.08\) ([\d.]+)deg 360deg/.exec(ring);
    expect(painted?.slice(1).map((a) => Number(a).toFixed(6))).toEqual([angle.toFixed(6), angle.toFixed(6)]);
  });

  it('shows the readings, the backend message and the top processes of the scan', async () => {
    await scanned({ cpu: 12.25, ram_percent: null, ram_used: 6553.5, backend_msg: 'All <b>good</b>', top_processes: ['one', 'two'] });
    expect([row('CPU'), row('RAM'), row('Used'), row('Backend')]).toEqual(['12.3%', '0.0%', '6554 MB', 'All <b>good</b>']);
    expect(document.querySelector('.backend-chip strong')?.textContent).toBe('All <b>good</b>');
    expect(texts('.data-card:nth-child(2) li')).toEqual(['one', 'two']);
  });

  it('shows three findings with advanced analysis off, all with it on', async () => {
    const five = ['f1', 'f2', 'f3', 'f4', 'f5'];
    await scanned({ analysis: five }, { lumivane_advanced_analysis: 'false' });
    expect(texts('.data-card:first-child li')).toEqual(['f1', 'f2', 'f3']);
    cleanup();
    await scanned({ analysis: five });
    expect(texts('.data-card:first-child li')).toEqual(five);
  });

  it('moves to the mode view and the fix center from its shortcuts', async () => {
    await scanned({});
    screen.getByText('Open Performance Mode').click();
    await flush();
    expect(document.querySelector('.topbar-title')?.textContent).toBe('Performance Mode');
    nav('Dashboard');
    screen.getByText('Open Fix Center').click();
    await flush();
    expect(document.querySelector('.topbar-title')?.textContent).toBe('Fix Center');
  });
});

describe('score deductions', () => {
  it('lists what the score lost under it, each with a real minus sign, in the order given', async () => {
    await scanned({
      score: 76,
      deductions: [
        { points: 8, reason: 'CPU above 50%' },
        { points: 12, reason: 'CPU above 75%' },
        { points: 4, reason: 'memory growth' },
      ],
    });
    expect(texts('.score-panel .score-deductions li')).toEqual([
      '\u22128 CPU above 50%',
      '\u221212 CPU above 75%',
      '\u22124 memory growth',
    ]);
    expect(document.querySelector('.score-deductions')?.getAttribute('aria-label')).toBe('Score deductions');
  });

  it('says briefly when nothing was deducted, and nothing before the first scan', async () => {
    await scanned({ score: 100, deductions: [] });
    expect(document.querySelector('.score-deductions')?.textContent).toBe('No deductions');
    cleanup();
    render(<App invoke={fakeBackend().invoke} storage={storageWith({ lumivane_auto_scan: 'false' })} />);
    await flush();
    expect(document.querySelector('.score-deductions')).toBeNull();
  });

  it('a failed scan keeps the score and the deductions that explain it', async () => {
    quietConsole();
    const backend = fakeBackend({ get_lumivane_status: () => report({ score: 92, deductions: [{ points: 8, reason: 'RAM above 80%' }] }) });
    render(<App invoke={backend.invoke} storage={storageWith({})} />);
    await flush();
    backend.handlers.get_lumivane_status = () => Promise.reject('reader broke');
    screen.getByText('Run System Scan').click();
    await flush();
    expect(document.querySelector('.score-ring-inner')?.textContent).toBe('92');
    expect(texts('.score-deductions li')).toEqual(['\u22128 RAM above 80%']);
  });
});

describe('drive card', () => {
  const GB = 1024 ** 3;
  const drive = (over: object) => ({ role: 'system', path: '/', total_bytes: 200 * GB, free_bytes: 74 * GB, warning: '', ...over });
  const lines = () =>
    [...document.querySelectorAll('.drive-panel .drive')].map((d) => [
      d.querySelector('.drive-name')?.textContent,
      d.querySelector('.drive-free')?.textContent,
      d.querySelector('.drive-warning')?.textContent ?? null,
    ]);

  it('shows each drive with its free and total space, and the finding line of one running low', async () => {
    const low = 'Only 6% free on /home/ann (12.3 GB of 200 GB)';
    const backend = fakeBackend({
      get_system_drives: () => [drive({}), drive({ role: 'home', path: '/home/ann', free_bytes: 12.3 * GB, warning: low })],
    });
    render(<App invoke={backend.invoke} storage={storageWith({})} />);
    await flush();
    expect(lines()).toEqual([
      ['System drive /', '74.0 GB free of 200 GB', null],
      ['Home /home/ann', '12.3 GB free of 200 GB', low],
    ]);
    expect(document.querySelectorAll('.drive.low')).toHaveLength(1);
    // The score is the scan's alone.
    expect(document.querySelector('.score-ring-inner')?.textContent).toBe('90');
  });

  it('waits for the first scan, follows every scan, and keeps the last figures when a read fails', async () => {
    const log = quietConsole();
    const backend = fakeBackend({ get_system_drives: () => [drive({})] });
    render(<App invoke={backend.invoke} storage={storageWith({ lumivane_auto_scan: 'false' })} />);
    await flush();
    expect(backend.count('get_system_drives')).toBe(0);
    expect(document.querySelector('.drive-panel .empty-state')?.textContent).toBe('No drive data yet');
    screen.getByText('Run System Scan').click();
    await flush();
    expect(lines()).toEqual([['System drive /', '74.0 GB free of 200 GB', null]]);
    backend.handlers.get_system_drives = () => Promise.reject('Could not read the space on /: Input/output error (os error 5)');
    screen.getByText('Run System Scan').click();
    await flush();
    expect(backend.count('get_system_drives')).toBe(2);
    expect(document.querySelector('.drive-error')?.textContent).toBe('Could not read the space on /: Input/output error (os error 5)');
    expect(lines()).toEqual([['System drive /', '74.0 GB free of 200 GB', null]]);
    expect(log).toHaveBeenCalledWith('Failed to read drive space:', 'Could not read the space on /: Input/output error (os error 5)');
    expect(document.querySelector('.sidebar-status')?.textContent).toBe('Scan complete');
    backend.handlers.get_system_drives = () => [drive({ free_bytes: 70 * GB })];
    screen.getByText('Run System Scan').click();
    await flush();
    expect(document.querySelector('.drive-error')).toBeNull();
    expect(lines()).toEqual([['System drive /', '70.0 GB free of 200 GB', null]]);
  });
});

describe('performance view', () => {
  it('draws each graph from the bottom-left corner before any scan', async () => {
    render(<App invoke={fakeBackend().invoke} storage={storageWith({ lumivane_auto_scan: 'false' })} />);
    await flush();
    nav('Performance');
    expect([...document.querySelectorAll('.metric-graph polyline')].map((p) => p.getAttribute('points'))).toEqual([
      '0,36 100,36',
      '0,36 100,36',
    ]);
    expect(['CPU', 'RAM', 'Used Memory', 'Total Memory', 'Lumi Score'].map(row)).toEqual(['0.0%', '0.0%', '0 MB', '0 MB', '100']);
  });
});
