// What a keyboard, screen-reader or searching user meets, read through Chromium's accessibility tree.
import { mkdir, stat, symlink, utimes, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { kPatience, launch, openApp, pageErrors, profileDir, rowValue, show, snap, type Browser } from './app';

let browser: Browser;
let page: Page;

beforeAll(async () => {
  browser = await launch();
  page = await openApp(browser, { lumivane_auto_scan: 'false', lumivane_cleanup_refresh: 'false' });
});
afterAll(async () => {
  await browser.close();
  expect(pageErrors).toEqual([]);
});

const pids = () => page.locator('.process-row').evaluateAll((rows) => rows.map((r) => Number(r.getAttribute('data-pid'))));
const spoken = () => page.getByRole('status').textContent();

describe('process list', () => {
  it('is a grid whose rows a search narrows by name or pid, each Kill button naming its process', async () => {
    await show(page, 'Processes');
    await page.locator('.process-row').first().waitFor();
    const tree = await page.locator('.process-panel').ariaSnapshot();
    expect(tree).toMatch(/- grid "Running Processes":/);
    expect(tree).toMatch(/- row "Name PID CPU RAM Action":\n\s+- columnheader "Name"/);
    expect(tree).toMatch(/- gridcell "Kill [^"]+, PID \d+":\n\s+- button "Kill [^"]+, PID \d+"/);

    const total = await page.locator('.process-row').count();
    await expect.poll(() => page.locator('.process-count').textContent(), kPatience).toMatch(/^\d+ of \d+ processes$/);
    // The rows in the page may be a window onto the list: the table still gives every row's count and
    // position (the head row is row 1). Both are read at once, as a reload may change the list.
    const counts = () =>
      page.evaluate(() => {
        const rows = document.querySelectorAll('.process-row');
        return {
          table: document.querySelector('.process-table')?.getAttribute('aria-rowcount'),
          fromCount: String(Number(document.querySelector('.process-count')?.textContent?.split(' ')[0]) + 1),
          first: rows[0]?.getAttribute('aria-rowindex'),
          last: rows[rows.length - 1]?.getAttribute('aria-rowindex'),
        };
      });
    await expect.poll(async () => {
      const c = await counts();
      return c.table === c.fromCount && c.first === '2';
    }, kPatience).toBe(true);
    await page.locator('.process-table-body').evaluate((body) => body.scrollTo(0, body.scrollHeight));
    await expect.poll(async () => {
      const c = await counts();
      return c.last === c.table;
    }, kPatience).toBe(true);
    await page.locator('.process-table-body').evaluate((body) => body.scrollTo(0, 0));
    const search = page.getByRole('searchbox', { name: 'Search processes by name or PID' });
    await search.fill(String(process.pid));
    const mine = await pids();
    expect(mine).toContain(process.pid);
    expect(mine.every((pid) => String(pid).startsWith(String(process.pid)))).toBe(true);
    expect(await page.locator('.process-count').textContent()).toMatch(new RegExp(`^${mine.length} of \\d+ processes$`));
    await page.getByRole('button', { name: new RegExp(`^Kill [^,]+, PID ${process.pid}$`) }).waitFor();

    await search.fill('NODE');
    const names = await page.locator('.process-name').allTextContents();
    expect(names.length).toBeGreaterThan(0);
    expect(names.every((n) => n.toLowerCase().includes('node'))).toBe(true);
    await search.fill('');
    await expect.poll(() => page.locator('.process-row').count(), kPatience).toBeGreaterThanOrEqual(total - 5);
  });

  it('holds its rows still under a resting pointer and sorts them again once it leaves', async () => {
    await page.locator('.process-row').nth(2).hover();
    const before = await pids();
    // Reload from the keyboard, so the pointer stays where it rests.
    await page.getByRole('button', { name: 'Refresh' }).focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => page.locator('.process-row').count(), kPatience).toBeGreaterThan(0);
    await page.waitForTimeout(300);
    const during = await pids();
    const stayed = before.filter((pid) => during.includes(pid));
    expect(during.slice(0, stayed.length)).toEqual(stayed);

    await page.mouse.move(5, 5);
    const cpu = await page.locator('.process-cpu').allTextContents();
    const values = cpu.map(parseFloat);
    expect(values.every((v, i) => i === 0 || values[i - 1] >= v)).toBe(true);
  });
});

