import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke, resetSession, sessionToken } from './invoke';
import type { PerformanceMode } from './records';

afterEach(() => {
  delete window.webkit;
  window.location.hash = '';
  resetSession();
  vi.unstubAllGlobals();
});

function answer(status: number, body: unknown) {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

describe('invoke over the native bridge', () => {
  it('posts the command and its arguments and resolves with the value its JSON text holds, decoded', async () => {
    const postMessage = vi.fn().mockResolvedValue('true');
    window.webkit = { messageHandlers: { lumivane: { postMessage } } };
    await expect(invoke('kill_process', { pid: 42, start_time: '7' })).resolves.toBe(true);
    await expect(invoke('get_processes')).resolves.toEqual([]);
    expect(postMessage.mock.calls).toEqual([[{ cmd: 'kill_process', args: { pid: 42, start_time: '7' } }], [{ cmd: 'get_processes', args: {} }]]);
    postMessage.mockResolvedValue('[{"pid":7,"name":"a \\"b\\"","cpu":1.5,"memory_mb":2,"start_time":"99","extra":1}]');
    const [row] = await invoke('get_processes');
    expect(row).toMatchObject({ pid: 7, name: 'a "b"', cpu: 1.5, memory_mb: 2, start_time: '99' });
    expect(row).not.toHaveProperty('extra');
  });

  it('rejects with an Error when the answer is not JSON text', async () => {
    for (const sent of ['[{"pid":', '', { pid: 1 }, 5]) {
      window.webkit = { messageHandlers: { lumivane: { postMessage: vi.fn().mockResolvedValue(sent) } } };
      await expect(invoke('get_processes')).rejects.toBeInstanceOf(Error);
    }
  });

  it('rejects with the plain error text the bridge wrapped in an Error', async () => {
    const postMessage = vi.fn().mockRejectedValue(new Error('Access is denied. (os error 5)'));
    window.webkit = { messageHandlers: { lumivane: { postMessage } } };
    await expect(invoke('set_performance_mode', { mode: 'quiet' })).rejects.toBe('Access is denied. (os error 5)');
  });
});

describe('invoke in browser mode', () => {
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

  it('rejects with the command error text as it came', async () => {
    vi.stubGlobal('fetch', vi.fn().mockResolvedValue(answer(200, { ok: false, error: 'The mode turbo is not supported.' })));
    await expect(invoke('set_performance_mode', { mode: 'turbo' as PerformanceMode })).rejects.toBe('The mode turbo is not supported.');
  });

  it.each([
    ['a refused token', answer(403, 'Forbidden')],
    ['an answer of another form', answer(200, { value: 1 })],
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
