// The flows a user takes, each in a fresh browser against the real backend on the fixture profile.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { kPatience, launch, openApp, pageErrors, profileDir, rowValue, show, snap, type Browser } from './app';

let browser: Browser;
beforeEach(async () => {
  browser = await launch();
});
afterEach(async () => {
  await browser.close();
  expect(pageErrors).toEqual([]);
});

const startupRow = (page: Page, name: string) =>
  page.locator('.startup-row', { has: page.locator('strong', { hasText: new RegExp(`^${name}`) }) });

describe('scan', () => {
  it('Run System Scan fills the score and the findings', async () => {
    const page = await openApp(browser, { lumivane_auto_scan: 'false' });
    expect(await page.locator('.score-ring-inner').textContent()).toBe('100');
    expect(await page.locator('.sidebar-status').textContent()).toBe('Ready');
    expect(await page.locator('.data-card .empty-state').allTextContents()).toEqual(['No analysis yet', 'No scan data yet']);
    await page.getByRole('button', { name: 'Run System Scan' }).click();
    await page.locator('.sidebar-status', { hasText: 'Scan complete' }).waitFor();
    expect(await page.locator('.topbar-chip strong').textContent()).not.toBe('Never');
    expect(await page.locator('.data-card').nth(0).locator('li').count()).toBeGreaterThan(0);
    expect(await page.locator('.data-card').nth(1).locator('li').count()).toBeGreaterThan(0);
    expect(await page.locator('.score-status').textContent()).toMatch(/^System Health: (Great|Good|Needs Attention)$/);
  });
});

describe('processes', () => {
  it('sorts by CPU, RAM and name', async () => {
    const page = await openApp(browser);
    await show(page, 'Processes');
    await page.locator('.process-row').first().waitFor();
    const column = (cls: string) =>
      page.evaluate((c) => [...document.querySelectorAll(`.process-row .${c}`)].map((e) => e.textContent ?? ''), cls);
    const descending = (values: number[]) => values.every((v, i) => i === 0 || values[i - 1] >= v);

    expect(descending((await column('process-cpu')).map(parseFloat))).toBe(true);
    await page.getByRole('button', { name: 'Sort by RAM' }).click();
    expect(descending((await column('process-memory')).map(parseFloat))).toBe(true);
    await page.getByRole('button', { name: 'Sort by Name' }).click();
    const names = await column('process-name');
    const inOrder = await page.evaluate((list) => {
      const collator = new Intl.Collator();
      return list.every((n, i) => i === 0 || collator.compare(list[i - 1], n) <= 0);
    }, names);
    expect(inOrder).toBe(true);
    expect(await page.locator('.sort-chip.active').textContent()).toBe('Sort by Name');
  });

  it('Kill stops a process after the confirmation and it leaves the list', async () => {
    const child = spawn('sleep', ['600'], { stdio: 'ignore' });
    const exited = new Promise<NodeJS.Signals | null>((resolve) => child.on('exit', (_, signal) => resolve(signal)));
    try {
      const page = await openApp(browser);
      const questions: string[] = [];
      page.on('dialog', (dialog) => {
        questions.push(dialog.message());
        void dialog.accept();
      });
      await show(page, 'Processes');
      // An idle process sorts low in a long list, below the rows the table puts in the page.
      await page.getByRole('searchbox', { name: 'Search processes by name or PID' }).fill(String(child.pid));
      const row = page.locator(`.process-row[data-pid="${child.pid}"]`);
      await row.waitFor();
      expect(await row.locator('.process-name').textContent()).toBe('sleep');
      await row.locator('.danger-btn').click();
      expect(await exited).toBe('SIGKILL');
      await row.waitFor({ state: 'detached' });
      expect(questions).toEqual([`Stop process with PID ${child.pid}? This can close an app immediately.`]);
      expect(await page.locator('.process-error').count()).toBe(0);
    } finally {
      child.kill('SIGKILL');
    }
  });
});

describe('startup', () => {
  it.each(['LumiSync', 'Weather'])('switching %s off changes its status and survives a reload', async (name) => {
    const page = await openApp(browser);
    await show(page, 'Startup Manager');
    const row = startupRow(page, name);
    await row.waitFor();
    expect(await row.locator('.startup-status').textContent()).toBe('Enabled');
    await row.getByRole('button', { name: 'Disable' }).click();
    await row.locator('.startup-status', { hasText: 'Disabled' }).waitFor();
    await page.reload();
    await show(page, 'Startup Manager');
    await startupRow(page, name).waitFor();
    expect(await startupRow(page, name).locator('.startup-status').textContent()).toBe('Disabled');
    await startupRow(page, name).getByRole('button', { name: 'Enable' }).click();
    await startupRow(page, name).locator('.startup-status', { hasText: 'Enabled' }).waitFor();
    expect(await page.locator('.process-error').count()).toBe(0);
  });

});

