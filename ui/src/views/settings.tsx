// The seven settings, a live preview of the chosen style, and what this build is.
import type { ComponentChildren } from 'preact';
import { kThemes, type Settings, type SwitchName } from '../lib/settings';
import { StatRow } from './parts';

interface Props {
  settings: Settings;
  onChange: <K extends keyof Settings>(name: K, value: Settings[K]) => void;
}

function Card({ eyebrow, title, children }: { eyebrow: string; title: string; children: ComponentChildren }) {
  return (
    <section class="panel settings-card">
      <div class="eyebrow">{eyebrow}</div>
      <h2 class="performance-title">{title}</h2>
      <div class="stats-panel performance-stats">{children}</div>
    </section>
  );
}

export function SettingsView({ settings, onChange }: Props) {
  const toggle = (name: SwitchName, label: string) => (
    <StatRow label={label} labelId={`setting-${name}`}>
      <button
        type="button"
        role="switch"
        class="switch-btn"
        aria-checked={settings[name]}
        aria-labelledby={`setting-${name}`}
        onClick={() => onChange(name, !settings[name])}
      >
        {settings[name] ? 'ON' : 'OFF'}
      </button>
    </StatRow>
  );
  return (
    <div class="performance-view">
      <div class="settings-grid">
        <Card eyebrow="System Behavior" title="LumiVane Controls">
          {toggle('autoScan', 'Auto Scan On Start')}
          {toggle('confirmKill', 'Confirm Before Kill')}
          {toggle('advancedAnalysis', 'Advanced Analysis')}
        </Card>
        <Card eyebrow="Cleanup Preferences" title="Fix Center Rules">
          {toggle('cleanupWarnings', 'Show Cleanup Warnings')}
          {toggle('cleanupRefresh', 'Auto Refresh After Cleanup')}
        </Card>
        <Card eyebrow="Appearance" title="Theme & Layout">
          <StatRow label="Theme" labelId="setting-theme">
            <select
              class="settings-select"
              aria-labelledby="setting-theme"
              value={settings.theme}
              onChange={(e) => onChange('theme', e.currentTarget.value)}
            >
              {kThemes.map((t) => (
                <option key={t.id} value={t.id}>
                  {t.label}
                </option>
              ))}
            </select>
          </StatRow>
          {toggle('compact', 'Compact Mode')}
        </Card>
        <Card eyebrow="Live Preview" title="Current Style">
          <div class="settings-preview">
            <div class="settings-preview-top">
              <span>Theme</span>
              <strong>{settings.theme}</strong>
            </div>
            <div class="settings-preview-bar">
              <div class="settings-preview-fill" />
            </div>
            <div class="settings-preview-grid">
              <div class="settings-preview-box accent">Accent</div>
              <div class="settings-preview-box">Panel</div>
              <div class="settings-preview-box">{settings.compact ? 'Compact' : 'Normal'}</div>
            </div>
          </div>
        </Card>
        <Card eyebrow="App Info" title="LumiVane">
          <StatRow label="Version">0.1</StatRow>
          <StatRow label="Engine">C++ · WebKitGTK</StatRow>
          <StatRow label="Modules">Monitor + Cleaner</StatRow>
          <StatRow label="Theme Active">{settings.theme}</StatRow>
        </Card>
      </div>
    </div>
  );
}
