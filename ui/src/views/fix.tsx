// The two cleanups, the last cleanup's result, and the current findings beside a suggested mode.
import type { ComponentChildren } from 'preact';
import { bytesAsMb, count, freedSpaceText, num, oneDecimal } from '../lib/format';
import { suggestedMode, visibleFindings } from '../lib/health';
import type { CleanupPreview, CleanupResult, CleanupScope, SkipReasons } from '../lib/records';
import type { Settings } from '../lib/settings';
import { showControls } from '../lib/visible';
import type { CleanupKind, CleanupState } from '../state/cleanup';
import type { ScanState } from '../state/scan';
import type { ViewId } from './nav';
import { ErrorLine, StatRow, TextList, TwoPanelView } from './parts';

/** One line per cleaned folder: its name (full path on hover), then what `children` says of it. */
function TargetList<T extends { label: string; path: string }>({
  targets,
  children,
}: {
  targets: readonly T[];
  children: (target: T) => ComponentChildren;
}) {
  if (targets.length === 0) return null;
  return (
    <ul class="data-list cleanup-targets">
      {targets.map((t, i) => (
        <li key={`${i}:${t.path}`} title={showControls(t.path)}>
          <strong>{showControls(t.label)}</strong>
          <br />
          {children(t)}
        </li>
      ))}
    </ul>
  );
}

function ResultCard({ result, showWarnings }: { result: CleanupResult; showWarnings: boolean }) {
  const targets = result.targets;
  const warnings = showWarnings ? result.warnings : [];
  return (
    <div class="data-card result-card">
      <h3 class="data-title">Cleanup Result</h3>
      <div class="stats-panel performance-stats">
        <StatRow label="Freed Space">{freedSpaceText(result.freed_mb)}</StatRow>
        <StatRow label="Deleted Files">{count(result.deleted_files)}</StatRow>
        <StatRow label="Deleted Folders">{count(result.deleted_dirs)}</StatRow>
        <StatRow label="Skipped Items">{count(result.skipped_entries)}</StatRow>
      </div>
      <p class="empty-state cleanup-summary">{showControls(result.summary)}</p>
      <TargetList targets={targets}>
        {(t) => (
          <>
            Freed: {bytesAsMb(t.freed_bytes)} MB | Files: {count(t.deleted_files)} | Folders: {count(t.deleted_dirs)}{' '}
            | Skipped: {count(t.skipped_entries)}
          </>
        )}
      </TargetList>
      {warnings.length > 0 && (
        <ul class="data-list cleanup-warnings">
          {warnings.map((w, i) => (
            <li key={i}>{showControls(w)}</li>
          ))}
        </ul>
      )}
    </div>
  );
}

const kToolNames: Record<CleanupKind, string> = { safe: 'Safe Cleanup', thumbnail: 'Thumbnail Cache' };

/** "a", "a and b", "a, b and c". */
function listed(items: readonly string[]): string {
  return items.length < 2 ? (items[0] ?? '') : `${items.slice(0, -1).join(', ')} and ${items[items.length - 1]}`;
}

/**
 * What each tool does on this system. On the Linux desktop the folders are named, with what the temp
 * cleanup keeps there; on Windows (and until the backend has said) the texts are the Windows ones.
 */
export function toolTexts(scope: CleanupScope | null): Record<CleanupKind, string> {
  if (scope?.system !== 'linux')
    return {
      safe: ' clears temp folders and skips locked or recent files',
      thumbnail: ' clears old Windows Explorer thumbnail database files',
    };
  const temp = scope.safe_folders.length > 0 ? listed(scope.safe_folders) : 'the temp folders (none found here)';
  const thumbs =
    scope.thumbnail_folders.length > 0 ? listed(scope.thumbnail_folders) : 'the thumbnail cache (none found here)';
  return {
    safe:
      ` clears your own files and empty folders older than ten minutes from ${temp}, and keeps files` +
      " that programs have open, locked folders, sockets and other users' files",
    thumbnail: ` clears your old thumbnails from ${thumbs}`,
  };
}

function skipText(why: Partial<SkipReasons> | undefined): string {
  const parts = [
    [why?.too_recent, 'too recent'],
    [why?.in_use, 'in use or protected'],
    [why?.link, 'links'],
    [why?.other, 'other'],
  ] as const;
  const named = parts.filter(([n]) => num(n) > 0).map(([n, what]) => `${count(n)} ${what}`);
  return named.length > 0 ? ` (${named.join(', ')})` : '';
}

/** What a cleanup started now would do, per folder; nothing has been removed. */
function PreviewCard({ kind, preview }: { kind: CleanupKind; preview: CleanupPreview }) {
  const targets = preview.targets;
  return (
    <div class="data-card result-card preview-card">
      <h3 class="data-title">Cleanup Preview: {kToolNames[kind]}</h3>
      <p class="empty-state cleanup-summary">{showControls(preview.summary)}</p>
      <TargetList targets={targets}>
        {(t) => (
          <>
            Would remove: {count(t.files)} files, {count(t.dirs)} folders, {bytesAsMb(t.bytes)} MB
            <br />
            Would skip: {count(t.skipped_entries)}
            {skipText(t.skipped_because)}
          </>
        )}
      </TargetList>
    </div>
  );
}

interface Props {
  state: CleanupState;
  scan: ScanState;
  settings: Settings;
  onCleanup: (kind: CleanupKind) => void;
  onPreview: (kind: CleanupKind) => void;
  onScan: () => void;
  onNavigate: (view: ViewId) => void;
}

export function FixCenter({ state, scan, settings, onCleanup, onPreview, onScan, onNavigate }: Props) {
  const running = state.safeRunning || state.thumbnailRunning;
  const previewButton = (kind: CleanupKind) => (
    <button
      type="button"
      class="preview-btn"
      disabled={running || state.previewing !== null}
      aria-label={`Preview ${kToolNames[kind]}`}
      onClick={() => onPreview(kind)}
    >
      {state.previewing === kind ? 'Previewing...' : 'Preview'}
    </button>
  );
  const cleanupState = running ? 'Running' : state.result ? 'Completed' : 'Ready';
  const texts = toolTexts(state.scope);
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
          <li class="tool-item">
            <span>
              <strong>Safe Cleanup</strong>
              {texts.safe}
            </span>
            {previewButton('safe')}
          </li>
          <li class="tool-item">
            <span>
              <strong>Thumbnail Cache</strong>
              {texts.thumbnail}
            </span>
            {previewButton('thumbnail')}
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
      {state.preview && <PreviewCard kind={state.preview.kind} preview={state.preview.record} />}
      {state.result && <ResultCard result={state.result} showWarnings={settings.cleanupWarnings} />}
    </TwoPanelView>
  );
}