describe('performance mode', () => {
  it('Set Quiet shows quiet with 12000 ms and 15000 ms, and Set Balanced goes back', async () => {
    const page = await openApp(browser);
    await show(page, 'Performance Mode');
    await page.getByRole('button', { name: 'Set Quiet' }).click();
    await expect.poll(() => rowValue(page, 'Current Mode').textContent(), kPatience).toBe('quiet');
    expect(await rowValue(page, 'LumiVane Scan Rate').textContent()).toBe('12000 ms');
    expect(await rowValue(page, 'Process Refresh Rate').textContent()).toBe('15000 ms');
    expect(await rowValue(page, 'Windows Scheme').textContent()).not.toBe('Unknown');
    await page.getByRole('button', { name: 'Set Balanced' }).click();
    await expect.poll(() => rowValue(page, 'Current Mode').textContent(), kPatience).toBe('balanced');
    expect(await rowValue(page, 'LumiVane Scan Rate').textContent()).toBe('6000 ms');
  });
});

describe('the mode changed elsewhere', () => {
  // The server's stand-in state, and the build that holds the stand-in powercfg and lumivane itself.
  const build = process.env.LUMIVANE_E2E_BUILD ?? '';
  const outside = {
    ...process.env,
    LUMIVANE_STANDIN_DIR: join(profileDir, 'standin'),
    LUMIVANE_LAYOUT: 'windows',
  };
  const kPeriods: Record<string, number> = { performance: 3000, balanced: 6000, quiet: 12000 };
  // One refresh period, and room for a busy machine to answer.
  const withinOnePeriod = (mode: string) => ({ timeout: kPeriods[mode] + 4000, interval: 100 });

  it('shows a change made with the system tool and by another LumiVane within one period, buttons untouched', async () => {
    expect(build, 'LUMIVANE_E2E_BUILD is not set: run the browser tests through scripts/e2e-browser').not.toBe('');
    // Start from balanced, set by the system's own tool.
    execFileSync(join(build, 'powercfg'), ['/setactive', 'SCHEME_BALANCED'], { env: outside });
    const page = await openApp(browser, { lumivane_auto_scan: 'false' });
    await show(page, 'Performance Mode');
    await expect.poll(() => rowValue(page, 'Current Mode').textContent(), kPatience).toBe('balanced');
    // From here on, every time a mode button is disabled or enabled is written down.
    await page.evaluate(() => {
      const flips: string[] = [];
      (window as unknown as { flips: string[] }).flips = flips;
      new MutationObserver((records) => {
        for (const r of records) flips.push(`${(r.target as HTMLElement).textContent}: ${String((r.target as HTMLButtonElement).disabled)}`);
      }).observe(document.querySelector('.performance-main .action-row')!, {
        subtree: true,
        attributes: true,
        attributeFilter: ['disabled'],
      });
    });

    execFileSync(join(build, 'powercfg'), ['/setactive', 'SCHEME_MIN'], { env: outside });
    await expect.poll(() => rowValue(page, 'Current Mode').textContent(), withinOnePeriod('balanced')).toBe('performance');
    expect(await rowValue(page, 'LumiVane Scan Rate').textContent()).toBe('3000 ms');
    expect(await page.getByRole('button', { name: 'Set Performance' }).getAttribute('aria-pressed')).toBe('true');

    // Another LumiVane, started as a user starts it, with the same system underneath.
    execFileSync(join(build, 'lumivane'), ['invoke', 'set_performance_mode', '{"mode":"quiet"}'], { env: outside });
    await expect.poll(() => rowValue(page, 'Current Mode').textContent(), withinOnePeriod('performance')).toBe('quiet');
    expect(await rowValue(page, 'Process Refresh Rate').textContent()).toBe('15000 ms');

    expect(await page.evaluate(() => (window as unknown as { flips: string[] }).flips)).toEqual([]);
    expect(await page.locator('.process-error').count()).toBe(0);
    execFileSync(join(build, 'powercfg'), ['/setactive', 'SCHEME_BALANCED'], { env: outside });
  });
});

