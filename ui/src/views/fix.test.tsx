import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { App } from '../app';
import type { CleanupResult } from '../lib/records';
import { errorLine, flush, nav, row, texts } from '../test/dom';
import { deferred, fakeBackend, quietConsole, report, storageWith } from '../test/fake-backend';

afterEach(cleanup);

const result = (overrides: Partial<CleanupResult> = {}): CleanupResult => ({
  success: true,
  summary: 'Removed 3 files and 1 folder, 1023.96 MB freed.',
  deleted_files: 3,
  deleted_dirs: 1,
  skipped_entries: 2,
  freed_bytes: 1073699799,
  freed_mb: 1023.96,
  targets: [
    { label: 'User Temp', path: '/p/temp', deleted_files: 3, deleted_dirs: 1, skipped_entries: 0, freed_bytes: 262144 },
    { label: 'Windows Temp', path: '/p/win', deleted_files: 0, deleted_dirs: 0, skipped_entries: 2, freed_bytes: 0 },
  ],
  warnings: ['Some files were in use and were left in place.'],
  ...overrides,
});

async function openFix(settings: Record<string, string> = {}, handlers = {}) {
  const backend = fakeBackend({ run_safe_cleanup: () => result(), run_thumbnail_cache_cleanup: () => result(), ...handlers });
  render(<App invoke={backend.invoke} storage={storageWith({ lumivane_auto_scan: 'false', ...settings })} />);
  await flush();
  nav('Fix Center');
  backend.calls.length = 0;
  return backend;
}

const button = (text: string) => screen.getByText(text) as HTMLButtonElement;

describe('cleanup', () => {
  it('shows the result card with the freed space, counts, summary and one line per folder', async () => {
    await openFix();
    expect(document.querySelector('.result-card')).toBeNull();
    fireEvent.click(button('Run Safe Cleanup'));
    await flush();
    expect(['Freed Space', 'Deleted Files', 'Deleted Folders', 'Skipped Items'].map(row)).toEqual([
      '1024.0 MB',
      '3',
      '1',
      '2',
    ]);
    screen.getByText('Removed 3 files and 1 folder, 1023.96 MB freed.');
    expect(texts('.cleanup-targets li')).toEqual([
      'User TempFreed: 0.3 MB | Files: 3 | Folders: 1 | Skipped: 0',
      'Windows TempFreed: 0.0 MB | Files: 0 | Folders: 0 | Skipped: 2',
    ]);
    expect(texts('.cleanup-warnings li')).toEqual(['Some files were in use and were left in place.']);
    expect(row('Cleanup State')).toBe('Completed');
  });

  it('holds both buttons and the busy label until the scan after the cleanup has ended', async () => {
    const cleanupAnswer = deferred<CleanupResult>();
    const scanAnswer = deferred<unknown>();
    const backend = await openFix({}, {
      run_thumbnail_cache_cleanup: () => cleanupAnswer.promise,
      get_lumivane_status: () => scanAnswer.promise,
    });
    fireEvent.click(button('Clear Thumbnail Cache'));
    await flush();
    const busy = () => [button('Run Safe Cleanup').disabled, button('Cleaning Thumbnails...').disabled, row('Cleanup State')];
    expect(busy()).toEqual([true, true, 'Running']);
    cleanupAnswer.resolve(result({ success: false, summary: 'Nothing to clean.', targets: [], freed_mb: 0 }));
    await flush();
    expect(busy()).toEqual([true, true, 'Running']);
    screen.getByText('Nothing to clean.');
    scanAnswer.resolve(report());
    await flush();
    expect([button('Run Safe Cleanup').disabled, button('Clear Thumbnail Cache').disabled]).toEqual([false, false]);
    expect(backend.calls.map((c) => c.cmd)).toEqual(['run_thumbnail_cache_cleanup', 'get_lumivane_status', 'get_system_drives']);
  });

  it('runs no scan afterwards with auto refresh after cleanup off', async () => {
    const backend = await openFix({ lumivane_cleanup_refresh: 'false' });
    fireEvent.click(button('Run Safe Cleanup'));
    await flush();
    expect(backend.calls.map((c) => c.cmd)).toEqual(['run_safe_cleanup']);
  });

  it('hides warnings with the setting off and shows them once it is switched on', async () => {
    await openFix({ lumivane_cleanup_warnings: 'false' });
    fireEvent.click(button('Run Safe Cleanup'));
    await flush();
    expect(document.querySelector('.cleanup-warnings')).toBeNull();
    nav('Settings');
    fireEvent.click(screen.getByText('Show Cleanup Warnings').parentElement!.querySelector('button')!);
    nav('Fix Center');
    expect(texts('.cleanup-warnings li')).toEqual(['Some files were in use and were left in place.']);
  });

  it.each([
    ['safe', 'Run Safe Cleanup', 'run_safe_cleanup', new Error('x'), 'LumiVane could not complete safe cleanup'],
    ['thumbnail', 'Clear Thumbnail Cache', 'run_thumbnail_cache_cleanup', 7, 'LumiVane could not clear thumbnail cache'],
    ['safe', 'Run Safe Cleanup', 'run_safe_cleanup', 'Disk is gone.', 'Disk is gone.'],
  ])('a rejected %s cleanup shows %s', async (_, label, command, failure, message) => {
    quietConsole();
    await openFix({}, { [command]: () => Promise.reject(failure) });
    fireEvent.click(button(label));
    await flush();
    expect(errorLine()).toBe(message);
    expect(document.querySelector('.result-card')).toBeNull();
    expect(row('Cleanup State')).toBe('Ready');
  });

  it.each([
    [1024, '1.00 GB'],
    [1536.5, '1.50 GB'],
    [undefined, '0.0 MB'],
  ])('freed_mb %s shows %s', async (freed, text) => {
    await openFix({}, { run_safe_cleanup: () => result({ freed_mb: freed as number }) });
    fireEvent.click(button('Run Safe Cleanup'));
    await flush();
    expect(row('Freed Space')).toBe(text);
  });
});

