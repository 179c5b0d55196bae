import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { App } from '../app';
import { errorLine, flush, nav, row } from '../test/dom';
import { deferred, fakeBackend, quietConsole, storageWith } from '../test/fake-backend';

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
});
