// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { ProcessInfo } from './records';
import { sortProcesses } from './sort';

const proc = (pid: number, name: string, cpu: number | null, memory_mb: number): ProcessInfo => ({
  pid,
  name,
  cpu,
  memory_mb,
  start_time: String(pid),
  parent_pid: 1,
  kind: 'process',
});

const list = [
  proc(1, 'zeta', 5, 100),
  proc(2, 'Alpha', 20, 0),
  proc(3, 'beta', 5, 300),
  proc(4, 'alpha', null, 100),
  proc(5, 'Émile', 20, 300),
];

describe('process sorting', () => {
  it.each([
    ['cpu', [2, 5, 1, 3, 4]], // equal CPU keeps the received order; a missing reading counts as 0
    ['memory', [3, 5, 1, 4, 2]],
  ] as const)('by %s, descending and stable', (key, pids) => {
    expect(sortProcesses(list, key).map((p) => p.pid)).toEqual(pids);
  });

  it('by name with the locale-aware comparison, not code-unit order', () => {
    const names = sortProcesses(list, 'name').map((p) => p.name);
    expect(names).toEqual([...names].sort(new Intl.Collator().compare));
    // Code-unit order would put every capital, and É, apart from its lower-case neighbours.
    expect(names.indexOf('beta')).toBeLessThan(names.indexOf('Émile'));
    expect(names.indexOf('Émile')).toBeLessThan(names.indexOf('zeta'));
    expect(names.slice(0, 2).map((n) => n.toLowerCase())).toEqual(['alpha', 'alpha']);
  });

  it('leaves the held list in the order received', () => {
    const held = [...list];
    sortProcesses(held, 'name');
    expect(held).toEqual(list);
  });
});