describe('current findings', () => {
  it('suggests a mode from the latest readings and lists the visible findings', async () => {
    const backend = fakeBackend({
      get_lumivane_status: () => report({ cpu: 71, ram_percent: 20, analysis: ['a', 'b', 'c', 'd', 'e'] }),
    });
    render(<App invoke={backend.invoke} storage={storageWith({ lumivane_advanced_analysis: 'false' })} />);
    await flush();
    nav('Fix Center');
    expect([row('CPU Load'), row('RAM Load'), row('Suggested Mode')]).toEqual(['71.0%', '20.0%', 'Performance']);
    expect(texts('.findings-card li')).toEqual(['a', 'b', 'c']);
  });
});

describe('preview', () => {
  const preview = {
    success: true,
    summary: 'Cleaning now would remove 3 files and 1 folders, freeing 0.3 MB; 4 entries would be skipped',
    files: 3,
    dirs: 1,
    bytes: 262144,
    skipped_entries: 4,
    skipped_because: { too_recent: 2, in_use: 1, link: 1, other: 0 },
    targets: [
      {
        label: 'User Temp',
        path: '/p/temp',
        files: 3,
        dirs: 1,
        bytes: 262144,
        skipped_entries: 4,
        skipped_because: { too_recent: 2, in_use: 1, link: 1, other: 0 },
      },
    ],
    warnings: [],
  };
  const previewButton = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

  it.each([
    ['Preview Safe Cleanup', 'preview_safe_cleanup', 'Cleanup Preview: Safe Cleanup'],
    ['Preview Thumbnail Cache', 'preview_thumbnail_cache_cleanup', 'Cleanup Preview: Thumbnail Cache'],
  ])('%s calls %s and shows each folder without cleaning', async (name, command, title) => {
    const answer = deferred<unknown>();
    const backend = await openFix({}, { [command]: () => answer.promise });
    fireEvent.click(previewButton(name));
    await flush();
    expect([previewButton(name).textContent, previewButton(name).disabled]).toEqual(['Previewing...', true]);
    answer.resolve(preview);
    await flush();
    expect(backend.calls.map((c) => c.cmd)).toEqual([command]);
    screen.getByRole('heading', { name: title });
    expect(texts('.preview-card li')).toEqual([
      'User TempWould remove: 3 files, 1 folders, 0.3 MBWould skip: 4 (2 too recent, 1 in use or protected, 1 links)',
    ]);
    expect(screen.getByRole('status').textContent).toBe(`Cleanup Preview: ${preview.summary}`);
    expect(previewButton(name).textContent).toBe('Preview');
  });

  it('is dropped when a cleanup starts, and a failed preview shows its error', async () => {
    quietConsole();
    const backend = await openFix({ lumivane_cleanup_refresh: 'false' }, { preview_safe_cleanup: () => preview });
    fireEvent.click(previewButton('Preview Safe Cleanup'));
    await flush();
    expect(document.querySelector('.preview-card')).not.toBeNull();
    fireEvent.click(button('Run Safe Cleanup'));
    await flush();
    expect(document.querySelector('.preview-card')).toBeNull();
    backend.handlers.preview_safe_cleanup = () => Promise.reject(new Error('transport'));
    fireEvent.click(previewButton('Preview Safe Cleanup'));
    await flush();
    expect(errorLine()).toBe('LumiVane could not preview the cleanup');
  });
});

