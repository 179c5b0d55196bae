// The Performance Mode view on the Linux desktop: a second server in the Linux layout, talking to the
// real power-profiles-daemon on a private system bus that scripts/e2e-browser starts (as root) with the
// daemon's placeholder driver, which offers power-saver and balanced but no performance profile.
import { execFileSync } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type Browser, kPatience, launch, pageErrors, rowValue, show, snap } from './app';

const linuxUrl = process.env.LUMIVANE_E2E_LINUX_URL ?? '';

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

describe('performance mode on the Linux desktop', () => {
  it('offers only the daemon profiles, says why performance is not available, and sets quiet', async () => {
    expect(linuxUrl, process.env.LUMIVANE_E2E_LINUX_PROBLEM ?? 'LUMIVANE_E2E_LINUX_URL is not set').not.toBe('');
    const page = browser.context.pages()[0] ?? (await browser.context.newPage());
    page.on('pageerror', (error) => pageErrors.push(error));
    await page.goto(linuxUrl);
    await page.locator('.app-shell').waitFor();
    await show(page, 'Performance Mode');
    await expect.poll(() => rowValue(page, 'Power Profile').textContent(), kPatience).toBe('balanced');
    expect(await rowValue(page, 'Current Mode').textContent()).toBe('balanced');
    expect(await page.getByRole('button', { name: 'Set Performance' }).isDisabled()).toBe(true);
    expect(await page.locator('.mode-unavailable li').allTextContents()).toEqual([
      'Performance is not available: power-profiles-daemon does not offer the performance profile on this system',
    ]);
    await page.getByRole('button', { name: 'Set Quiet' }).click();
    await expect.poll(() => rowValue(page, 'Current Mode').textContent(), kPatience).toBe('quiet');
    expect(await rowValue(page, 'Power Profile').textContent()).toBe('power-saver');
    expect(await rowValue(page, 'LumiVane Scan Rate').textContent()).toBe('12000 ms');
    expect(await page.locator('.process-error').count()).toBe(0);
    await snap(page, 'performance-mode-linux');
    await page.getByRole('button', { name: 'Set Balanced' }).click();
    await expect.poll(() => rowValue(page, 'Current Mode').textContent(), kPatience).toBe('balanced');
    expect(pageErrors).toEqual([]);
  });

  it('follows a profile changed with powerprofilesctl within one refresh period', async () => {
    expect(linuxUrl, process.env.LUMIVANE_E2E_LINUX_PROBLEM ?? 'LUMIVANE_E2E_LINUX_URL is not set').not.toBe('');
    // "DBUS_SYSTEM_BUS_ADDRESS=..." of the private bus the server talks to.
    const [name, ...value] = (process.env.LUMIVANE_E2E_LINUX_BUS ?? '').split('=');
    const env = { ...process.env, [name]: value.join('=') };
    const page = browser.context.pages()[0] ?? (await browser.context.newPage());
    await page.goto(linuxUrl);
    await page.locator('.app-shell').waitFor();
    await show(page, 'Performance Mode');
    await expect.poll(() => rowValue(page, 'Current Mode').textContent(), kPatience).toBe('balanced');
    execFileSync('powerprofilesctl', ['set', 'power-saver'], { env, timeout: 10_000 });
    // Balanced refreshes every 6000 ms; the rest is room for a busy machine.
    await expect.poll(() => rowValue(page, 'Current Mode').textContent(), { timeout: 10_000, interval: 100 }).toBe('quiet');
    expect(await rowValue(page, 'Power Profile').textContent()).toBe('power-saver');
    expect(await rowValue(page, 'LumiVane Scan Rate').textContent()).toBe('12000 ms');
    execFileSync('powerprofilesctl', ['set', 'balanced'], { env, timeout: 10_000 });
    await expect.poll(() => rowValue(page, 'Current Mode').textContent(), { timeout: 16_000, interval: 100 }).toBe('balanced');
    expect(pageErrors).toEqual([]);
  });
});
