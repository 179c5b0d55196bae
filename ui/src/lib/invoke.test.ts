import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke, resetSession, sessionToken } from './invoke';
import type { PerformanceMode } from './records';

afterEach(() => {
  window.location.hash = '';
  resetSession();
  vi.unstubAllGlobals();
});

function answer(status: number, body: unknown) {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

// The app window and browser mode answer the same request; only browser mode's address holds a secret.
describe('invoke', () => {
  it('trades the one-time secret once, drops it from the address, then calls with the call header', async () => {
    window.history.replaceState(null, '', '/?view=1#token=s3cr3t');
    const fetchMock = vi.fn((url: string) =>
      Promise.resolve(url === '/session' ? new Response('session opened\n') : answer(200, { ok: true, value: { mode: 'quiet', raw_scheme: 'x' } })),
    );
    vi.stubGlobal('fetch', fetchMock);
    await expect(invoke('set_performance_mode', { mode: 'quiet' })).resolves.toEqual({
      mode: 'quiet',
      raw_scheme: 'x',
      source: '',
      modes: [],
      degraded: '',
    });
    await invoke('get_performance_mode');
    expect(window.location.hash).toBe('');
    expect(window.location.pathname + window.location.search).toBe('/?view=1');
    expect(fetchMock.mock.calls.map(([url]) => url)).toEqual(['/session', '/invoke/set_performance_mode', '/invoke/get_performance_mode']);
    const [, trade] = fetchMock.mock.calls[0] as unknown as [string, RequestInit & { headers: Record<string, string> }];
    expect(trade.method).toBe('POST');
    expect(trade.headers['X-LumiVane-Token']).toBe('s3cr3t');
    const [, call] = fetchMock.mock.calls[1] as unknown as [string, RequestInit & { headers: Record<string, string>; body: string }];
    expect(call.method).toBe('POST');
    expect(call.headers['X-LumiVane-Call']).toBe('1');
    expect(call.headers).not.toHaveProperty('X-LumiVane-Token');
    expect(JSON.parse(call.body)).toEqual({ mode: 'quiet' });
  });

  it('calls without a trade when the address holds no secret (a reload)', async () => {
    const fetchMock = vi.fn().mockResolvedValue(answer(200, { ok: true, value: [] }));
    vi.stubGlobal('fetch', fetchMock);
    await invoke('get_processes');
    expect(fetchMock.mock.calls.map(([url]) => url)).toEqual(['/invoke/get_processes']);
  });

  it('resolves with the value decoded: fields it does not know are dropped', async () => {
    const row = { pid: 7, name: 'a "b"', cpu: 1.5, memory_mb: 2, start_time: '99', extra: 1 };
    vi.stubGlobal('fetch', vi.fn().mockResolvedValue(answer(200, { ok: true, value: [row] })));
    const [got] = await invoke('get_processes');
    expect(got).toMatchObject({ pid: 7, name: 'a "b"', cpu: 1.5, memory_mb: 2, start_time: '99' });
    expect(got).not.toHaveProperty('extra');
  });

  it('rejects with the command error text as it came', async () => {
    vi.stubGlobal('fetch', vi.fn().mockResolvedValue(answer(200, { ok: false, error: 'The mode turbo is not supported.' })));
    await expect(invoke('set_performance_mode', { mode: 'turbo' as PerformanceMode })).rejects.toBe('The mode turbo is not supported.');
  });

  it.each([
    ['a refused token', answer(403, 'Forbidden')],
    ['an answer of another form', answer(200, { value: 1 })],
    ['an answer that is not JSON', new Response('[{"pid":', { status: 200 })],
  ])('rejects with an Error, not a text, on %s', async (_, response) => {
    vi.stubGlobal('fetch', vi.fn().mockResolvedValue(response));
    const failure = await invoke('get_processes').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(Error);
  });

  it.each([
    ['#token=abc', 'abc'],
    ['#token=a%2Bb&x=1', 'a+b'],
    ['', ''],
    ['#other=1', ''],
  ])('token of %j is %j', (hash, token) => {
    expect(sessionToken(hash)).toBe(token);
  });
});
