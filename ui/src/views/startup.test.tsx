import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { App } from '../app';
import type { StartupItem } from '../lib/records';
import { errorLine, flush, nav, texts } from '../test/dom';
import { deferred, fakeBackend, quietConsole, storageWith } from '../test/fake-backend';

afterEach(cleanup);

const windowsFields = { note: '', program_missing: false, off_in_windows: false } as const;
const items: StartupItem[] = [
  {
    id: 'run:user:Sync',
    name: 'Sync',
    command: '"C:\\Sync\\sync.exe" --tray',
    source: 'HKCU Run',
    enabled: true,
    scope: 'user',
    origin: 'registry',
    location: 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run',
    state: 'enabled',
    ...windowsFields,
  },
  {
    id: '',
    name: 'Notes.lnk',
    command: '<b>not bold</b>',
    source: 'Startup Folder',
    enabled: false,
    scope: 'user',
    origin: 'folder',
    location: 'C:\\Startup\\Notes.lnk.disabled',
    state: 'disabled',
    ...windowsFields,
  },
];

const autostart = (fields: Partial<StartupItem> & Pick<StartupItem, 'id' | 'name'>): StartupItem => ({
  command: 'app --tray',
  source: 'Autostart (you)',
  enabled: true,
  scope: 'user',
  origin: 'autostart',
  location: `/home/u/.config/autostart/${fields.name}.desktop`,
  state: 'enabled',
  note: '',
  program_missing: false,
  off_in_windows: false,
  ...fields,
});

const linuxItems: StartupItem[] = [
  autostart({ id: 'autostart|sync.desktop', name: 'Sync' }),
  autostart({
    id: 'autostart|tracker.desktop',
    name: 'Tracker',
    source: 'Autostart (all users)',
    scope: 'machine',
    enabled: false,
    state: 'disabled',
    location: '/etc/xdg/autostart/tracker.desktop',
    note: 'Switched off for you by /home/u/.config/autostart/tracker.desktop; Hidden=true',
  }),
  autostart({ id: 'autostart|gone.desktop', name: 'Gone', program_missing: true }),
  autostart({ id: 'autostart|kde.desktop', name: 'KDE Only', state: 'inactive', note: 'Started only in KDE; this desktop is GNOME' }),
  autostart({ id: 'autostart|bad.desktop', name: 'bad', enabled: false, state: 'malformed', note: 'Not a valid desktop entry: line 3' }),
];

async function openStartup(handlers = {}) {
  const backend = fakeBackend({ get_startup_items: () => items, ...handlers });
  render(<App invoke={backend.invoke} storage={storageWith({ lumivane_auto_scan: 'false' })} />);
  await flush(); // the mode read at start; a mode change would reload the list
  nav('Startup Manager');
  await flush();
  backend.calls.length = 0;
  return backend;
}

const rowButton = (key: string) => document.querySelector(`.startup-row[data-key="${key}"] button`) as HTMLButtonElement;

