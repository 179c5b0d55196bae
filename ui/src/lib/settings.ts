// The settings kept in the webview's local storage: the seven of the Settings view, and the process
// list's grouping, which its own toggle sets. A switch is on only when its stored text is
// exactly "true"; everything else, "TRUE" and "1" included, reads as off and is written back as "false".

export interface Settings {
  theme: string;
  compact: boolean;
  autoScan: boolean;
  confirmKill: boolean;
  advancedAnalysis: boolean;
  cleanupWarnings: boolean;
  cleanupRefresh: boolean;
  /** The process list shows one row per application, expandable to its processes. */
  groupByApp: boolean;
}

export type SwitchName = Exclude<keyof Settings, 'theme'>;

export const kThemeKey = 'lumivane_theme';
export const kDefaultTheme = 'dark';

export const kSwitches: ReadonlyArray<{ name: SwitchName; key: string; fallback: boolean }> = [
  { name: 'compact', key: 'lumivane_compact', fallback: false },
  { name: 'autoScan', key: 'lumivane_auto_scan', fallback: true },
  { name: 'confirmKill', key: 'lumivane_confirm_kill', fallback: true },
  { name: 'advancedAnalysis', key: 'lumivane_advanced_analysis', fallback: true },
  { name: 'cleanupWarnings', key: 'lumivane_cleanup_warnings', fallback: true },
  { name: 'cleanupRefresh', key: 'lumivane_cleanup_refresh', fallback: true },
  { name: 'groupByApp', key: 'lumivane_group_by_app', fallback: false },
];

export const kThemes: ReadonlyArray<{ id: string; label: string }> = [
  { id: 'dark', label: 'Dark' },
  { id: 'blue', label: 'Dark Blue' },
  { id: 'purple', label: 'Lumi Purple' },
];

function stored(storage: Storage, key: string): string | null {
  try {
    return storage.getItem(key);
  } catch {
    return null; // storage refused (for example disabled): the defaults apply
  }
}

export function readSettings(storage: Storage): Settings {
  const theme = stored(storage, kThemeKey);
  const settings = { theme: theme ? theme : kDefaultTheme } as Settings;
  for (const { name, key, fallback } of kSwitches) {
    const text = stored(storage, key);
    settings[name] = text === null ? fallback : text === 'true';
  }
  return settings;
}

function storedForm<K extends keyof Settings>(name: K, value: Settings[K]): { key: string; text: string } {
  if (name === 'theme') return { key: kThemeKey, text: String(value) };
  const key = kSwitches.find((s) => s.name === name)?.key ?? '';
  return { key, text: value ? 'true' : 'false' };
}

/** Writes one setting in its stored form. */
export function writeSetting<K extends keyof Settings>(storage: Storage, name: K, value: Settings[K]): void {
  const { key, text } = storedForm(name, value);
  try {
    storage.setItem(key, text);
  } catch {
    // A full or refused storage only means the choice is not remembered; the page keeps working.
  }
}

export function writeSettings(storage: Storage, settings: Settings): void {
  writeSetting(storage, 'theme', settings.theme);
  for (const { name } of kSwitches) writeSetting(storage, name, settings[name]);
}
