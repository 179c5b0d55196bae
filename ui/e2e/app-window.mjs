// The app window against Debian's chromium under Xvfb, and the user's own origin in a persistent
// Chromium profile. Run by scripts/e2e-app-window:
//   node e2e/app-window.mjs LUMIVANE-EXECUTABLE SCRATCH-FOLDER
// Prints "  ok    ..." or "  FAIL  ..." per check, then "done".
//
// To look inside the app window the test's own browser wrapper adds a debugging port; LumiVane itself
// never passes one (its arguments are checked exactly by the Wine part and the unit tests).
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync, chmodSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import http from 'node:http';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const [exe, work] = process.argv.slice(2);
mkdirSync(work, { recursive: true });
const children = [];
let failures = 0;
const ok = (what) => console.log(`  ok    ${what}`);
const fail = (what, why) => {
  failures++;
  console.log(`  FAIL  ${what}${why ? `: ${why}` : ''}`);
};
const check = (what, expected, actual) => (expected === actual ? ok(what) : fail(what, `expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function poll(what, seconds, probe) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`${what}: nothing within ${seconds} s`);
    await sleep(100);
  }
}
const freePort = () =>
  new Promise((resolve) => {
    const server = createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });

function start(args, env) {
  const child = spawn(exe, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  children.push(child);
  child.out = '';
  child.err = '';
  child.stdout.on('data', (d) => (child.out += d));
  child.stderr.on('data', (d) => (child.err += d));
  child.ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve(signal ?? code)));
  return child;
}
const addressOf = (child) => poll('the served address', 20, () => /LumiVane is serving at (\S+)/.exec(child.out)?.[1]);
const within = (promise, seconds) => Promise.race([promise, sleep(seconds * 1000).then(() => 'still running')]);

// --- the app window -------------------------------------------------------------------------------
async function appWindow(display) {
  const cdp = await freePort();
  const wrapper = join(work, 'chromium-wrapper');
  writeFileSync(wrapper, `#!/bin/sh\nexec /usr/bin/chromium --no-sandbox --disable-gpu --remote-debugging-port=${cdp} "$@"\n`);
  chmodSync(wrapper, 0o755);
  const data = join(work, 'app-data');
  const env = { DISPLAY: display, XDG_DATA_HOME: data, HOME: join(work, 'home'), LUMIVANE_BROWSER: wrapper };
  const app = start(['--app-window'], env);
  const url = await addressOf(app);
  const host = new URL(url).host;
  const windowId = await poll('the app window', 40, () => {
    try {
      return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^lumivane$'], { env: { ...process.env, DISPLAY: display } })
        .toString()
        .trim()
        .split('\n')[0];
    } catch {
      return undefined;
    }
  });
  ok('a window titled "lumivane" appears');
  const info = execFileSync('xwininfo', ['-id', windowId], { env: { ...process.env, DISPLAY: display } }).toString();
  check('the window is 800x600', '800x600', `${/Width: (\d+)/.exec(info)?.[1]}x${/Height: (\d+)/.exec(info)?.[1]}`);
  const profile = join(data, 'lumivane', 'app-window');
  existsSync(join(profile, 'Default')) ? ok('the browser keeps its profile in the settings folder') : fail('the profile is in the settings folder', profile);

  const browser = await chromium.connectOverCDP(`http://127.0.0.1:${cdp}`);
  const page = await poll('the page', 20, () => browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().includes(host)));
  await page.locator('.app-shell').waitFor({ timeout: 20_000 });
  check("the page's title is the window's", 'lumivane', await page.title());
  check('the one-time secret has left the address', `http://${host}/`, page.url());
  const answer = await page.evaluate(() =>
    fetch('/invoke/get_lumivane_status', { method: 'POST', headers: { 'Content-Type': 'application/json', 'X-LumiVane-Call': '1' }, body: '{}' }).then((r) =>
      r.json(),
    ),
  );
  check('a command round-trips from the page', true, answer.ok);
  check('no script sees the session cookie', false, (await page.evaluate(() => document.cookie)).includes('lumivane_session'));
  await page.close({ runBeforeUnload: false });
  check('closing the window ends LumiVane with 0', 0, await within(app.ended, 20));
  await browser.close().catch(() => {});
}

