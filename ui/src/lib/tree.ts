// A process tree as the list shows it: the processes under one, found through each entry's parent.
import type { ProcessInfo } from './records';

/** Every listed process started under `pid`, at any depth. A pid that turns up twice (a parent that
 *  ended and whose pid went to a process further down) is taken once, so a loop cannot trap the walk. */
export function descendantsOf(list: readonly ProcessInfo[], pid: number): ProcessInfo[] {
  const children = new Map<number, ProcessInfo[]>();
  for (const p of list) {
    if (p.parent_pid === 0 || p.parent_pid === p.pid) continue;
    const siblings = children.get(p.parent_pid);
    if (siblings) siblings.push(p);
    else children.set(p.parent_pid, [p]);
  }
  const found: ProcessInfo[] = [];
  const seen = new Set<number>([pid]);
  const queue = [pid];
  while (queue.length > 0) {
    for (const child of children.get(queue.shift()!) ?? []) {
      if (seen.has(child.pid)) continue;
      seen.add(child.pid);
      found.push(child);
      queue.push(child.pid);
    }
  }
  return found;
}
