import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke, sessionToken } from './invoke';
import type { PerformanceMode } from './records';

afterEach(() => {
  delete window.webkit;
  window.location.hash = '';
  vi.unstubAllGlobals();
});

function answer(status: number, body: unknown) {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

describe('invoke over the native bridge', () => {
  it('posts the command and its arguments and resolves with the value', async () => {
    const postMessage = vi.fn().mockResolvedValue(true);
    window.webkit = { messageHandlers: { lumivane: { postMessage } } };
    await expect(invoke('kill_process', { pid: 42, start_time: '7' })).resolves.toBe(true);
    await expect(invoke('get_processes')).resolves.toEqual([]);
    expect(postMessage.mock.calls).toEqual([[{ cmd: 'kill_process', args: { pid: 42, start_time: '7' } }], [{ cmd: 'get_processes', args: {} }]]);
  });

  it('rejects with the plain error text the bridge wrapped in an Error', async () => {
    const postMessage = vi.fn().mockRejectedValue(new Error('Access is denied. (os error 5)'));
    window.webkit = { messageHandlers: { lumivane: { postMessage } } };
    await expect(invoke('set_performance_mode', { mode: 'quiet' })).rejects.toBe('Access is denied. (os error 5)');
  });
});

describe('invoke in browser mode', () => {
  it('reads the token from the fragment and sends it with the JSON arguments', async () => {
    window.location.hash = '#token=s3cr3t';
    const fetchMock = vi.fn().mockResolvedValue(answer(200, { ok: true, value: { mode: 'quiet', raw_scheme: 'x' } }));
    vi.stubGlobal('fetch', fetchMock);
    await expect(invoke('set_performance_mode', { mode: 'quiet' })).resolves.toEqual({ mode: 'quiet', raw_scheme: 'x' });
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('/invoke/set_performance_mode');
    expect(init.method).toBe('POST');
    expect(init.headers['X-LumiVane-Token']).toBe('s3cr3t');
    expect(JSON.parse(init.body)).toEqual({ mode: 'quiet' });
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
