// The one way the page reaches the backend. Inside the app window the native script-message bridge
// carries the call; in browser mode (`lumivane --serve`) the same call goes over loopback HTTP with the
// session token that the printed address carries in its fragment.
import { decodeResult } from './decode';
import type { CommandName, Commands } from './records';

type NoArgs = Record<string, never>;
type ArgList<C extends CommandName> = Commands[C]['args'] extends NoArgs
  ? [args?: NoArgs]
  : [args: Commands[C]['args']];

interface NativeBridge {
  postMessage(message: { cmd: string; args: object }): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { lumivane?: NativeBridge } };
  }
}

function nativeBridge(): NativeBridge | undefined {
  return window.webkit?.messageHandlers?.lumivane;
}

/** The browser-mode session token, from the page address's `#token=...`. */
export function sessionToken(hash: string = window.location.hash): string {
  return new URLSearchParams(hash.replace(/^#/, '')).get('token') ?? '';
}

async function viaBridge(bridge: NativeBridge, cmd: string, args: object): Promise<unknown> {
  try {
    return await bridge.postMessage({ cmd, args });
  } catch (error) {
    // The bridge wraps the command's error text in an Error; hand the text on as it came.
    throw error instanceof Error ? error.message : error;
  }
}

async function viaHttp(cmd: string, args: object): Promise<unknown> {
  const response = await fetch(`/invoke/${encodeURIComponent(cmd)}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-LumiVane-Token': sessionToken() },
    body: JSON.stringify(args),
  });
  if (!response.ok) throw new Error(`LumiVane backend answered HTTP ${response.status}`);
  const answer: unknown = await response.json();
  if (typeof answer === 'object' && answer !== null && 'ok' in answer) {
    if (answer.ok === true && 'value' in answer) return answer.value;
    if (answer.ok === false && 'error' in answer) throw answer.error;
  }
  throw new Error('LumiVane backend sent an answer of unknown form');
}

/** Calls a command; resolves with its success value or rejects with its error text (a string).
 *  A failure of the transport itself rejects with an Error, so callers can tell the two apart. */
export function invoke<C extends CommandName>(cmd: C, ...rest: ArgList<C>): Promise<Commands[C]['result']> {
  const args: object = rest[0] ?? {};
  const bridge = nativeBridge();
  const call = bridge ? viaBridge(bridge, cmd, args) : viaHttp(cmd, args);
  // Decoded once, here: every view gets a record of its command's shape, whatever arrived.
  return call.then((value) => decodeResult(cmd, value, args));
}

export type Invoke = typeof invoke;
