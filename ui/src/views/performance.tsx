// Live line graphs of the last scans' CPU and RAM readings.
import { graphPoints, kGraphHeight, kGraphWidth } from '../lib/graph';
import { oneDecimal, whole } from '../lib/format';
import type { ScanState } from '../state/scan';
import { StatRow, TwoPanelView } from './parts';

interface MetricProps {
  title: string;
  value: number;
  unit: string;
  history: readonly number[];
}

export function MetricCard({ title, value, unit, history }: MetricProps) {
  return (
    <div class="metric-card">
      <div class="metric-card-top">
        <h3 class="metric-card-title">{title}</h3>
        <strong class="metric-card-value">
          {oneDecimal(value)}
          {unit}
        </strong>
      </div>
      <div class="metric-graph-wrap">
        <svg class="metric-graph" viewBox={`0 0 ${kGraphWidth} ${kGraphHeight}`} preserveAspectRatio="none">
          <polyline
            points={graphPoints(history, value)}
            fill="none"
            stroke="currentColor"
            stroke-width="2.5"
            stroke-linejoin="round"
            stroke-linecap="round"
            vector-effect="non-scaling-stroke"
          />
        </svg>
      </div>
    </div>
  );
}

export function PerformanceView({ scan }: { scan: ScanState }) {
  const side = (
    <div class="stats-panel performance-stats">
      <StatRow label="CPU">{oneDecimal(scan.cpu)}%</StatRow>
      <StatRow label="RAM">{oneDecimal(scan.ram)}%</StatRow>
      <StatRow label="Used Memory">{whole(scan.ramUsed)} MB</StatRow>
      <StatRow label="Total Memory">{whole(scan.ramTotal)} MB</StatRow>
      <StatRow label="Lumi Score">{scan.score}</StatRow>
    </div>
  );
  return (
    <TwoPanelView eyebrow="Live Metrics" title="Performance Monitor" sideEyebrow="Current Values" side={side}>
      <div class="performance-cards">
        <MetricCard title="CPU Usage" value={scan.cpu} unit="%" history={scan.cpuHistory} />
        <MetricCard title="RAM Usage" value={scan.ram} unit="%" history={scan.ramHistory} />
      </div>
    </TwoPanelView>
  );
}
