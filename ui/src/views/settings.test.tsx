import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { App } from '../app';
import { flush, nav, row } from '../test/dom';
import { fakeBackend, storageWith } from '../test/fake-backend';

afterEach(cleanup);

const shell = () => document.querySelector('.app-shell')!.className;
const switchOf = (label: string) => screen.getByText(label).parentElement!.querySelector('button')!;

describe('settings view', () => {
  it('applies a chosen theme and compact mode at once and stores them', async () => {
    const storage = storageWith({ lumivane_auto_scan: 'false' });
    render(<App invoke={fakeBackend().invoke} storage={storage} />);
    await flush();
    nav('Settings');
    const select = screen.getByLabelText('Theme') as HTMLSelectElement;
    expect([...select.options].map((o) => [o.value, o.textContent])).toEqual([
      ['dark', 'Dark'],
      ['blue', 'Dark Blue'],
      ['purple', 'Lumi Purple'],
    ]);
    fireEvent.change(select, { target: { value: 'purple' } });
    fireEvent.click(switchOf('Compact Mode'));
    await flush();
    expect(shell()).toBe('app-shell theme-purple compact-mode');
    expect([storage.getItem('lumivane_theme'), storage.getItem('lumivane_compact')]).toEqual(['purple', 'true']);
    expect([row('Theme Active'), switchOf('Compact Mode').textContent]).toEqual(['purple', 'ON']);
    expect(document.querySelector('.settings-preview-top strong')?.textContent).toBe('purple');
    screen.getByText('Compact');
  });

  it.each([
    ['Auto Scan On Start', 'lumivane_auto_scan'],
    ['Confirm Before Kill', 'lumivane_confirm_kill'],
    ['Advanced Analysis', 'lumivane_advanced_analysis'],
    ['Show Cleanup Warnings', 'lumivane_cleanup_warnings'],
    ['Auto Refresh After Cleanup', 'lumivane_cleanup_refresh'],
  ])('%s flips %s between ON and OFF', async (label, key) => {
    const storage = storageWith({});
    render(<App invoke={fakeBackend().invoke} storage={storage} />);
    await flush();
    nav('Settings');
    expect(switchOf(label).textContent).toBe('ON');
    expect(screen.getByRole('switch', { name: label })).toBe(switchOf(label));
    expect(switchOf(label).getAttribute('aria-checked')).toBe('true');
    fireEvent.click(switchOf(label));
    await flush();
    expect([switchOf(label).textContent, storage.getItem(key)]).toEqual(['OFF', 'false']);
    expect(screen.getByRole('switch', { name: label, checked: false })).toBe(switchOf(label));
  });

  it('writes a change before the page renders again, so a reload at once keeps it', async () => {
    const storage = storageWith({});
    render(<App invoke={fakeBackend().invoke} storage={storage} />);
    await flush();
    nav('Settings');
    // A plain click, outside act(): no render or effect has run when storage is read.
    switchOf('Advanced Analysis').click();
    expect(storage.getItem('lumivane_advanced_analysis')).toBe('false');
    const select = screen.getByLabelText('Theme') as HTMLSelectElement;
    select.value = 'blue';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    expect(storage.getItem('lumivane_theme')).toBe('blue');
    await flush();
    expect([switchOf('Advanced Analysis').textContent, row('Theme Active')]).toEqual(['OFF', 'blue']);
  });

  it('names this build', async () => {
    render(<App invoke={fakeBackend().invoke} storage={storageWith({})} />);
    await flush();
    nav('Settings');
    expect(['Version', 'Engine', 'Modules', 'Theme Active'].map(row)).toEqual([
      '0.1',
      'C++ · WebKitGTK',
      'Monitor + Cleaner',
      'dark',
    ]);
  });
});
