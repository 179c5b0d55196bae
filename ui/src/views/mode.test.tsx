import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { App } from '../app';
import { errorLine, flush, nav, row, texts } from '../test/dom';
import { deferred, fakeBackend, quietConsole, storageWith } from '../test/fake-backend';
import { degradedText } from './mode';

afterEach(cleanup);

async function openMode(handlers = {}) {
  const backend = fakeBackend(handlers);
  render(<App invoke={backend.invoke} storage={storageWith({ lumivane_auto_scan: 'false' })} />);
  await flush();
  nav('Performance Mode');
  await flush();
  return backend;
}

const rows = () => ['Current Mode', 'Windows Scheme', 'LumiVane Scan Rate', 'Process Refresh Rate'].map(row);

describe('performance mode view', () => {
  it('reads the mode afresh on entering and shows it with its refresh periods', async () => {
    const backend = await openMode();
    expect(backend.count('get_performance_mode')).toBe(2);
    expect(rows()).toEqual(['balanced', 'Balanced scheme', '6000 ms', '8000 ms']);
    const pressed = screen.getAllByRole('button', { pressed: true }).map((b) => b.textContent);
    expect(pressed).toEqual(['Set Balanced']);
    expect(screen.getByText('Set Balanced').className).toBe('mode-btn active');
  });

  it('Set Quiet shows quiet and the slow periods; buttons wait while the change runs', async () => {
    const answer = deferred<unknown>();
    const backend = await openMode({ set_performance_mode: () => answer.promise });
    fireEvent.click(screen.getByText('Set Quiet'));
    await flush();
    expect(backend.calls.at(-1)).toEqual({ cmd: 'set_performance_mode', args: { mode: 'quiet' } });
    expect(screen.getAllByRole('button', { name: /^Set / }).map((b) => (b as HTMLButtonElement).disabled)).toEqual([
      true,
      true,
      true,
    ]);
    answer.resolve({ mode: 'quiet', raw_scheme: 'Power saver' });
    await flush();
    expect(rows()).toEqual(['quiet', 'Power saver', '12000 ms', '15000 ms']);
    expect((screen.getByText('Set Performance') as HTMLButtonElement).disabled).toBe(false);
  });

  it.each([
    ['a text', 'The power scheme could not be activated.', 'The power scheme could not be activated.'],
    ['something else', new Error('HTTP 403'), 'Could not change Windows power mode'],
  ])('a change rejected with %s shows %j and keeps the mode', async (_, failure, message) => {
    const log = quietConsole();
    await openMode({ set_performance_mode: () => Promise.reject(failure) });
    fireEvent.click(screen.getByText('Set Quiet'));
    await flush();
    expect(errorLine()).toBe(message);
    expect(rows()).toEqual(['balanced', 'Balanced scheme', '6000 ms', '8000 ms']);
    expect(log).toHaveBeenCalledWith('Failed to set performance mode:', failure);
  });

  it('a failed read shows its error line and an unknown mode', async () => {
    quietConsole();
    await openMode({ get_performance_mode: () => Promise.reject('powercfg failed') });
    expect(errorLine()).toBe('Could not read Windows power mode');
    expect(rows()).toEqual(['unknown', 'Unknown', '6000 ms', '8000 ms']);
  });

  it('the Windows record with its added members reads exactly as before', async () => {
    const all = ['performance', 'balanced', 'quiet'].map((mode) => ({ mode, available: true, reason: '' }));
    await openMode({
      get_performance_mode: () => ({
        mode: 'balanced',
        raw_scheme: 'Balanced scheme',
        source: 'powercfg',
        modes: all,
        degraded: '',
      }),
    });
    expect(texts('.stat-row .stat-label').slice(0, 4)).toEqual([
      'Current Mode',
      'Windows Scheme',
      'LumiVane Scan Rate',
      'Process Refresh Rate',
    ]);
    expect(rows()).toEqual(['balanced', 'Balanced scheme', '6000 ms', '8000 ms']);
    expect(modeButtons().map((b) => b.disabled)).toEqual([false, false, false]);
    expect(document.querySelector('.mode-unavailable')).toBeNull();
  });
});

const modeButtons = () => screen.getAllByRole('button', { name: /^Set / }) as HTMLButtonElement[];

// What power-profiles-daemon reports on a Linux desktop.
function daemonInfo(active: string, offered: string[], degraded = '') {
  const profile = { performance: 'performance', balanced: 'balanced', quiet: 'power-saver' } as const;
  const toMode = { performance: 'performance', balanced: 'balanced', 'power-saver': 'quiet' } as Record<string, string>;
  return {
    mode: toMode[active] ?? 'unknown',
    raw_scheme: active,
    source: 'power-profiles-daemon',
    modes: (['performance', 'balanced', 'quiet'] as const).map((mode) => {
      const available = offered.includes(profile[mode]);
      return {
        mode,
        available,
        reason: available ? '' : `power-profiles-daemon does not offer the ${profile[mode]} profile on this system`,
      };
    }),
    degraded,
  };
}

