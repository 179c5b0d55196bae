import { afterEach, describe, expect, it } from 'vitest';
import { kCarryCookie, pageStorage } from './storage';

afterEach(() => {
  window.localStorage.clear();
  document.cookie = `${kCarryCookie}=; Path=/; Max-Age=0`;
});

describe('settings carried from one port of the host to the next', () => {
  it('writes every setting into the cookie and takes it back where the storage is new', () => {
    const first = pageStorage();
    first.setItem('lumivane_theme', 'light');
    first.setItem('lumivane_compact', 'true');
    first.removeItem('lumivane_compact');
    // A start on another port: the same host's cookie, an empty storage.
    window.localStorage.clear();
    const next = pageStorage();
    expect(next.getItem('lumivane_theme')).toBe('light');
    expect(next.getItem('lumivane_compact')).toBeNull();
    expect(window.localStorage.getItem('lumivane_theme')).toBe('light');
  });

  it('lets the carried settings win over older ones of a port used before', () => {
    window.localStorage.setItem('lumivane_theme', 'dark');
    document.cookie = `${kCarryCookie}=${encodeURIComponent(JSON.stringify({ lumivane_theme: 'light' }))}; Path=/`;
    expect(pageStorage().getItem('lumivane_theme')).toBe('light');
  });

  it.each([['not json'], [encodeURIComponent('[1,2]')], [encodeURIComponent('{"lumivane_theme":5}')]])(
    'ignores a cookie of another form: %j',
    (text) => {
      window.localStorage.setItem('lumivane_theme', 'dark');
      document.cookie = `${kCarryCookie}=${text}; Path=/`;
      expect(pageStorage().getItem('lumivane_theme')).toBe('dark');
    },
  );
});