describe('startup table', () => {
  it('shows each item in received order with its command as text under the name', async () => {
    await openStartup();
    expect(texts('.startup-name strong')).toEqual(['Sync', 'Notes.lnk']);
    expect(texts('.startup-command')).toEqual(['"C:\\Sync\\sync.exe" --tray', '<b>not bold</b>']);
    expect(document.querySelector('.startup-command b')).toBeNull();
    expect(texts('.startup-status')).toEqual(['Enabled', 'Disabled']);
    expect(texts('.eyebrow')).toContain('Windows Startup Control');
    expect(document.querySelector('.startup-missing, .startup-note')).toBeNull();
    // A file's own path is the detail of its source; a registry entry's key is its source.
    expect([...document.querySelectorAll('[data-label="Source"]')].map((cell) => cell.getAttribute('title'))).toEqual([
      null,
      'C:\\Startup\\Notes.lnk.disabled',
    ]);
    expect([...document.querySelectorAll('.status-badge')].map((b) => b.className)).toEqual([
      'startup-status status-badge enabled',
      'startup-status status-badge disabled',
    ]);
    screen.getByRole('table', { name: 'Startup Manager' });
    expect(screen.getAllByRole('columnheader').map((h) => h.textContent)).toEqual(['Name', 'Source', 'Scope', 'Status', 'Action']);
    expect(screen.getAllByRole('row')).toHaveLength(3);
    screen.getByRole('button', { name: 'Enable Notes.lnk' });
    expect([rowButton('run:user:Sync').textContent, rowButton('Startup Folder:Notes.lnk').textContent]).toEqual([
      'Disable',
      'Enable',
    ]);
  });

  it('shows autostart entries with their location, state, note and a badge for a missing program', async () => {
    const backend = await openStartup({
      get_startup_items: () => linuxItems,
      set_startup_item_enabled: () => ({ success: true, message: 'Enabled startup item' }),
    });
    expect(texts('.eyebrow')).toContain('Desktop Startup Control');
    expect(texts('.eyebrow')).not.toContain('Windows Startup Control');
    expect(texts('.startup-name strong')).toEqual(['Sync', 'Tracker', 'Gone', 'KDE Only', 'bad']);
    expect(texts('[data-label="Source"]')).toEqual([
      'Autostart (you)',
      'Autostart (all users)',
      'Autostart (you)',
      'Autostart (you)',
      'Autostart (you)',
    ]);
    expect(texts('.startup-status')).toEqual(['Enabled', 'Disabled', 'Enabled', 'Not started here', 'Malformed']);
    expect(texts('.startup-missing')).toEqual(['Program missing']);
    expect(document.querySelector('.startup-row[data-key="autostart|gone.desktop"] .startup-missing')).not.toBeNull();
    expect(texts('.startup-note')).toEqual([
      'Switched off for you by /home/u/.config/autostart/tracker.desktop; Hidden=true',
      'Started only in KDE; this desktop is GNOME',
      'Not a valid desktop entry: line 3',
    ]);
    const source = document.querySelector('.startup-row[data-key="autostart|tracker.desktop"] [data-label="Source"]');
    expect(source?.getAttribute('title')).toBe('/etc/xdg/autostart/tracker.desktop');

    // A malformed entry cannot be switched; an inactive one can.
    expect(rowButton('autostart|bad.desktop').disabled).toBe(true);
    expect(rowButton('autostart|kde.desktop').disabled).toBe(false);
    fireEvent.click(rowButton('autostart|tracker.desktop'));
    await flush();
    expect(backend.calls[0].args).toEqual({ request: { id: 'autostart|tracker.desktop', enabled: true } });
  });

  it('shows what Windows keeps off, the 32-bit place, a shortcut\'s target and a missing program', async () => {
    const windowsNote =
      "Windows' own startup setting keeps this entry off. Change it in Settings > Apps > Startup or on the Startup tab of Task Manager.";
    const windowsItems: StartupItem[] = [
      {
        ...items[0],
        id: 'reg|hkcu|Sync',
        state: 'off_in_windows',
        off_in_windows: true,
        note: windowsNote,
      },
      {
        ...items[0],
        id: 'reg|hklm32|Agent',
        name: 'Agent',
        command: 'C:\\Old\\agent.exe',
        source: 'Registry (Machine, 32-bit)',
        scope: 'machine',
        location: 'HKLM\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run',
        program_missing: true,
      },
      {
        ...items[1],
        id: 'folder|user|Notes_lnk',
        command: '"C:\\Program Files\\Notes\\notes.exe" --min',
        source: 'Startup Folder (Current User)',
        enabled: true,
        state: 'enabled',
        location: 'C:\\Users\\u\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\Notes.lnk',
      },
      // From a backend that sends the flag but an older state word: still shown as off in Windows.
      { ...items[1], id: 'folder|user|Old_lnk', name: 'Old.lnk', enabled: true, state: 'enabled', off_in_windows: true },
    ];
    const backend = await openStartup({
      get_startup_items: () => windowsItems,
      set_startup_item_enabled: () => ({ success: true, message: 'Disabled startup item' }),
    });
    expect(texts('.startup-status')).toEqual(['Off in Windows settings', 'Enabled', 'Enabled', 'Off in Windows settings']);
    expect(texts('.startup-note')).toEqual([windowsNote]);
    expect(texts('[data-label="Source"]')).toContain('Registry (Machine, 32-bit)');
    expect(texts('.startup-missing')).toEqual(['Program missing']);
    expect(document.querySelector('.startup-row[data-key="reg|hklm32|Agent"] .startup-missing')).not.toBeNull();
    const shortcut = document.querySelector('.startup-row[data-key="folder|user|Notes_lnk"]')!;
    expect(shortcut.querySelector('.startup-command')?.textContent).toBe('"C:\\Program Files\\Notes\\notes.exe" --min');
    expect(shortcut.querySelector('[data-label="Source"]')?.getAttribute('title')).toMatch(/\\Startup\\Notes\.lnk$/);
    // Our own switch still works on an entry Windows keeps off.
    expect(rowButton('reg|hkcu|Sync').textContent).toBe('Disable');
    fireEvent.click(rowButton('reg|hkcu|Sync'));
    await flush();
    expect(backend.calls[0].args).toEqual({ request: { id: 'reg|hkcu|Sync', enabled: false } });
  });

  it('keys an item without id by source and name, and still sends its empty id', async () => {
    const answer = deferred<unknown>();
    const backend = await openStartup({ set_startup_item_enabled: () => answer.promise });
    fireEvent.click(rowButton('Startup Folder:Notes.lnk'));
    await flush();
    expect([rowButton('Startup Folder:Notes.lnk').textContent, rowButton('Startup Folder:Notes.lnk').disabled]).toEqual([
      'Working...',
      true,
    ]);
    expect(rowButton('run:user:Sync').textContent).toBe('Disable');
    expect(backend.calls[0].args).toEqual({ request: { id: '', enabled: true } });
    answer.resolve({ success: true, message: 'Notes.lnk was switched on.' });
    await flush();
    expect(backend.calls.map((c) => c.cmd)).toEqual(['set_startup_item_enabled', 'get_startup_items', 'get_lumivane_status', 'get_system_drives']);
    expect(rowButton('Startup Folder:Notes.lnk').textContent).toBe('Enable');
    expect(screen.queryByText('Notes.lnk was switched on.')).toBeNull();
  });

  it.each([
    ['a text', 'ERROR: Access is denied.', 'ERROR: Access is denied.'],
    ['something else', new Error('transport'), 'Could not change startup item'],
  ])('a switch rejected with %s shows %j and reloads nothing', async (_, failure, message) => {
    quietConsole();
    const backend = await openStartup({ set_startup_item_enabled: () => Promise.reject(failure) });
    fireEvent.click(rowButton('run:user:Sync'));
    await flush();
    expect(errorLine()).toBe(message);
    expect(backend.calls.map((c) => c.cmd)).toEqual(['set_startup_item_enabled']);
    expect(rowButton('run:user:Sync').textContent).toBe('Disable');
  });

  it('shows direction controls in names, commands, tooltips and errors visibly, and sends the id unchanged', async () => {
    quietConsole();
    const rlo = '\u202E';
    const hostile: StartupItem = {
      id: `reg|hkcu|Invoice_${rlo}`,
      name: `Invoice ${rlo}fdp.exe`,
      command: `C:\\evil\\${rlo}txt.exe`,
      source: `Registry ${'\u2067'}(Current User)`,
      enabled: true,
      scope: 'user',
      origin: 'registry',
      location: 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run',
      state: 'enabled',
      ...windowsFields,
    };
    const backend = await openStartup({
      get_startup_items: () => [hostile],
      set_startup_item_enabled: () => Promise.reject(`Startup item 'Invoice ${rlo}fdp.exe' was not found in registry`),
    });
    const row = document.querySelector('.startup-row')!;
    expect(row.querySelector('.startup-title')?.textContent).toBe('Invoice ⟨U+202E⟩fdp.exe');
    expect(row.querySelector('.startup-title')?.getAttribute('title')).toBe('Invoice ⟨U+202E⟩fdp.exe');
    expect(row.querySelector('.startup-command')?.textContent).toBe('C:\\evil\\⟨U+202E⟩txt.exe');
    expect(row.querySelector('.startup-command')?.getAttribute('title')).toBe('C:\\evil\\⟨U+202E⟩txt.exe');
    expect(row.textContent).toContain('Registry ⟨U+2067⟩(Current User)');
    expect(row.textContent).not.toMatch(/[\u202A-\u202E\u2066-\u2069]/);
    fireEvent.click(screen.getByRole('button', { name: 'Disable Invoice ⟨U+202E⟩fdp.exe' }));
    await flush();
    expect(backend.calls[0].args).toEqual({ request: { id: hostile.id, enabled: false } });
    expect(errorLine()).toBe("Startup item 'Invoice ⟨U+202E⟩fdp.exe' was not found in registry");
  });

  it.each([
    ['loading', () => new Promise(() => {}), null, 'Loading startup items...'],
    ['empty', () => [], null, 'No startup items found'],
    ['failed', () => Promise.reject('reg failed'), 'Could not load startup items', 'No startup items found'],
  ])('when %s shows %s / %s', async (_, handler, error, message) => {
    quietConsole();
    await openStartup({ get_startup_items: handler });
    expect(errorLine()).toBe(error);
    screen.getByText(message);
  });
});
