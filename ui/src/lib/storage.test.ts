import { afterEach, describe, expect, it } from 'vitest';
import { kCarryCookie, pageStorage } from './storage';

afterEach(() => {
  window.localStorage.clear();
  document.cookie = `${kCarryCookie}=; Path=/; Max-Age=0`;
});

// The page's own port cannot change under the test: the cookie is made to say another wrote it.
function asIfWrittenOnAnotherPort() {
  const value = document.cookie.split('; ').find((c) => c.startsWith(`${kCarryCookie}=`))!.slice(kCarryCookie.length + 1);
  const carried = JSON.parse(decodeURIComponent(value));
  expect(carried.from).toBe(window.location.host);
  document.cookie = `${kCarryCookie}=${encodeURIComponent(JSON.stringify({ ...carried, from: 'lv-x.localhost:20002' }))}; Path=/`;
}

describe('settings carried from one port of the host to the next', () => {
  it('writes every setting into the cookie and takes it back on another port', () => {
    const first = pageStorage();
    first.setItem('lumivane_theme', 'light');
    first.setItem('lumivane_compact', 'true');
    first.removeItem('lumivane_compact');
    // A start on another port: the same host's cookie, an empty storage.
    window.localStorage.clear();
    asIfWrittenOnAnotherPort();
    const next = pageStorage();
    expect(next.getItem('lumivane_theme')).toBe('light');
    expect(next.getItem('lumivane_compact')).toBeNull();
    expect(window.localStorage.getItem('lumivane_theme')).toBe('light');
  });

  it('lets settings written later on another port win over older ones of a port used before', () => {
    const here = pageStorage();
    here.setItem('lumivane_theme', 'dark');
    // Written on another port since.
    document.cookie = `${kCarryCookie}=${encodeURIComponent(JSON.stringify({ from: 'elsewhere:1', items: { lumivane_theme: 'light' } }))}; Path=/`;
    expect(pageStorage().getItem('lumivane_theme')).toBe('light');
  });

  it("leaves this port's storage alone when the carried settings are not newer", () => {
    const here = pageStorage();
    here.setItem('lumivane_theme', 'blue');
    // Changed in this origin's storage directly (another tab, a test): no newer carried write.
    window.localStorage.setItem('lumivane_auto_scan', 'false');
    const again = pageStorage();
    expect([again.getItem('lumivane_theme'), again.getItem('lumivane_auto_scan')]).toEqual(['blue', 'false']);
    expect(window.localStorage.length).toBe(2);
  });

  it.each([
    ['not json'],
    [encodeURIComponent('[1,2]')],
    [encodeURIComponent('{"lumivane_theme":"light"}')],
    [encodeURIComponent('{"from":9,"items":{"lumivane_theme":"light"}}')],
  ])(
    'ignores a cookie of another form: %j',
    (text) => {
      window.localStorage.setItem('lumivane_theme', 'dark');
      document.cookie = `${kCarryCookie}=${text}; Path=/`;
      expect(pageStorage().getItem('lumivane_theme')).toBe('dark');
    },
  );
});