describe('performance mode view on the Linux desktop', () => {
  it('offers only the profiles the daemon has and says why the other is not available', async () => {
    const backend = await openMode({ get_performance_mode: () => daemonInfo('power-saver', ['power-saver', 'balanced']) });
    expect(texts('.stat-row .stat-label').slice(0, 4)).toEqual([
      'Current Mode',
      'Power Profile',
      'LumiVane Scan Rate',
      'Process Refresh Rate',
    ]);
    expect(row('Current Mode')).toBe('quiet');
    expect(row('Power Profile')).toBe('power-saver');
    expect(row('Performance Degraded')).toBeUndefined();
    expect(modeButtons().map((b) => [b.textContent, b.disabled])).toEqual([
      ['Set Performance', true],
      ['Set Balanced', false],
      ['Set Quiet', false],
    ]);
    expect(texts('.mode-unavailable li')).toEqual([
      'Performance is not available: power-profiles-daemon does not offer the performance profile on this system',
    ]);
    fireEvent.click(screen.getByText('Set Performance'));
    await flush();
    expect(backend.count('set_performance_mode')).toBe(0);

    // The mode shown after a change is the one the daemon reports.
    backend.handlers.set_performance_mode = () => daemonInfo('balanced', ['power-saver', 'balanced']);
    fireEvent.click(screen.getByText('Set Balanced'));
    await flush();
    expect(row('Current Mode')).toBe('balanced');
    expect(row('Power Profile')).toBe('balanced');
  });

  it('without the daemon no mode can be chosen and the reason is said once', async () => {
    const reason = 'Power modes are not available on this system: power-profiles-daemon is not running.';
    await openMode({
      get_performance_mode: () => ({
        mode: 'unknown',
        raw_scheme: '',
        source: 'power-profiles-daemon',
        modes: ['performance', 'balanced', 'quiet'].map((mode) => ({ mode, available: false, reason })),
        degraded: '',
      }),
    });
    expect(row('Power Profile')).toBe('Unknown');
    expect(modeButtons().map((b) => b.disabled)).toEqual([true, true, true]);
    expect(texts('.mode-unavailable li')).toEqual([reason]);
  });

  it('shows PerformanceDegraded while the daemon reports it', async () => {
    const backend = await openMode({
      get_performance_mode: () => daemonInfo('performance', ['power-saver', 'balanced', 'performance'], 'lap-detected'),
    });
    expect(row('Performance Degraded')).toBe('on a lap (lap-detected)');
    expect(modeButtons().map((b) => b.disabled)).toEqual([false, false, false]);
    backend.handlers.get_performance_mode = () => daemonInfo('performance', ['power-saver', 'balanced', 'performance']);
    nav('Dashboard');
    nav('Performance Mode');
    await flush();
    expect(row('Performance Degraded')).toBeUndefined();
  });

  it.each([
    ['lap-detected', 'on a lap (lap-detected)'],
    ['high-operating-temperature', 'running hot (high-operating-temperature)'],
    ['lap-detected,high-operating-temperature', 'on a lap (lap-detected), running hot (high-operating-temperature)'],
    ['something-new', 'something-new'],
  ])('degraded %j reads %j', (degraded, shown) => {
    expect(degradedText(degraded)).toBe(shown);
  });

  it('failures say what the daemon said, and never name Windows', async () => {
    const log = quietConsole();
    const refusal = 'The system refused to change the power mode (Not Authorized: net.hadess.PowerProfiles.switch-profile).';
    const backend = await openMode({
      get_performance_mode: () => daemonInfo('balanced', ['power-saver', 'balanced']),
      set_performance_mode: () => Promise.reject(refusal),
    });
    fireEvent.click(screen.getByText('Set Quiet'));
    await flush();
    expect(errorLine()).toBe(refusal);
    expect(row('Current Mode')).toBe('balanced');
    expect(log).toHaveBeenCalledWith('Failed to set performance mode:', refusal);

    backend.handlers.set_performance_mode = () => Promise.reject(new Error('HTTP 500'));
    fireEvent.click(screen.getByText('Set Quiet'));
    await flush();
    expect(errorLine()).toBe('Could not change the power mode');

    backend.handlers.get_performance_mode = () => Promise.reject('Could not talk to power-profiles-daemon: Connection timed out (os error 110)');
    nav('Dashboard');
    nav('Performance Mode');
    await flush();
    expect(errorLine()).toBe('Could not talk to power-profiles-daemon: Connection timed out (os error 110)');
    expect(row('Current Mode')).toBe('unknown');
  });
});
