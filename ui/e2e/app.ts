// Starting Chromium and opening the served page for the browser tests.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type BrowserContext, type Page } from 'playwright-core';

/** The page's address (its origin's root), from scripts/e2e-browser. */
export const appUrl = (() => {
  const url = process.env.LUMIVANE_E2E_URL;
  if (!url) throw new Error('LUMIVANE_E2E_URL is not set: run the browser tests through scripts/e2e-browser');
  return url;
})();

/** The session cookie ("name=value") that scripts/e2e-browser opened with the start's one-time
 *  secret; every test browser carries it, as a browser that opened the printed address would. */
const sessionCookie = process.env.LUMIVANE_E2E_COOKIE ?? '';

/** How long a poll waits for the backend: the machine may be busy building. */
export const kPatience = { timeout: 15_000, interval: 100 };

/** The fixture profile scripts/e2e-browser made for the server. */
export const profileDir = process.env.LUMIVANE_E2E_PROFILE ?? '';

const kChromiumArgs = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export interface Browser {
  context: BrowserContext;
  close(): Promise<void>;
}

/** A fresh Chromium with its own empty profile, so no test sees another's stored settings. */
export async function launch(viewport = { width: 800, height: 600 }): Promise<Browser> {
  // Inside the test profile when there is one, so that its removal takes every browser profile along.
  const dataDir = await mkdtemp(join(profileDir || tmpdir(), 'chromium-'));
  let context: BrowserContext;
  try {
    context = await chromium.launchPersistentContext(dataDir, {
      executablePath: process.env.LUMIVANE_CHROMIUM ?? '/usr/bin/chromium',
      headless: true,
      viewport,
      args: kChromiumArgs,
    });
  } catch (error) {
    await rm(dataDir, { recursive: true, force: true });
    throw error;
  }
  const [name, ...value] = sessionCookie.split('=');
  if (name) await context.addCookies([{ name, value: value.join('='), url: appUrl, httpOnly: true, sameSite: 'Strict' }]);
  return {
    context,
    async close() {
      await context.close();
      await rm(dataDir, { recursive: true, force: true });
    },
  };
}

/** Script errors of every page opened so far; a test run ends by checking there were none. */
export const pageErrors: Error[] = [];

/** Opens the app; `settings` are stored before the page starts, as if chosen on an earlier visit. */
export async function openApp(browser: Browser, settings: Record<string, string> = {}): Promise<Page> {
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  page.on('pageerror', (error) => pageErrors.push(error));
  await page.goto(appUrl);
  if (Object.keys(settings).length > 0) {
    await page.evaluate((entries) => {
      for (const [key, value] of Object.entries(entries)) window.localStorage.setItem(key, value);
    }, settings);
    await page.reload();
  }
  await page.locator('.app-shell').waitFor();
  return page;
}

/** Presses a sidebar button and waits for its heading. */
export async function show(page: Page, label: string): Promise<void> {
  await page.locator('.sidebar-nav .nav-item', { hasText: new RegExp(`^${label}$`) }).click();
  await page.locator('.topbar-title', { hasText: new RegExp(`^${label}$`) }).waitFor();
}

/** With LUMIVANE_E2E_SHOTS set, saves the window and the whole page there, to be looked at. */
export async function snap(page: Page, name: string): Promise<void> {
  const shots = process.env.LUMIVANE_E2E_SHOTS;
  if (!shots) return;
  await page.screenshot({ path: join(shots, `${name}.png`) });
  await page.screenshot({ path: join(shots, `${name}-full.png`), fullPage: true });
}

/** The value of the label-and-value row with this label. */
export function rowValue(page: Page, label: string) {
  return page.locator('.stat-row', { has: page.locator('.stat-label', { hasText: new RegExp(`^${label}$`) }) }).locator('.stat-value');
}