describe('fix center', () => {
  it('the safe cleanup shows its result card with one line per folder', async () => {
    const page = await openApp(browser);
    await show(page, 'Fix Center');
    await page.getByRole('button', { name: 'Run Safe Cleanup' }).click();
    await page.locator('.result-card').waitFor();
    await expect.poll(() => rowValue(page, 'Cleanup State').textContent(), kPatience).toBe('Completed');
    expect(await rowValue(page, 'Freed Space').textContent()).toMatch(/^\d+\.\d MB$/);
    expect(Number(await rowValue(page, 'Deleted Files').textContent())).toBeGreaterThanOrEqual(4);
    const lines = await page.locator('.cleanup-targets li').allTextContents();
    const labels = lines.map((l) => l.replace(/Freed:.*$/, ''));
    expect(labels).toEqual(['User Temp', 'User TMP', 'Local AppData Temp', 'Windows Temp']);
    for (const line of lines) expect(line).toMatch(/Freed: \d+\.\d MB \| Files: \d+ \| Folders: \d+ \| Skipped: \d+$/);
    expect(await page.locator('.cleanup-summary').textContent()).not.toBe('');
    // The fresh file is younger than ten minutes and stays.
    expect(existsSync(join(profileDir, 'Temp', 'fresh-download.tmp'))).toBe(true);
    expect(existsSync(join(profileDir, 'Temp', 'old-report.tmp'))).toBe(false);
    await snap(page, 'fix-center-result');
  });
});

describe('settings', () => {
  it('a theme and compact mode chosen in Settings survive a reload', async () => {
    const page = await openApp(browser);
    await show(page, 'Settings');
    await page.getByLabel('Theme').selectOption('purple');
    const compact = page.locator('.stat-row', { hasText: 'Compact Mode' }).getByRole('switch');
    await compact.click();
    expect(await page.locator('.app-shell').getAttribute('class')).toBe('app-shell theme-purple compact-mode');
    const accent = () => page.evaluate(() => getComputedStyle(document.querySelector('.app-shell')!).getPropertyValue('--accent').trim());
    expect(await accent()).toBe('#ba7cff');
    await page.reload();
    await page.locator('.app-shell').waitFor();
    expect(await page.locator('.app-shell').getAttribute('class')).toBe('app-shell theme-purple compact-mode');
    expect(await accent()).toBe('#ba7cff');
    await show(page, 'Settings');
    expect(await page.getByLabel('Theme').inputValue()).toBe('purple');
    expect(await compact.textContent()).toBe('ON');
    await snap(page, 'settings-purple-compact');
    await show(page, 'Dashboard');
    await snap(page, 'dashboard-purple-compact');
  });

  it('at 700 px width the table head is hidden, at 800 px it is shown', async () => {
    const page = await openApp(browser);
    await show(page, 'Processes');
    await page.locator('.process-row').first().waitFor();
    expect(await page.locator('.process-table-head').isVisible()).toBe(true);
    await page.setViewportSize({ width: 700, height: 600 });
    expect(await page.locator('.process-table-head').isVisible()).toBe(false);
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(700);
    await snap(page, 'processes-700px');
  });
});

describe('a backend that answers less than the full record', () => {
  it('the Dashboard, the process list and the mode still show, with the missing values as 0 or empty', async () => {
    // The real page, with three commands answered in part: no cpu or memory in the scan, a process
    // list that is not a list, a mode answer without its mode.
    const partial: Record<string, unknown> = {
      get_lumivane_status: { score: 64, backend_msg: 'partial' },
      get_processes: { pid: 1 },
      get_performance_mode: { raw_scheme: 'Balanced' },
    };
    await browser.context.route('**/invoke/*', async (route) => {
      const name = decodeURIComponent(new URL(route.request().url()).pathname.split('/').pop() ?? '');
      if (!(name in partial)) return route.continue();
      await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: true, value: partial[name] }) });
    });
    const page = await openApp(browser, { lumivane_auto_scan: 'false' });
    await page.getByRole('button', { name: 'Run System Scan' }).click();
    await page.locator('.sidebar-status', { hasText: 'Scan complete' }).waitFor();
    expect(await page.locator('.score-ring-inner').textContent()).toBe('64');
    expect(await rowValue(page, 'CPU').textContent()).toBe('0.0%');
    expect(await rowValue(page, 'Used').textContent()).toBe('0 MB');
    expect(await page.locator('.data-card .empty-state').allTextContents()).toEqual(['No analysis yet', 'No scan data yet']);
    await show(page, 'Processes');
    await page.getByText('No processes available').waitFor(kPatience);
    await show(page, 'Performance Mode');
    await page.getByText('Balanced', { exact: false }).first().waitFor(kPatience);
  });
});
