// Where the settings are kept: the webview's local storage, or, when the page may not use it, a store
// that lasts as long as the page.
//
// In a browser, local storage belongs to the page's scheme, host and port. The app's host name is the
// user's own and stays, but its port has to move when another program holds it, and the storage of the
// old port is then out of reach. Cookies belong to the host alone, so there every setting written is
// also carried in a cookie, and a page that starts takes the carried settings back into its storage.

/** The cookie that carries the settings from one port of the host to the next. */
export const kCarryCookie = 'lumivane_settings';
const kCarryMaxAge = 10 * 365 * 24 * 60 * 60;

export function pageStorage(): Storage {
  try {
    const storage = window.localStorage;
    if (storage) return window.location.protocol === 'http:' ? new CarriedStorage(storage) : storage;
  } catch {
    // refused by the webview: fall through
  }
  return new MemoryStorage();
}

interface Carried {
  from: string; // the host and port of the page that wrote them
  items: Record<string, string>;
}

function carried(): Carried | undefined {
  for (const part of document.cookie.split(';')) {
    const [name, ...value] = part.trim().split('=');
    if (name !== kCarryCookie) continue;
    try {
      const found: unknown = JSON.parse(decodeURIComponent(value.join('=')));
      if (typeof found !== 'object' || found === null || !('from' in found) || !('items' in found)) return undefined;
      const { from, items } = found;
      if (typeof from !== 'string' || typeof items !== 'object' || items === null) return undefined;
      return { from, items: Object.fromEntries(Object.entries(items).filter(([, text]) => typeof text === 'string')) };
    } catch {
      // not ours, or damaged: nothing to carry
    }
  }
  return undefined;
}

class CarriedStorage implements Storage {
  constructor(private readonly m_storage: Storage) {
    // The cookie holds the settings last written on any port of this host. Written on another port,
    // they are newer than what this port's storage kept from an earlier visit (or than nothing).
    const found = carried();
    if (found && found.from !== window.location.host) {
      for (const [key, text] of Object.entries(found.items)) m_storage.setItem(key, text);
    }
  }
  get length() {
    return this.m_storage.length;
  }
  clear() {
    this.m_storage.clear();
    this.carry();
  }
  getItem(key: string) {
    return this.m_storage.getItem(key);
  }
  key(index: number) {
    return this.m_storage.key(index);
  }
  removeItem(key: string) {
    this.m_storage.removeItem(key);
    this.carry();
  }
  setItem(key: string, value: string) {
    this.m_storage.setItem(key, value);
    this.carry();
  }
  private carry() {
    const items: Record<string, string> = {};
    for (let i = 0; i < this.m_storage.length; i++) {
      const key = this.m_storage.key(i);
      if (key !== null && key.startsWith('lumivane_')) items[key] = this.m_storage.getItem(key) ?? '';
    }
    const carrying: Carried = { from: window.location.host, items };
    document.cookie = `${kCarryCookie}=${encodeURIComponent(JSON.stringify(carrying))}; Path=/; Max-Age=${kCarryMaxAge}; SameSite=Strict`;
  }
}

class MemoryStorage implements Storage {
  private m_items = new Map<string, string>();
  get length() {
    return this.m_items.size;
  }
  clear() {
    this.m_items.clear();
  }
  getItem(key: string) {
    return this.m_items.get(key) ?? null;
  }
  key(index: number) {
    return [...this.m_items.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.m_items.delete(key);
  }
  setItem(key: string, value: string) {
    this.m_items.set(key, String(value));
  }
}
