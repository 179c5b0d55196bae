// The mode read back in the background: it follows a change made elsewhere within one refresh
// period on any view, without a loading state, without touching the page when nothing changed, and
// never over the user's own change.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { App } from '../app';
import { errorLine, flush, nav, row } from '../test/dom';
import { deferred, fakeBackend, quietConsole, storageWith } from '../test/fake-backend';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const advance = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });

const info = (mode: string) => ({ mode, raw_scheme: `${mode} scheme` });

/** The page with auto scan off, its mode read from `system` (which a test may change "elsewhere"). */
async function start(system: { mode: string }) {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'setTimeout', 'clearTimeout'] });
  const backend = fakeBackend({
    get_performance_mode: () => info(system.mode),
    set_performance_mode: ({ mode }) => {
      system.mode = String(mode);
      return info(system.mode);
    },
    get_processes: () => [],
  });
  render(<App invoke={backend.invoke} storage={storageWith({ lumivane_auto_scan: 'false' })} />);
  await flush();
  return backend;
}

const modeButtons = () => screen.getAllByRole('button', { name: /^Set / }) as HTMLButtonElement[];

describe('mode read-back', () => {
  it.each([
    ['Performance Mode', 'balanced', 'quiet', 6000],
    ['Performance Mode', 'performance', 'balanced', 3000],
    ['Performance Mode', 'quiet', 'performance', 12000],
  ])('on %s, %s changed elsewhere to %s shows within one period (%i ms)', async (view, before, after, period) => {
    const system = { mode: before };
    await start(system);
    nav(view);
    await flush();
    expect(row('Current Mode')).toBe(before);
    system.mode = after;
    await advance(period - 1);
    expect(row('Current Mode')).toBe(before);
    await advance(1);
    expect(row('Current Mode')).toBe(after);
    expect(row('Windows Scheme')).toBe(`${after} scheme`);
  });

  it.each(['Dashboard', 'Processes', 'Startup Manager', 'Fix Center', 'Settings'])(
    'on %s the refresh periods follow a change made elsewhere',
    async (view) => {
      const system = { mode: 'balanced' };
      const backend = await start(system);
      backend.handlers.get_startup_items = () => [];
      nav(view);
      await flush();
      system.mode = 'performance';
      await advance(6000); // the balanced period: the read-back sees performance
      const reads = backend.count('get_performance_mode');
      await advance(3000 * 2); // from here on the performance period
      expect(backend.count('get_performance_mode')).toBe(reads + 2);
      if (view === 'Dashboard') {
        const scans = backend.count('get_lumivane_status');
        await advance(3000);
        expect(backend.count('get_lumivane_status')).toBe(scans + 1);
      }
      nav('Performance Mode');
      await flush();
      expect(row('LumiVane Scan Rate')).toBe('3000 ms');
    },
  );

  it('a read that finds the same mode changes nothing on the page, and none shows a loading state', async () => {
    const system = { mode: 'balanced' };
    const backend = await start(system);
    nav('Performance Mode');
    await flush();
    const view = document.querySelector('.performance-view')!;
    const changes: MutationRecord[] = [];
    const observer = new MutationObserver((records) => changes.push(...records));
    observer.observe(view, { subtree: true, childList: true, attributes: true, characterData: true });

    const answer = deferred<unknown>();
    backend.handlers.get_performance_mode = () => answer.promise;
    await advance(6000);
    expect(backend.count('get_performance_mode')).toBe(3); // start, entering the view, the timer
    expect(modeButtons().map((b) => b.disabled)).toEqual([false, false, false]); // while it runs
    answer.resolve({ ...info('balanced'), source: 'powercfg', modes: [], degraded: '' });
    await flush();
    // A second time, an answer of its own making but the same content.
    backend.handlers.get_performance_mode = () => info('balanced');
    await advance(6000);
    await flush();
    observer.disconnect();
    expect(changes).toEqual([]);
    expect(row('Current Mode')).toBe('balanced');
  });

  it('a read that fails keeps the shown mode and says nothing on the page', async () => {
    const log = quietConsole();
    const system = { mode: 'quiet' };
    const backend = await start(system);
    nav('Performance Mode');
    await flush();
    backend.handlers.get_performance_mode = () => Promise.reject('powercfg is busy');
    await advance(12000 * 3);
    expect(backend.count('get_performance_mode')).toBe(5);
    expect([row('Current Mode'), row('Windows Scheme'), errorLine()]).toEqual(['quiet', 'quiet scheme', null]);
    expect(log).toHaveBeenCalledTimes(1); // once while the reads keep failing
    backend.handlers.get_performance_mode = () => info('balanced');
    await advance(12000);
    expect(row('Current Mode')).toBe('balanced');
  });

  it('a good read clears the error of a failed read, not the refusal of a change', async () => {
    quietConsole();
    const system = { mode: 'balanced' };
    const backend = await start(system);
    backend.handlers.get_performance_mode = () => Promise.reject('no');
    nav('Performance Mode');
    await flush();
    expect([row('Current Mode'), errorLine()]).toEqual(['unknown', 'Could not read Windows power mode']);
    backend.handlers.get_performance_mode = () => info('balanced');
    await advance(6000);
    expect([row('Current Mode'), errorLine()]).toEqual(['balanced', null]);

    backend.handlers.set_performance_mode = () => Promise.reject('Try running LumiVane as administrator.');
    fireEvent.click(screen.getByText('Set Quiet'));
    await flush();
    await advance(6000);
    expect([row('Current Mode'), errorLine()]).toEqual(['balanced', 'Try running LumiVane as administrator.']);
  });

  it.each([
    ['before the change answers', true],
    ['after the change answered', false],
  ])('a read asked before the user changed the mode and answering %s does not undo the change', async (_, first) => {
    const system = { mode: 'balanced' };
    const backend = await start(system);
    nav('Performance Mode');
    await flush();
    const staleRead = deferred<unknown>();
    backend.handlers.get_performance_mode = () => staleRead.promise;
    await advance(6000); // the background read is asked and waits
    const change = deferred<unknown>();
    backend.handlers.set_performance_mode = () => change.promise;
    fireEvent.click(screen.getByText('Set Quiet'));
    await flush();
    expect(modeButtons().map((b) => b.disabled)).toEqual([true, true, true]);
    if (first) {
      staleRead.resolve(info('performance')); // what was active when it was asked, or another's change
      await flush();
      expect(row('Current Mode')).toBe('balanced');
      change.resolve(info('quiet'));
    } else {
      change.resolve(info('quiet'));
      await flush();
      staleRead.resolve(info('balanced'));
    }
    await flush();
    expect(row('Current Mode')).toBe('quiet');
    expect(modeButtons().map((b) => b.disabled)).toEqual([false, false, false]);
    // No background read is asked while the change runs; the next one after it reads afresh.
    backend.handlers.get_performance_mode = () => info('quiet');
    const reads = backend.count('get_performance_mode');
    await advance(12000);
    expect(backend.count('get_performance_mode')).toBe(reads + 1);
    expect(row('Current Mode')).toBe('quiet');
  });

  it('asks no second background read while one is still out', async () => {
    const system = { mode: 'performance' };
    const backend = await start(system);
    const slow = deferred<unknown>();
    backend.handlers.get_performance_mode = () => slow.promise;
    await advance(3000 * 4);
    expect(backend.count('get_performance_mode')).toBe(2); // the start's read and one background read
    slow.resolve(info('performance'));
    await flush();
    backend.handlers.get_performance_mode = () => info('performance');
    await advance(3000);
    expect(backend.count('get_performance_mode')).toBe(3);
  });
});
