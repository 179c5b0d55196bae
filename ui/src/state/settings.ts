// The persisted settings: read once at start, written back in full at start and on every change.
import { useEffect, useState } from 'preact/hooks';
import { readSettings, writeSettings, type Settings } from '../lib/settings';

export function useSettings(storage: Storage) {
  const [settings, setSettings] = useState<Settings>(() => readSettings(storage));
  useEffect(() => writeSettings(storage, settings), [storage, settings]);
  const change = <K extends keyof Settings>(name: K, value: Settings[K]) =>
    setSettings((s) => ({ ...s, [name]: value }));
  return { settings, change };
}