describe('other views', () => {
  it('startup items: a table with Enabled and Disabled as badges', async () => {
    await show(page, 'Startup Manager');
    await page.locator('.startup-row').first().waitFor();
    const tree = await page.locator('.process-panel').ariaSnapshot();
    expect(tree).toMatch(/- table "Startup Manager":/);
    expect(tree).toMatch(/- columnheader "Status"/);
    expect(tree).toMatch(/- cell "Enabled"/);
    const badge = page.locator('.status-badge.enabled').first();
    const [colour, background] = await badge.evaluate((b) => [getComputedStyle(b).color, getComputedStyle(b).backgroundColor]);
    expect(colour).toBe('rgb(122, 223, 155)');
    expect(background).not.toBe('rgba(0, 0, 0, 0)');
  });

  it('performance mode: the mode in force is the pressed button', async () => {
    await show(page, 'Performance Mode');
    await expect.poll(() => page.locator('.mode-btn.active').count(), kPatience).toBe(1);
    const tree = await page.locator('.action-row').ariaSnapshot();
    expect(tree).toMatch(/- button "Set Balanced" \[pressed\]/);
    expect(tree).toMatch(/- button "Set Quiet"$/m);
  });

  it('settings: each switch is named by its row and says whether it is on', async () => {
    await show(page, 'Settings');
    const tree = await page.locator('.settings-grid').ariaSnapshot();
    for (const line of [
      '- switch "Auto Scan On Start"',
      '- switch "Confirm Before Kill" [checked]',
      '- switch "Compact Mode"',
      '- combobox "Theme"',
      '- heading "Theme & Layout" [level=2]',
    ])
      expect(tree).toContain(line);
  });

  it('scans and cleanups are announced through a polite live region; section titles are headings', async () => {
    await show(page, 'Fix Center');
    expect(await page.getByRole('status').getAttribute('aria-live')).toBe('polite');
    await page.getByRole('button', { name: 'Run System Scan' }).click();
    await expect.poll(spoken, kPatience).toBe('Scan complete');
    await page.getByRole('button', { name: 'Run Safe Cleanup' }).click();
    await expect.poll(spoken, kPatience).toMatch(/^Cleanup Result: /);
    const tree = await page.locator('.performance-view').ariaSnapshot();
    for (const title of ['Cleanup Tools', 'Cleanup Result', 'Live Findings']) expect(tree).toContain(`- heading "${title}" [level=3]`);
    expect(tree).toContain('- heading "Current Findings" [level=2]');
  });
});

describe('cleanup preview', () => {
  // Old, young, linked and nested entries in the profile's TEMP, so the preview has work to show.
  async function seed(): Promise<string> {
    const base = join(profileDir, 'Temp', 'preview-check');
    const old = new Date(Date.now() - 2 * 3600_000);
    await mkdir(join(base, 'nested', 'deeper'), { recursive: true });
    await mkdir(join(base, 'empty'), { recursive: true });
    await writeFile(join(base, 'old.bin'), Buffer.alloc(300_000));
    await writeFile(join(base, 'nested', 'deeper', 'old.log'), Buffer.alloc(50_000));
    await writeFile(join(base, 'young.tmp'), 'fresh');
    await symlink(join(profileDir, 'serve.log'), join(base, 'link.log'));
    for (const path of ['old.bin', 'nested/deeper/old.log', 'nested/deeper', 'nested', 'empty', '.'])
      await utimes(join(base, path), old, old);
    return base;
  }

  it('shows per folder what the safe cleanup then does, and removes nothing itself', async () => {
    const base = await seed();
    await show(page, 'Fix Center');
    await page.getByRole('button', { name: 'Preview Safe Cleanup' }).click();
    const card = page.locator('.preview-card');
    await card.waitFor(kPatience);
    await snap(page, 'fix-center-preview');
    expect((await stat(join(base, 'old.bin'))).size).toBe(300_000);
    const previewLines = await card.locator('li').allTextContents();
    const previewed = previewLines.map((line) => {
      const m = /^(.*)Would remove: (\d+) files, (\d+) folders, ([\d.]+) MBWould skip: (\d+)/.exec(line);
      return m ? m.slice(1, 6).join('|') : line;
    });
    expect(previewLines.find((l) => l.startsWith('User Temp'))).toMatch(/Would skip: \d+ \(.*1 links/);

    await page.getByRole('button', { name: 'Run Safe Cleanup' }).click();
    await page.locator('.result-card:not(.preview-card)').waitFor(kPatience);
    expect(await card.count()).toBe(0);
    const cleaned = (await page.locator('.cleanup-targets li').allTextContents()).map((line) => {
      const m = /^(.*)Freed: ([\d.]+) MB \| Files: (\d+) \| Folders: (\d+) \| Skipped: (\d+)/.exec(line);
      return m ? [m[1], m[3], m[4], m[2], m[5]].join('|') : line;
    });
    expect(cleaned).toEqual(previewed);
    expect(await rowValue(page, 'Deleted Files').textContent()).not.toBe('0');
  });
});
