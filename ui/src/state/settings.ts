// The persisted settings: read once at start and written back in full, then each one written the
// moment it changes, so a reload right after a change keeps it.
import { useCallback, useRef, useState } from 'preact/hooks';
import { readSettings, writeSetting, writeSettings, type Settings } from '../lib/settings';

export function useSettings(storage: Storage) {
  const [settings, setSettings] = useState<Settings>(() => {
    const read = readSettings(storage);
    writeSettings(storage, read);
    return read;
  });
  // The latest settings, so that two changes within one render both land in storage and in state.
  const latest = useRef(settings);
  const change = useCallback(
    <K extends keyof Settings>(name: K, value: Settings[K]) => {
      latest.current = { ...latest.current, [name]: value };
      writeSetting(storage, name, value);
      setSettings(latest.current);
    },
    [storage],
  );
  return { settings, change };
}
