// Shows and sets the power mode, and how fast the views refresh in it.
import type { RefreshPeriods } from '../lib/periods';
import type { PerformanceMode } from '../lib/records';
import { showControls } from '../lib/visible';
import type { ModeState } from '../state/mode';
import { ErrorLine, StatRow, TwoPanelView } from './parts';

const kModes = [
  { mode: 'performance', label: 'Set Performance' },
  { mode: 'balanced', label: 'Set Balanced' },
  { mode: 'quiet', label: 'Set Quiet' },
] as const;

interface Props {
  state: ModeState;
  periods: RefreshPeriods;
  onSet: (mode: PerformanceMode) => void;
}

export function ModeView({ state, periods, onSet }: Props) {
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
        <StatRow label="Windows Scheme">{showControls(state.scheme) || 'Unknown'}</StatRow>
        <StatRow label="LumiVane Scan Rate">{periods.scanMs} ms</StatRow>
        <StatRow label="Process Refresh Rate">{periods.processMs} ms</StatRow>
      </div>
      <div class="action-row spaced">
        {kModes.map(({ mode, label }) => (
          <button
            key={mode}
            type="button"
            class={mode === state.mode ? 'mode-btn active' : 'mode-btn'}
            aria-pressed={mode === state.mode}
            disabled={state.busy}
            onClick={() => onSet(mode)}
          >
            {label}
          </button>
        ))}
      </div>
    </TwoPanelView>
  );
}
