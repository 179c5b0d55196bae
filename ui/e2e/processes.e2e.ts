// The process details pane, End process tree and grouping by application, at the default window size
// in each theme, against the real backend and processes this test starts (and ends, whatever happens).
import { spawn, type ChildProcess } from 'node:child_process';
import { chmod, copyFile, readFile, readlink, readdir } from 'node:fs/promises';
import { userInfo } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { kPatience, launch, openApp, pageErrors, profileDir, show, snap, type Browser } from './app';

let browser: Browser;
const started: ChildProcess[] = [];
const strays: number[] = [];

beforeEach(async () => {
  browser = await launch();
});
afterEach(async () => {
  await browser.close();
  for (const child of started.splice(0)) child.kill('SIGKILL');
  for (const pid of strays.splice(0)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  expect(pageErrors).toEqual([]);
});

function start(program: string, args: string[]): ChildProcess {
  const child = spawn(program, args, { stdio: 'ignore' });
  started.push(child);
  return child;
}

/** The state letter of a process from /proc, or null when it is gone. */
async function stateOf(pid: number): Promise<string | null> {
  try {
    const stat = await readFile(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2).split(' ')[0];
  } catch {
    return null;
  }
}

/** Gone, or ended and only waiting for its parent to collect it. */
const ended = async (pid: number) => {
  const state = await stateOf(pid);
  return state === null || state === 'Z' || state === 'X';
};

async function childrenOf(pid: number): Promise<number[]> {
  const found: number[] = [];
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = await readFile(`/proc/${entry}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) found.push(Number(entry));
    } catch {
      // ended while listed
    }
  }
  return found;
}

async function openProcesses(theme: string): Promise<Page> {
  const page = await openApp(browser, { lumivane_theme: theme, lumivane_auto_scan: 'false' });
  await show(page, 'Processes');
  await page.locator('.process-row').first().waitFor();
  return page;
}

const search = (page: Page) => page.getByRole('searchbox', { name: 'Search processes by name or PID' });
const field = (page: Page, label: string) =>
  page.locator('.details-list dt', { hasText: new RegExp(`^${label}$`) }).locator('xpath=following-sibling::dd[1]');

describe.each(['dark', 'blue', 'purple'])('processes at 800x600, %s theme', (theme) => {
  it('a selected row opens its details; Escape closes them and gives the row its focus back', async () => {
    const child = start('sleep', ['600']);
    const pid = child.pid!;
    const page = await openProcesses(theme);
    await search(page).fill(String(pid));
    const row = page.locator(`.process-row[data-pid="${pid}"]`);
    await row.locator('.process-memory').click();
    const pane = page.getByRole('region', { name: `Details of sleep, PID ${pid}` });
    await pane.waitFor();
    await expect.poll(() => field(page, 'Path').textContent(), kPatience).toBe(await readlink(`/proc/${pid}/exe`));
    expect(await pane.locator('.details-args li').allTextContents()).toEqual(['sleep', '600']);
    expect(await field(page, 'User').textContent()).toBe(userInfo().username);
    expect(await field(page, 'Parent').textContent()).toMatch(new RegExp(`\\(PID ${process.pid}\\)$`));
    expect(await field(page, 'Started').textContent()).not.toBe('Not available');
    expect(await field(page, 'Threads').textContent()).toBe('1');
    expect(await row.getAttribute('aria-selected')).toBe('true');
    expect(await pane.getByRole('button', { name: 'End process tree' }).isVisible()).toBe(true);
    expect(await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth)).toBeLessThanOrEqual(0);
    await snap(page, `processes-details-${theme}`);
    // With the whole list the pane stays open under it.
    await search(page).fill('');
    await expect.poll(() => page.locator('.process-row').count(), kPatience).toBeGreaterThan(3);
    await pane.waitFor();
    await snap(page, `processes-details-list-${theme}`);
    await search(page).fill(String(pid));

    await pane.getByRole('button', { name: 'Kill' }).focus();
    await page.keyboard.press('Escape');
    await pane.waitFor({ state: 'detached' });
    expect(await row.evaluate((r) => r === document.activeElement)).toBe(true);
    // The keyboard reaches the same pane: Enter on the focused row.
    await page.keyboard.press('Enter');
    await pane.waitFor();
  });

  it('End process tree names the three processes, ends them all and says so', async () => {
    const shell = start('sh', ['-c', 'sleep 600 & sleep 600 & wait']);
    const root = shell.pid!;
    await expect.poll(() => childrenOf(root), kPatience).toHaveLength(2);
    const below = await childrenOf(root);
    strays.push(...below);
    const page = await openProcesses(theme);
    const questions: string[] = [];
    page.on('dialog', (dialog) => {
      questions.push(dialog.message());
      void dialog.accept();
    });
    // The list must hold the two children before the question counts them.
    for (const pid of below) {
      await search(page).fill(String(pid));
      await page.locator(`.process-row[data-pid="${pid}"]`).waitFor(kPatience);
    }
    await search(page).fill(String(root));
    await page.locator(`.process-row[data-pid="${root}"]`).click();
    const pane = page.getByRole('region', { name: `Details of sh, PID ${root}` });
    await pane.getByRole('button', { name: 'End process tree' }).click();
    await pane.locator('.details-outcome', { hasText: 'Ended 3 processes' }).waitFor(kPatience);
    expect(questions).toEqual([
      `End the process tree of sh (PID ${root})? This ends 3 processes: it and the 2 running under it. ` +
        'Apps among them close immediately.',
    ]);
    for (const pid of [root, ...below]) await expect.poll(() => ended(pid), kPatience).toBe(true);
    await pane.locator('.details-gone').waitFor(kPatience);
    expect(await pane.locator('.details-gone').textContent()).toMatch(/no longer running/);
    await snap(page, `processes-tree-${theme}`);
  });

  it('marks LumiVane itself and the kernel threads, and offers neither a Kill', async () => {
    const page = await openProcesses(theme);
    const marked = (kind: string) => page.locator('.process-row', { has: page.locator(`.kind-${kind}`) });
    // A kernel thread, where this system shows them (not inside a container's own pid namespace).
    const kthreadd = await readFile('/proc/2/comm', 'utf8').catch(() => '');
    if (kthreadd.trim() === 'kthreadd') {
      await search(page).fill('kthreadd');
      await marked('system_thread').first().waitFor();
      expect(await marked('system_thread').first().locator('.kind-badge').textContent()).toBe('System thread');
      expect(await marked('system_thread').first().getByRole('button').count()).toBe(0);
    }
    // The backend that serves this page is LumiVane itself.
    await search(page).fill('lumivane');
    await marked('lumivane').first().waitFor();
    expect(await marked('lumivane').first().locator('.kind-badge').textContent()).toBe('LumiVane');
    expect(await marked('lumivane').first().getByRole('button').count()).toBe(0);
    await snap(page, `processes-kinds-${theme}`);
  });

  it('Group by app shows one row per application with its count, open to its processes', async () => {
    // A program of a name no other process has, started three times.
    const program = join(profileDir, 'lvgrouped');
    await copyFile('/usr/bin/sleep', program);
    await chmod(program, 0o755);
    const pids = [0, 1, 2].map(() => start(program, ['600']).pid!);
    const page = await openProcesses(theme);
    await search(page).fill('lvgrouped');
    await expect.poll(() => page.locator('.process-row').count(), kPatience).toBe(3);
    await page.getByRole('button', { name: 'Group by app' }).click();
    const group = page.locator('.group-row[data-group="lvgrouped"]');
    await group.waitFor();
    expect(await group.locator('.process-name-cell').textContent()).toBe('▸lvgrouped (3)');
    expect(await page.locator('.process-table').getAttribute('role')).toBe('treegrid');
    await group.click();
    expect(await group.getAttribute('aria-expanded')).toBe('true');
    const members = page.locator('.process-row.member-row');
    expect((await members.evaluateAll((rows) => rows.map((r) => Number(r.getAttribute('data-pid'))))).sort()).toEqual(
      [...pids].sort(),
    );
    expect(await members.first().getAttribute('aria-level')).toBe('2');
    // The choice and the open group outlast a reload of the list.
    await page.getByRole('button', { name: 'Refresh' }).click();
    await page.waitForTimeout(500);
    expect(await group.getAttribute('aria-expanded')).toBe('true');
    await search(page).fill('');
    await expect.poll(() => page.locator('.group-row').count(), kPatience).toBeGreaterThan(0);
    await search(page).fill('lvgrouped');
    await snap(page, `processes-groups-${theme}`);
    await page.reload();
    await show(page, 'Processes');
    expect(await page.getByRole('button', { name: 'Group by app' }).getAttribute('aria-pressed')).toBe('true');
  });
});
