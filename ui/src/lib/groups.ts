// The rows of the process table, one per process, or grouped by application: processes of one name
// become one group row with their summed CPU and memory and their count, followed by its processes
// while it is expanded. A name with a single process stays a plain row. The list handed in is already
// searched, so a group holds the processes that match: all of its processes when the search matched
// the name, the matching ones when it matched pids.
import { keepOrder } from './filter';
import { num } from './format';
import type { ProcessInfo } from './records';
import { sortProcesses, type SortKey } from './sort';

export interface ProcessGroup {
  name: string;
  members: ProcessInfo[];
  cpu: number;
  memory_mb: number;
}

export type TableRow =
  | { type: 'process'; key: string; place: string; process: ProcessInfo; level: 1 | 2 }
  | { type: 'group'; key: string; place: string; group: ProcessGroup; expanded: boolean };

/** A process row's identity: the same process keeps its row across reloads. */
export const processKey = (p: ProcessInfo) => `${p.pid}:${p.start_time}:${p.name}`;
/** Where a held row stands: a process by its pid alone, even when it takes a new name (exec). */
const processPlace = (p: ProcessInfo) => String(p.pid);
const groupPlace = (name: string) => `g:${name}`;

export interface RowOptions {
  grouped: boolean;
  sortKey: SortKey;
  /** Names of the groups shown open. */
  expanded: ReadonlySet<string>;
  /** The places of the rows as shown when the pointer came to rest on the table, or null. */
  held: readonly string[] | null;
}

const processRow = (process: ProcessInfo, level: 1 | 2): TableRow => ({
  type: 'process',
  key: processKey(process),
  place: processPlace(process),
  process,
  level,
});

export function groupProcesses(list: readonly ProcessInfo[]): ProcessGroup[] {
  const byName = new Map<string, ProcessGroup>();
  for (const p of list) {
    const group = byName.get(p.name);
    if (group) {
      group.members.push(p);
      group.cpu += num(p.cpu);
      group.memory_mb += p.memory_mb;
    } else {
      byName.set(p.name, { name: p.name, members: [p], cpu: num(p.cpu), memory_mb: p.memory_mb });
    }
  }
  return [...byName.values()];
}

export function tableRows(list: readonly ProcessInfo[], { grouped, sortKey, expanded, held }: RowOptions): TableRow[] {
  if (!grouped) {
    const sorted = sortProcesses(list, sortKey);
    return (held ? keepOrder(sorted, held, processPlace) : sorted).map((p) => processRow(p, 1));
  }
  const sorted = sortProcesses(groupProcesses(list), sortKey);
  const groups = held ? keepOrder(sorted, held, (g) => groupPlace(g.name)) : sorted;
  const rows: TableRow[] = [];
  for (const group of groups) {
    if (group.members.length === 1) {
      rows.push({ ...processRow(group.members[0], 1), place: groupPlace(group.name) });
      continue;
    }
    const open = expanded.has(group.name);
    rows.push({ type: 'group', key: groupPlace(group.name), place: groupPlace(group.name), group, expanded: open });
    if (!open) continue;
    const members = sortProcesses(group.members, sortKey);
    for (const p of held ? keepOrder(members, held, processPlace) : members) rows.push(processRow(p, 2));
  }
  return rows;
}
