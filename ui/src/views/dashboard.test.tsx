import { cleanup, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { App } from '../app';
import type { StatusReport } from '../lib/records';
import { flush, nav, row, texts } from '../test/dom';
import { fakeBackend, report, storageWith } from '../test/fake-backend';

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
