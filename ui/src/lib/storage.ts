// Where the settings are kept: the webview's local storage, or, when the page may not use it, a store
// that lasts as long as the page.

export function pageStorage(): Storage {
  try {
    const storage = window.localStorage;
    if (storage) return storage;
  } catch {
    // refused by the webview: fall through
  }
  return new MemoryStorage();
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
