// Shows and sets the power mode, and how fast the views refresh in it. On the Linux desktop the modes
// are power-profiles-daemon's profiles: only those the daemon offers can be chosen, the others say why.
import type { RefreshPeriods } from '../lib/periods';
import type { PerformanceMode } from '../lib/records';
import { showControls } from '../lib/visible';
import type { ModeState } from '../state/mode';
import { ErrorLine, StatRow, TwoPanelView } from './parts';

const kModes = [
  { mode: 'performance', label: 'Set Performance', name: 'Performance' },
  { mode: 'balanced', label: 'Set Balanced', name: 'Balanced' },
  { mode: 'quiet', label: 'Set Quiet', name: 'Quiet' },
] as const;

// The daemon's reasons for holding performance back, in words; another reason shows as it comes.
const kDegradedWords: Record<string, string> = {
  'lap-detected': 'on a lap',
  'high-operating-temperature': 'running hot',
};

export function degradedText(degraded: string): string {
  return degraded
    .split(',')
    .map((reason) => reason.trim())
    .filter((reason) => reason !== '')
    .map((reason) => (kDegradedWords[reason] ? `${kDegradedWords[reason]} (${reason})` : reason))
    .join(', ');
}

interface Props {
  state: ModeState;
  periods: RefreshPeriods;
  onSet: (mode: PerformanceMode) => void;
}

export function ModeView({ state, periods, onSet }: Props) {
  const onLinux = state.source === 'power-profiles-daemon';
  const reasonOf = (mode: PerformanceMode) => {
    const entry = state.modes.find((m) => m.mode === mode);
    return entry && !entry.available ? entry.reason || 'not available on this system' : null;
  };
  const unavailable = kModes.flatMap(({ mode, name }) => {
    const reason = reasonOf(mode);
    return reason === null ? [] : [{ mode, name, reason }];
  });
  // One reason for all three (no daemon at all) is said once.
  const sameReason =
    unavailable.length === kModes.length && unavailable.every((u) => u.reason === unavailable[0].reason);
  const notes = (
    <div class="stats-panel performance-stats">
      <StatRow label="Performance">Fast refresh</StatRow>
      <StatRow label="Balanced">Normal</StatRow>
      <StatRow label="Quiet">Low impact</StatRow>
      <StatRow label="Next Step">App tuning</StatRow>
    </div>
  );
  return (
    <TwoPanelView eyebrow="System Control" title="Performance Mode" sideEyebrow="Mode Notes" side={notes}>
      <ErrorLine text={state.error} />
      <div class="stats-panel performance-stats">
        <StatRow label="Current Mode">{state.mode}</StatRow>
        <StatRow label={onLinux ? 'Power Profile' : 'Windows Scheme'}>{showControls(state.scheme) || 'Unknown'}</StatRow>
        {state.degraded && <StatRow label="Performance Degraded">{degradedText(state.degraded)}</StatRow>}
        <StatRow label="LumiVane Scan Rate">{periods.scanMs} ms</StatRow>
        <StatRow label="Process Refresh Rate">{periods.processMs} ms</StatRow>
      </div>
      <div class="action-row spaced">
        {kModes.map(({ mode, label }) => {
          const reason = reasonOf(mode);
          return (
            <button
              key={mode}
              type="button"
              class={['mode-btn', mode === state.mode ? 'active' : '', reason !== null ? 'unavailable' : '']
                .filter(Boolean)
                .join(' ')}
              aria-pressed={mode === state.mode}
              disabled={state.busy || reason !== null}
              title={reason ?? undefined}
              onClick={() => reason === null && onSet(mode)}
            >
              {label}
            </button>
          );
        })}
      </div>
      {unavailable.length > 0 && (
        <ul class="mode-unavailable empty-state">
          {sameReason ? (
            <li>{unavailable[0].reason}</li>
          ) : (
            unavailable.map(({ mode, name, reason }) => (
              <li key={mode}>
                {name} is not available: {reason}
              </li>
            ))
          )}
        </ul>
      )}
    </TwoPanelView>
  );
}
