// A scripted backend for component tests: each command answers from a handler, every call is logged.
import { vi } from 'vitest';
import type { Invoke } from '../lib/invoke';
import type { CommandName, StatusReport } from '../lib/records';

type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeBackend {
  invoke: Invoke;
  calls: { cmd: CommandName; args: Record<string, unknown> }[];
  count(cmd: CommandName): number;
  handlers: Partial<Record<CommandName, Handler>>;
}

export function report(overrides: Partial<StatusReport> = {}): StatusReport {
  return {
    backend_msg: 'CPU 12.0% | RAM 40.0%',
    cpu: 12,
    ram_used: 6553.6,
    ram_total: 16384,
    ram_percent: 40,
    score: 90,
    top_processes: ['editor 4.0% 300 MB'],
    analysis: ['All quiet'],
    deductions: [{ points: 10, reason: 'something' }],
    ...overrides,
  };
}

export function fakeBackend(handlers: Partial<Record<CommandName, Handler>> = {}): FakeBackend {
  const backend: FakeBackend = {
    calls: [],
    handlers: {
      get_lumivane_status: () => report(),
      get_performance_mode: () => ({ mode: 'balanced', raw_scheme: 'Balanced scheme' }),
      get_cleanup_scope: () => ({ system: 'windows', safe_folders: [], thumbnail_folders: [] }),
      get_system_drives: () => [
        { role: 'system', path: 'C:\\', total_bytes: 256 * 1024 ** 3, free_bytes: 100 * 1024 ** 3, warning: '' },
      ],
      ...handlers,
    },
    count: (cmd) => backend.calls.filter((c) => c.cmd === cmd).length,
    invoke: (async (cmd: CommandName, args?: Record<string, unknown>) => {
      backend.calls.push({ cmd, args: args ?? {} });
      const handler = backend.handlers[cmd];
      if (!handler) throw new Error(`no fake answer for ${cmd}`);
      return handler(args ?? {});
    }) as Invoke,
  };
  return backend;
}

/** A promise whose outcome the test decides. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Settings as stored text, for a test that starts the page with chosen switches. */
export function storageWith(entries: Record<string, string>): Storage {
  window.localStorage.clear();
  for (const [key, value] of Object.entries(entries)) window.localStorage.setItem(key, value);
  return window.localStorage;
}

export const quietConsole = () => vi.spyOn(console, 'error').mockImplementation(() => {});
