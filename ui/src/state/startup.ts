// The startup items: loading (no guard: the last load to finish wins) and switching one item.
import { useCallback, useState } from 'preact/hooks';
import type { Invoke } from '../lib/invoke';
import type { StartupItem } from '../lib/records';
import type { RunScan } from './scan';

export interface StartupState {
  items: StartupItem[];
  loading: boolean;
  error: string;
  switchingKey: string;
}

/** The key of an item's row: its id, or "<source>:<name>" for an item without one. */
export function itemKey(item: StartupItem): string {
  return item.id ? item.id : `${item.source}:${item.name}`;
}

export function useStartup(invoke: Invoke, runScan: RunScan) {
  const [items, setItems] = useState<StartupItem[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const [switchingKey, setSwitchingKey] = useState('');

  const loadStartup = useCallback(async () => {
    setLoading(true);
    setError('');
    try {
      const result = await invoke('get_startup_items');
      setItems(result);
    } catch (failure) {
      console.error('Failed to load startup items:', failure);
      setError('Could not load startup items');
      setItems([]);
    } finally {
      setLoading(false);
    }
  }, [invoke]);

  const toggleItem = async (item: StartupItem): Promise<void> => {
    setSwitchingKey(itemKey(item));
    setError('');
    try {
      await invoke('set_startup_item_enabled', { request: { id: item.id, enabled: !item.enabled } });
      await loadStartup();
      await runScan(true);
    } catch (failure) {
      console.error('Failed to update startup item:', failure);
      setError(typeof failure === 'string' ? failure : 'Could not change startup item');
    } finally {
      setSwitchingKey('');
    }
  };

  const state: StartupState = { items, loading, error, switchingKey };
  return { startup: state, loadStartup, toggleItem };
}
