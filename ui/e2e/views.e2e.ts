// Every view renders its headings and rows from the real backend, and fits the default window.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { kPatience, launch, openApp, pageErrors, rowValue, show, snap, type Browser } from './app';

let browser: Browser;
let page: Page;

beforeAll(async () => {
  browser = await launch();
  page = await openApp(browser);
  await page.locator('.sidebar-status', { hasText: 'Scan complete' }).waitFor();
});
afterAll(() => browser.close());

const texts = (selector: string) => page.locator(selector).allTextContents();
const headings = async () => [await page.locator('.topbar-title').textContent(), ...(await texts('h2'))];

/** Nothing of the view may stick out sideways at the default window size. */
async function expectNoSidewaysOverflow() {
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  expect(overflow).toBeLessThanOrEqual(0);
  await snap(page, (await page.locator('.topbar-title').textContent())!.toLowerCase().replace(/ /g, '-'));
}

describe('views over the real backend', () => {
  it('Dashboard shows the first scan: score, rows, findings and top processes', async () => {
    const score = Number(await page.locator('.score-ring-inner').textContent());
    expect(score).toBeGreaterThanOrEqual(0);
    expect(score).toBeLessThanOrEqual(100);
    expect(await headings()).toEqual(['Dashboard', 'Lumi Score', 'System Drive', 'Resource Monitor']);
    // The deductions under the score add up to what it lost.
    const deductions = await texts('.score-deductions li');
    if (score === 100) {
      expect(await page.locator('.score-deductions').textContent()).toBe('No deductions');
    } else {
      for (const line of deductions) expect(line).toMatch(/^\u2212\d+ \S/);
      expect(deductions.reduce((sum, line) => sum + Number(/^\u2212(\d+)/.exec(line)![1]), 0)).toBe(100 - score);
    }
    // The drive that holds the system, read with the scan.
    await expect.poll(() => page.locator('.drive-panel .drive').count(), kPatience).toBeGreaterThan(0);
    expect(await page.locator('.drive-panel .drive-name').first().textContent()).toBe('System drive /');
    expect(await page.locator('.drive-panel .drive-free').first().textContent()).toMatch(
      /^\d+(\.\d)? [KMGTPE]?B free of \d+(\.\d)? [KMGTPE]?B$/,
    );
    expect(await rowValue(page, 'System State').textContent()).toBe('Analyzed');
    expect(await rowValue(page, 'Backend').textContent()).not.toMatch(/^(Idle|Backend error)$/);
    expect(await rowValue(page, 'CPU').textContent()).toMatch(/^\d+\.\d%$/);
    expect(await rowValue(page, 'Used').textContent()).toMatch(/^[1-9]\d* MB$/);
    const [findings, top] = await Promise.all([0, 1].map((i) => page.locator('.data-card').nth(i).locator('li').count()));
    expect(findings).toBeGreaterThan(0);
    expect(top).toBeGreaterThan(0);
    await expectNoSidewaysOverflow();
  });

  it('Performance draws both graphs and lists the current values', async () => {
    await show(page, 'Performance');
    expect(await headings()).toEqual(['Performance', 'Performance Monitor', 'Current Values']);
    expect(await texts('.metric-card-title')).toEqual(['CPU Usage', 'RAM Usage']);
    expect(await page.locator('.metric-graph polyline').count()).toBe(2);
    expect(await rowValue(page, 'Total Memory').textContent()).toMatch(/^[1-9]\d* MB$/);
    await expectNoSidewaysOverflow();
  });

  it('Processes lists the running processes, this test runner among them', async () => {
    await show(page, 'Processes');
    await page.locator('.process-row').first().waitFor();
    expect(await page.locator('.process-row').count()).toBeGreaterThan(3);
    // Only the rows in view are in the page; the search brings this runner's row into it.
    const search = page.getByRole('searchbox', { name: 'Search processes by name or PID' });
    await search.fill(String(process.pid));
    const mine = page.locator(`.process-row[data-pid="${process.pid}"]`);
    await mine.waitFor();
    expect(await mine.locator('.process-cpu').textContent()).toMatch(/^\d+\.\d%$/);
    expect(await mine.locator('.process-memory').textContent()).toMatch(/^\d+ MB$/);
    await search.fill('');
    expect(await texts('.process-table-head span')).toEqual(['Name', 'PID', 'CPU', 'RAM', 'Action']);
    await expectNoSidewaysOverflow();
  });

  it('Startup Manager lists the seeded entries of the registry and the Startup folders', async () => {
    await show(page, 'Startup Manager');
    await page.locator('.startup-row').first().waitFor();
    const names = await texts('.startup-name strong');
    for (const seeded of ['LumiSync', 'Vendor Agent', 'Weather']) {
      expect(names.some((n) => n.startsWith(seeded))).toBe(true);
    }
    const sync = page.locator('.startup-row', { has: page.locator('strong', { hasText: 'LumiSync' }) });
    expect(await sync.locator('.startup-command').textContent()).toBe('"C:\\Program Files\\LumiSync\\sync.exe" --tray');
    expect(await sync.locator('.startup-status').textContent()).toBe('Enabled');
    await expectNoSidewaysOverflow();
  });

  it('Startup Manager tells what Windows keeps off, the 32-bit entries, shortcut targets and missing programs', async () => {
    await show(page, 'Startup Manager');
    const row = (name: string) => page.locator('.startup-row', { has: page.locator('strong', { hasText: name }) });
    await row('Notes Helper').waitFor();
    expect(await row('Notes Helper').locator('.startup-status').textContent()).toBe('Off in Windows settings');
    expect(await row('Notes Helper').locator('.startup-note').textContent()).toContain('Settings > Apps > Startup');
    expect(await row('Notes Helper').getByRole('button').textContent()).toBe('Disable');
    expect(await row('Legacy Updater').locator('[data-label="Source"]').textContent()).toBe('Registry (Machine, 32-bit)');
    // The shortcut shows what it starts; its own file is the detail of its source.
    const weather = row('Weather.lnk');
    expect(await weather.locator('.startup-command').textContent()).toMatch(/\/Programs\/Weather\/weather --tray --quiet$/);
    expect(await weather.locator('[data-label="Source"]').getAttribute('title')).toMatch(/\/Startup\/Weather\.lnk$/);
    expect(await weather.locator('.startup-missing').count()).toBe(0);
    // A program gone from a path this system can look at is missing; a Windows drive path names
    // nothing here, so it is not called missing.
    expect(await row('Gone Tool').locator('.startup-missing').textContent()).toBe('Program missing');
    expect(await row('LumiSync').locator('.startup-missing').count()).toBe(0);
    await expectNoSidewaysOverflow();
    // The same page in each theme (the default one last, for the tests after this one).
    for (const theme of ['blue', 'purple', 'dark']) {
      const themed = await openApp(browser, { lumivane_theme: theme });
      await show(themed, 'Startup Manager');
      await themed.locator('.startup-row', { has: themed.locator('strong', { hasText: 'Notes Helper' }) }).waitFor();
      expect(await themed.evaluate(() => document.documentElement.scrollWidth - window.innerWidth)).toBeLessThanOrEqual(0);
      await snap(themed, `startup-manager-windows-${theme}`);
    }
  });

  it('Startup Manager keeps an endless name to a few lines and shows direction controls visibly', async () => {
    await show(page, 'Startup Manager');
    const long = page.locator('.startup-row', { has: page.locator('.startup-title', { hasText: /^X{64}/ }) });
    await long.waitFor();
    const rowHeight = await long.evaluate((row) => row.getBoundingClientRect().height);
    const lineHeight = await long.locator('.startup-title').evaluate((t) => parseFloat(getComputedStyle(t).lineHeight) || 20);
    expect(rowHeight).toBeLessThan(6 * lineHeight); // two lines of name, two of command, some padding
    expect((await long.locator('.startup-title').getAttribute('title'))?.length).toBe(100_000);
    const invoice = page.locator('.startup-row', { has: page.locator('.startup-title', { hasText: /^Invoice / }) });
    expect(await invoice.locator('.startup-title').textContent()).toBe('Invoice ⟨U+202E⟩fdp.exe');
    expect(await invoice.locator('.startup-command').textContent()).toBe('C:\\Users\\demo\\Invoice ⟨U+202E⟩fdp.exe');
    await expectNoSidewaysOverflow();
  });

  it('Performance Mode shows the mode read from the power tool', async () => {
    await show(page, 'Performance Mode');
    await expect.poll(() => rowValue(page, 'Current Mode').textContent(), kPatience).toBe('balanced');
    expect(await rowValue(page, 'Windows Scheme').textContent()).not.toBe('Unknown');
    expect(await rowValue(page, 'LumiVane Scan Rate').textContent()).toBe('6000 ms');
    await expectNoSidewaysOverflow();
  });

  it('Fix Center shows its tools and the current findings', async () => {
    await show(page, 'Fix Center');
    expect(await headings()).toEqual(['Fix Center', 'Fix Center', 'Current Findings']);
    expect(await rowValue(page, 'Cleanup State').textContent()).toBe('Ready');
    expect(await rowValue(page, 'Suggested Mode').textContent()).toMatch(/^(Performance|Balanced|Quiet)$/);
    expect(await page.locator('.findings-card li').count()).toBeGreaterThan(0);
    await expectNoSidewaysOverflow();
  });

  it('Settings shows the five cards with the stored choices', async () => {
    await show(page, 'Settings');
    expect(await headings()).toEqual([
      'Settings',
      'LumiVane Controls',
      'Fix Center Rules',
      'Theme & Layout',
      'Current Style',
      'LumiVane',
    ]);
    expect(await rowValue(page, 'Engine').textContent()).toBe('C++ · WebKitGTK');
    // The seven settings of this view and the process list's grouping.
    expect(await page.evaluate(() => window.localStorage.length)).toBe(8);
    await expectNoSidewaysOverflow();
    expect(pageErrors).toEqual([]);
  });
});