describe('tool texts', () => {
  const toolTexts = () => texts('.tools-card .tool-item span');
  const windowsTexts = [
    'Safe Cleanup clears temp folders and skips locked or recent files',
    'Thumbnail Cache clears old Windows Explorer thumbnail database files',
  ];
  const enter = async (scope: () => unknown) => {
    const backend = fakeBackend({ get_cleanup_scope: scope });
    render(<App invoke={backend.invoke} storage={storageWith({ lumivane_auto_scan: 'false' })} />);
    await flush();
    nav('Fix Center');
    await flush();
    return backend;
  };

  it('stay exactly as on Windows in the Windows layout, read afresh on each entry', async () => {
    const backend = await enter(() => ({ system: 'windows', safe_folders: ['C:\\Temp'], thumbnail_folders: [] }));
    expect(toolTexts()).toEqual(windowsTexts);
    nav('Settings');
    nav('Fix Center');
    await flush();
    expect(backend.count('get_cleanup_scope')).toBe(2);
  });

  it('name the folders cleaned on the Linux desktop and what the temp cleanup keeps', async () => {
    await enter(() => ({
      system: 'linux',
      safe_folders: ['/tmp', '/var/tmp', '/home/me/tmp'],
      thumbnail_folders: ['/home/me/.cache/thumbnails', '/home/me/.thumbnails'],
    }));
    expect(toolTexts()).toEqual([
      'Safe Cleanup clears your own files and empty folders older than ten minutes from /tmp, /var/tmp and ' +
        "/home/me/tmp, and keeps files that programs have open, locked folders, sockets and other users' files",
      'Thumbnail Cache clears your old thumbnails from /home/me/.cache/thumbnails and /home/me/.thumbnails',
    ]);
  });

  it('say so on Linux when a cleanup has no folder there', async () => {
    await enter(() => ({ system: 'linux', safe_folders: ['/tmp'], thumbnail_folders: [] }));
    expect(toolTexts()).toEqual([
      'Safe Cleanup clears your own files and empty folders older than ten minutes from /tmp, and keeps files ' +
        "that programs have open, locked folders, sockets and other users' files",
      'Thumbnail Cache clears your old thumbnails from the thumbnail cache (none found here)',
    ]);
  });

  it('stay the Windows ones when the backend cannot say', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await enter(() => Promise.reject(new Error('unknown command')));
    expect(toolTexts()).toEqual(windowsTexts);
    expect(warn).toHaveBeenCalledWith('Cleanup scope unavailable:', expect.any(Error));
    warn.mockRestore();
  });
});
