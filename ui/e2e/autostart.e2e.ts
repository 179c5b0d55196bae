// The Startup Manager on a Linux desktop: a second server, started by scripts/e2e-browser without the
// Windows layout, lists the autostart entries of its own scratch XDG folders. Switching a system
// entry off and on again from the page leaves no file behind; a user entry keeps every byte.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launch, pageErrors, show, snap, type Browser } from './app';

const desktopUrl = process.env.LUMIVANE_E2E_DESKTOP_URL ?? '';
const desktopDir = process.env.LUMIVANE_E2E_DESKTOP_DIR ?? '';
const userFolder = join(desktopDir, 'config', 'autostart');

let browser: Browser;
let page: Page;

beforeAll(async () => {
  if (!desktopUrl) throw new Error('LUMIVANE_E2E_DESKTOP_URL is not set: run the browser tests through scripts/e2e-browser');
  browser = await launch();
  page = browser.context.pages()[0] ?? (await browser.context.newPage());
  page.on('pageerror', (error) => pageErrors.push(error));
  await page.goto(desktopUrl);
  await page.locator('.app-shell').waitFor();
});
afterAll(() => browser.close());

const row = (name: string) => page.locator('.startup-row', { has: page.locator('strong', { hasText: new RegExp(`^${name}$`) }) });

describe('startup on the Linux desktop', () => {
  it('lists the autostart entries with their place, state and a missing program', async () => {
    await show(page, 'Startup Manager');
    await page.locator('.startup-row').first().waitFor();
    expect(await page.locator('.eyebrow').first().textContent()).toBe('Desktop Startup Control');
    expect(await page.locator('.startup-name strong').allTextContents()).toEqual(['Chat', 'Indexer', 'Sync']);
    expect(await row('Sync').locator('[data-label="Source"]').textContent()).toBe('Autostart (you)');
    expect(await row('Indexer').locator('[data-label="Source"]').textContent()).toBe('Autostart (all users)');
    expect(await row('Chat').locator('.startup-missing').textContent()).toBe('Program missing');
    expect(await row('Sync').locator('.startup-missing').count()).toBe(0);
    expect(await row('Indexer').locator('.startup-status').textContent()).toBe('Not started here');
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    expect(overflow).toBeLessThanOrEqual(0);
    await snap(page, 'startup-manager-linux');
  });

  it('switches a system entry off by a copy of the user and on again without a file left', async () => {
    await row('Chat').getByRole('button', { name: 'Disable Chat' }).click();
    await row('Chat').locator('.startup-status', { hasText: 'Disabled' }).waitFor();
    expect(readdirSync(userFolder).sort()).toEqual(['chat.desktop', 'sync.desktop']);
    expect(readFileSync(join(userFolder, 'chat.desktop'), 'utf8')).toMatch(/\nHidden=true\nX-GNOME-Autostart-enabled=false\n$/);
    await row('Chat').getByRole('button', { name: 'Enable Chat' }).click();
    await row('Chat').locator('.startup-status', { hasText: 'Enabled' }).waitFor();
    expect(readdirSync(userFolder)).toEqual(['sync.desktop']);
  });

  it('switches a user entry off and on keeping its bytes', async () => {
    const before = readFileSync(join(userFolder, 'sync.desktop'));
    await row('Sync').getByRole('button', { name: 'Disable Sync' }).click();
    await row('Sync').locator('.startup-status', { hasText: 'Disabled' }).waitFor();
    await row('Sync').getByRole('button', { name: 'Enable Sync' }).click();
    await row('Sync').locator('.startup-status', { hasText: 'Enabled' }).waitFor();
    expect(readFileSync(join(userFolder, 'sync.desktop')).equals(before)).toBe(true);
    expect(pageErrors).toEqual([]);
  });
});
