// The process search: a name containing the query (any letter case) or a pid starting with it.
import type { ProcessInfo } from './records';

export function filterProcesses(list: readonly ProcessInfo[], query: string): ProcessInfo[] {
  const q = query.trim().toLocaleLowerCase();
  if (q === '') return [...list];
  return list.filter((p) => p.name.toLocaleLowerCase().includes(q) || String(p.pid).startsWith(q));
}

/** Keeps the rows where they stand: `order` is the keys as last shown; rows new since then follow
 *  in their sorted place at the end, rows gone since then are dropped. */
export function keepOrder<T>(sorted: readonly T[], order: readonly string[], keyOf: (item: T) => string): T[] {
  const byKey = new Map(sorted.map((item) => [keyOf(item), item]));
  const kept: T[] = [];
  for (const key of order) {
    const item = byKey.get(key);
    if (item !== undefined) {
      kept.push(item);
      byKey.delete(key);
    }
  }
  return [...kept, ...byKey.values()];
}
