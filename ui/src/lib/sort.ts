// The process table's three orders. The held list keeps the order received; the table shows a sorted
// copy, and equal keys keep their received order (Array.prototype.sort is stable).
import { num } from './format';
import type { ProcessInfo } from './records';

export type SortKey = 'cpu' | 'memory' | 'name';

const collator = new Intl.Collator();

export function sortProcesses(list: readonly ProcessInfo[], key: SortKey): ProcessInfo[] {
  const copy = [...list];
  if (key === 'cpu') return copy.sort((a, b) => num(b.cpu) - num(a.cpu));
  if (key === 'memory') return copy.sort((a, b) => b.memory_mb - a.memory_mb);
  return copy.sort((a, b) => collator.compare(a.name, b.name));
}
