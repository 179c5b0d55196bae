// The two cleanups, the last cleanup's result, and the current findings beside a suggested mode.
import { bytesAsMb, count, freedSpaceText, oneDecimal } from '../lib/format';
import { suggestedMode, visibleFindings } from '../lib/health';
import type { CleanupResult } from '../lib/records';
import type { Settings } from '../lib/settings';
import type { CleanupKind, CleanupState } from '../state/cleanup';
import type { ScanState } from '../state/scan';
import type { ViewId } from './nav';
import { ErrorLine, StatRow, TextList, TwoPanelView } from './parts';

function ResultCard({ result, showWarnings }: { result: CleanupResult; showWarnings: boolean }) {
  const targets = Array.isArray(result.targets) ? result.targets : [];
  const warnings = showWarnings && Array.isArray(result.warnings) ? result.warnings : [];
  return (
    <div class="data-card result-card">
      <h3 class="data-title">Cleanup Result</h3>
      <div class="stats-panel performance-stats">
        <StatRow label="Freed Space">{freedSpaceText(result.freed_mb)}</StatRow>
        <StatRow label="Deleted Files">{count(result.deleted_files)}</StatRow>
        <StatRow label="Deleted Folders">{count(result.deleted_dirs)}</StatRow>
        <StatRow label="Skipped Items">{count(result.skipped_entries)}</StatRow>
      </div>
      <p class="empty-state cleanup-summary">{result.summary}</p>
      {targets.length > 0 && (
        <ul class="data-list cleanup-targets">
          {targets.map((t, i) => (
            <li key={`${i}:${t.path}`} title={t.path}>
              <strong>{t.label}</strong>
              <br />
              Freed: {bytesAsMb(t.freed_bytes)} MB | Files: {count(t.deleted_files)} | Folders: {count(t.deleted_dirs)}{' '}
              | Skipped: {count(t.skipped_entries)}
            </li>
          ))}
        </ul>
      )}
      {warnings.length > 0 && (
        <ul class="data-list cleanup-warnings">
          {warnings.map((w, i) => (
            <li key={i}>{w}</li>
          ))}
        </ul>
      )}
    </div>
  );
}

interface Props {
  state: CleanupState;
  scan: ScanState;
  settings: Settings;
  onCleanup: (kind: CleanupKind) => void;
  onScan: () => void;
  onNavigate: (view: ViewId) => void;
}

export function FixCenter({ state, scan, settings, onCleanup, onScan, onNavigate }: Props) {
  const running = state.safeRunning || state.thumbnailRunning;
  const cleanupState = running ? 'Running' : state.result ? 'Completed' : 'Ready';
  const findings = (
    <>
      <div class="stats-panel performance-stats">
        <StatRow label="Lumi Score">{scan.score}</StatRow>
        <StatRow label="CPU Load">{oneDecimal(scan.cpu)}%</StatRow>
        <StatRow label="RAM Load">{oneDecimal(scan.ram)}%</StatRow>
        <StatRow label="Suggested Mode">{suggestedMode(scan.cpu, scan.ram)}</StatRow>
        <StatRow label="Cleanup State">{cleanupState}</StatRow>
      </div>
      <div class="data-card findings-card">
        <h3 class="data-title">Live Findings</h3>
        <TextList items={visibleFindings(scan.findings, settings.advancedAnalysis)} empty="No active findings right now" />
      </div>
    </>
  );
  return (
    <TwoPanelView eyebrow="System Cleanup" title="Fix Center" sideEyebrow="Current Findings" side={findings}>
      <ErrorLine text={state.error} />
      <div class="data-card tools-card">
        <h3 class="data-title">Cleanup Tools</h3>
        <ul class="data-list">
          <li>
            <strong>Safe Cleanup</strong> clears temp folders and skips locked or recent files
          </li>
          <li>
            <strong>Thumbnail Cache</strong> clears old Windows Explorer thumbnail database files
          </li>
        </ul>
      </div>
      <div class="action-row spaced wrap">
        <button type="button" disabled={running} onClick={() => onCleanup('safe')}>
          {state.safeRunning ? 'Cleaning Temp...' : 'Run Safe Cleanup'}
        </button>
        <button type="button" disabled={running} onClick={() => onCleanup('thumbnail')}>
          {state.thumbnailRunning ? 'Cleaning Thumbnails...' : 'Clear Thumbnail Cache'}
        </button>
        <button type="button" onClick={onScan}>
          Run System Scan
        </button>
        <button type="button" onClick={() => onNavigate('processes')}>
          Open Process Manager
        </button>
      </div>
      {state.result && <ResultCard result={state.result} showWarnings={settings.cleanupWarnings} />}
    </TwoPanelView>
  );
}
