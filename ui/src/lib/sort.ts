// The process table's three orders. The held list keeps the order received; the table shows a sorted
// copy, and equal keys keep their received order (Array.prototype.sort is stable).
import { num } from './format';
import type { ProcessInfo } from './records';

export type SortKey = 'cpu' | 'memory' | 'name';

// Made on the first sort by name: a collator loads the locale's collation data, which a page that is
// never sorted by name need not hold.
let collator: Intl.Collator | undefined;

export function sortProcesses(list: readonly ProcessInfo[], key: SortKey): ProcessInfo[] {
  const copy = [...list];
  if (key === 'cpu') return copy.sort((a, b) => num(b.cpu) - num(a.cpu));
  if (key === 'memory') return copy.sort((a, b) => b.memory_mb - a.memory_mb);
  collator ??= new Intl.Collator();
  const byName = collator;
  return copy.sort((a, b) => byName.compare(a.name, b.name));
}
