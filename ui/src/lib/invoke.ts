// The one way the page reaches the backend: POST /invoke/<command> with the argument object, answered
// {ok, value} or {ok, error}. Inside the app window the window itself answers it (lumivane://app/); in
// browser mode (`lumivane --serve`, the app window in an installed browser) the call goes over loopback
// HTTP. There the address the page was opened with carries a one-time secret in its fragment: the page
// trades it once for a session cookie that the browser keeps out of every script's reach, and drops it
// from the address. Each call then carries that cookie and a header that no page of another origin may
// send.
import { decodeResult } from './decode';
import type { CommandName, Commands } from './records';

type NoArgs = Record<string, never>;
type ArgList<C extends CommandName> = Commands[C]['args'] extends NoArgs
  ? [args?: NoArgs]
  : [args: Commands[C]['args']];

/** The browser-mode session token, from the page address's `#token=...`. */
export function sessionToken(hash: string = window.location.hash): string {
  return new URLSearchParams(hash.replace(/^#/, '')).get('token') ?? '';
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

async function call(cmd: string, args: object): Promise<unknown> {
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
  // Decoded once, here: every view gets a record of its command's shape, whatever arrived.
  return call(cmd, args).then((value) => decodeResult(cmd, value, args));
}

export type Invoke = typeof invoke;
