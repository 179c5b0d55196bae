import { beforeEach, describe, expect, it } from 'vitest';
import { readSettings, writeSettings } from './settings';

beforeEach(() => window.localStorage.clear());

describe('stored settings', () => {
  it('gives the defaults when nothing is stored', () => {
    expect(readSettings(window.localStorage)).toEqual({
      theme: 'dark',
      compact: false,
      autoScan: true,
      confirmKill: true,
      advancedAnalysis: true,
      cleanupWarnings: true,
      cleanupRefresh: true,
      groupByApp: false,
    });
  });

  it.each([
    ['true', true],
    ['false', false],
    ['TRUE', false],
    ['1', false],
    ['', false],
    [' true', false],
  ])('a stored switch %j reads as %s', (text, on) => {
    window.localStorage.setItem('lumivane_compact', text);
    window.localStorage.setItem('lumivane_auto_scan', text);
    const s = readSettings(window.localStorage);
    expect([s.compact, s.autoScan]).toEqual([on, on]);
  });

  it.each([
    ['', 'dark'],
    ['blue', 'blue'],
    ['neon', 'neon'], // kept as it is; the root's own variables make it look dark
  ])('a stored theme %j reads as %s', (text, theme) => {
    window.localStorage.setItem('lumivane_theme', text);
    expect(readSettings(window.localStorage).theme).toBe(theme);
  });

  it('writes every key in its stored form', () => {
    writeSettings(window.localStorage, {
      theme: 'purple',
      compact: true,
      autoScan: false,
      confirmKill: true,
      advancedAnalysis: false,
      cleanupWarnings: true,
      cleanupRefresh: false,
      groupByApp: true,
    });
    expect({ ...window.localStorage }).toEqual({
      lumivane_theme: 'purple',
      lumivane_compact: 'true',
      lumivane_auto_scan: 'false',
      lumivane_confirm_kill: 'true',
      lumivane_advanced_analysis: 'false',
      lumivane_cleanup_warnings: 'true',
      lumivane_cleanup_refresh: 'false',
      lumivane_group_by_app: 'true',
    });
  });
});
