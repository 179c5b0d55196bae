// The seven settings kept in the webview's local storage. A switch is on only when its stored text is
// exactly "true"; everything else, "TRUE" and "1" included, reads as off and is written back as "false".

export interface Settings {
  theme: string;
  compact: boolean;
  autoScan: boolean;
  confirmKill: boolean;
  advancedAnalysis: boolean;
  cleanupWarnings: boolean;
  cleanupRefresh: boolean;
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

export function writeSettings(storage: Storage, settings: Settings): void {
  try {
    storage.setItem(kThemeKey, settings.theme);
    for (const { name, key } of kSwitches) storage.setItem(key, settings[name] ? 'true' : 'false');
  } catch {
    // A full or refused storage only means the choice is not remembered; the page keeps working.
  }
}