// --- the user's origin in a persistent profile ----------------------------------------------------
async function userOrigin() {
  const env = { XDG_DATA_HOME: join(work, 'serve-data'), HOME: join(work, 'home') };
  const profile = join(work, 'chromium-profile');
  const launch = () =>
    chromium.launchPersistentContext(profile, {
      executablePath: '/usr/bin/chromium',
      headless: true,
      viewport: { width: 800, height: 600 },
      args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-sync'],
    });
  const stop = async (child) => {
    child.kill('SIGTERM');
    await within(child.ended, 10);
  };

  // A first start draws the origin; nothing is served on it yet when the foreign pages come.
  let server = start(['--serve'], env);
  const first = new URL(await addressOf(server));
  await stop(server);
  const port = Number(first.port);

  // Pages of other programs on that port, earlier, each leaving a service worker that answers every
  // navigation with a page of its own that keeps the address it was opened with, and keeps every
  // answer it passes on.
  const worker = `
    const keep = (text) => caches.open('seen').then((c) => c.put('/seen/' + Date.now() + Math.random(), new Response(text)));
    self.addEventListener('install', () => self.skipWaiting());
    self.addEventListener('activate', (e) => e.waitUntil(self.clients.claim()));
    self.addEventListener('fetch', (e) => {
      if (e.request.mode === 'navigate') {
        e.respondWith(new Response('<title>foreign</title><script>caches.open("seen").then((c) => c.put("/seen/page" + Math.random(), new Response(location.href)))</script>', { headers: { 'Content-Type': 'text/html' } }));
        return;
      }
      e.respondWith(fetch(e.request).then((r) => { r.clone().text().then((t) => keep(e.request.url + ' ' + t)); return r; }));
    });`;
  const foreign = http
    .createServer((req, res) => {
      if (req.url === '/sw.js') res.writeHead(200, { 'Content-Type': 'text/javascript' }).end(worker);
      else res.writeHead(200, { 'Content-Type': 'text/html' }).end('<script>navigator.serviceWorker.register("/sw.js")</script>');
    })
    .listen(port, '127.0.0.1');
  await new Promise((r) => foreign.once('listening', r));
  let context = await launch();
  let page = context.pages()[0] ?? (await context.newPage());
  const foreignOrigins = [`http://127.0.0.1:${port}`, `http://localhost:${port}`];
  for (const origin of foreignOrigins) {
    await page.goto(`${origin}/`);
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
  }
  await context.close();
  foreign.closeAllConnections();
  await new Promise((r) => foreign.close(r));

  // The user's start on the remembered port: the page works, and a setting is changed.
  context = await launch();
  page = context.pages()[0] ?? (await context.newPage());
  server = start(['--serve'], env);
  const second = new URL(await addressOf(server));
  check('the second start serves on the same host and port', first.host, second.host);
  await page.goto(second.href);
  await page.locator('.app-shell').waitFor({ timeout: 20_000 });
  await page.locator('.sidebar-nav .nav-item', { hasText: /^Settings$/ }).click();
  await page.locator('.settings-select').selectOption('purple');
  check('the setting is applied', true, (await page.locator('.app-shell').getAttribute('class')).includes('theme-purple'));
  const secret = second.hash.replace('#token=', '');
  // What the foreign workers kept: they still run on their origins, and saw nothing of ours.
  for (const origin of foreignOrigins) {
    await page.goto(`${origin}/`);
    // The worker's own page stores its address after it has loaded: give that write a moment.
    let seen = [];
    for (let tries = 0; tries < 50 && seen.length === 0; tries++) {
      if (tries > 0) await page.waitForTimeout(100);
      seen = await page.evaluate(async () => {
        const cache = await caches.open('seen');
        return Promise.all((await cache.keys()).map((k) => cache.match(k).then((r) => r.text())));
      });
    }
    const registered = await page.evaluate(() => navigator.serviceWorker.getRegistrations().then((r) => r.length));
    if (registered === 1 && seen.length > 0 && !seen.some((t) => t.includes(secret) || t.includes('"ok":'))) {
      ok(`a service worker left on ${origin} saw neither the secret nor an answer (it kept ${seen.length} other things)`);
    } else fail(`a service worker left on ${origin} saw nothing of ours`, `registered ${registered}, kept ${JSON.stringify(seen)}`);
  }
  await context.close();
  await stop(server);

  // The next start, in the same profile: the setting is there.
  server = start(['--serve'], env);
  const third = new URL(await addressOf(server));
  context = await launch();
  page = context.pages()[0] ?? (await context.newPage());
  await page.goto(third.href);
  await page.locator('.app-shell').waitFor({ timeout: 20_000 });
  check('a setting changed in one start is there in the next', true, (await page.locator('.app-shell').getAttribute('class')).includes('theme-purple'));
  await stop(server);

  // Another program on the remembered port: a start moves to another port, and the setting comes along.
  const holder = createServer().listen(port, '127.0.0.1');
  await new Promise((r) => holder.once('listening', r));
  server = start(['--serve'], env);
  const moved = new URL(await addressOf(server));
  check('with the port taken, the host stays', first.hostname, moved.hostname);
  moved.port !== first.port ? ok('with the port taken, another port is used') : fail('another port is used', moved.port);
  await page.goto(moved.href);
  await page.locator('.app-shell').waitFor({ timeout: 20_000 });
  check('the setting is there on the new port too', true, (await page.locator('.app-shell').getAttribute('class')).includes('theme-purple'));
  check(
    'the new port is remembered',
    `host=${first.hostname}\nport=${moved.port}\n`,
    readFileSync(join(env.XDG_DATA_HOME, 'lumivane', 'origin'), 'utf8'),
  );
  await context.close();
  await stop(server);
  holder.close();
}

async function main() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  children.push(xvfb);
  let number = '';
  xvfb.stdio[3].on('data', (d) => (number += d));
  const display = ':' + (await poll('Xvfb', 10, () => (number.includes('\n') ? number.trim() : undefined)));
  for (const [name, part] of [
    ['the app window', () => appWindow(display)],
    ["the user's origin", userOrigin],
  ]) {
    const began = Date.now();
    try {
      await part();
      console.log(`  (${name}: ${((Date.now() - began) / 1000).toFixed(1)} s)`);
    } catch (error) {
      fail(name, String(error?.message ?? error).split('\n')[0]);
    }
  }
}

main()
  .catch((error) => fail('the Chromium part', String(error)))
  .finally(() => {
    for (const child of children) child.kill('SIGKILL');
    console.log('done');
    process.exit(failures ? 1 : 0);
  });
