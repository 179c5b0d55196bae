// What the page asks before it ends processes. Names come from the system and are shown as text, with
// direction controls made visible.
import { showControls } from '../lib/visible';

interface Named {
  pid: number;
  name: string;
}

const named = ({ name, pid }: Named) => `${showControls(name)} (PID ${pid})`;

export const killQuestion = (pid: number) => `Stop process with PID ${pid}? This can close an app immediately.`;

export const helperQuestion = (p: Named) =>
  `${named(p)} is part of LumiVane's own window. Ending it closes that window or leaves it blank, ` +
  'and LumiVane has to be started again to use it. End it anyway?';

export function treeQuestion(root: Named, count: number): string {
  const what =
    count === 1
      ? 'Nothing else runs under it, so this ends 1 process.'
      : `This ends ${count} processes: it and the ${count - 1} running under it.`;
  return `End the process tree of ${named(root)}? ${what} Apps among them close immediately.`;
}

export const treeWithLumiVaneQuestion =
  "This tree holds LumiVane's own processes. Ending it closes LumiVane's window or leaves it blank, " +
  'and LumiVane has to be started again to use it. End the tree anyway?';
