// The one way the page reaches the backend. Inside the app window the native script-message bridge
// carries the call; in browser mode (`lumivane --serve`, the app window in an installed browser) the
// same call goes over loopback HTTP. The address the page was opened with carries a one-time secret in
// its fragment: the page trades it once for a session cookie that the browser keeps out of every
// script's reach, and drops it from the address. Each call then carries that cookie and a header that
// no page of another origin may send.
import { decodeResult } from './decode';
import type { CommandName, Commands } from './records';

type NoArgs = Record<string, never>;
type ArgList<C extends CommandName> = Commands[C]['args'] extends NoArgs
  ? [args?: NoArgs]
  : [args: Commands[C]['args']];

// The window answers with the value's JSON text: one string crosses to the page's process at once and
// JSON.parse builds the value here, where a list of a few thousand records would otherwise be built
// member by member on the way.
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
  let text: unknown;
  try {
    text = await bridge.postMessage({ cmd, args });
  } catch (error) {
    // The bridge wraps the command's error text in an Error; hand the text on as it came.
    throw error instanceof Error ? error.message : error;
  }
  if (typeof text !== 'string') throw new Error('LumiVane backend sent an answer of unknown form');
  try {
    return JSON.parse(text) as unknown;
  } catch {
    throw new Error(`the answer of ${cmd} is not valid JSON`);
  }
}

let session: Promise<void> | undefined;

async function openSession(): Promise<void> {
  const token = sessionToken();
  if (!token) return; // a reload: the cookie of the first load is still there
  // The secret leaves the address before anything else happens: it is good for one use only.
  window.history.replaceState(window.history.state, '', window.location.pathname + window.location.search);
  // A refusal is not an error here: the link may have been used already in this browser, whose cookie
  // then still holds; when it does not, the calls say so.
  await fetch('/session', { method: 'POST', headers: { 'X-LumiVane-Token': token } }).catch(() => undefined);
}

/** Trades the address's one-time secret for the session cookie, once per page load. */
export function startSession(): Promise<void> {
  session ??= openSession();
  return session;
}

/** Forgets the session of this page load (for the tests). */
export function resetSession(): void {
  session = undefined;
}

async function viaHttp(cmd: string, args: object): Promise<unknown> {
  await startSession();
  const response = await fetch(`/invoke/${encodeURIComponent(cmd)}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-LumiVane-Call': '1' },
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
