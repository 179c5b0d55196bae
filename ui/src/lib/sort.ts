// The process table's three orders. The held list keeps the order received; the table shows a sorted
// copy, and equal keys keep their received order (Array.prototype.sort is stable). Groups of processes
// sort the same way, by their summed readings.
import { num } from './format';

export type SortKey = 'cpu' | 'memory' | 'name';

/** What the orders look at: a process, or a group with its sums. */
export interface Sortable {
  name: string;
  cpu: number | null;
  memory_mb: number;
}

// Made on the first sort by name: a collator loads the locale's collation data, which a page that is
// never sorted by name need not hold.
let collator: Intl.Collator | undefined;

export function sortProcesses<T extends Sortable>(list: readonly T[], key: SortKey): T[] {
  const copy = [...list];
  if (key === 'cpu') return copy.sort((a, b) => num(b.cpu) - num(a.cpu));
  if (key === 'memory') return copy.sort((a, b) => b.memory_mb - a.memory_mb);
  collator ??= new Intl.Collator();
  const byName = collator;
  return copy.sort((a, b) => byName.compare(a.name, b.name));
}
