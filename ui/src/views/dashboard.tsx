// The start view: score ring, status rows, latest readings, findings, busiest processes, shortcuts.
import { oneDecimal, sizeText, whole } from '../lib/format';
import { backgroundLoad, healthText, ringDegrees, startupLoad, visibleFindings } from '../lib/health';
import { showControls } from '../lib/visible';
import type { DriveSpace, ScoreDeduction } from '../lib/records';
import type { ScanState } from '../state/scan';
import type { ViewId } from './nav';
import { StatRow, TextList } from './parts';

interface Props {
  scan: ScanState;
  advanced: boolean;
  onScan: () => void;
  onNavigate: (view: ViewId) => void;
}

export function Dashboard({ scan, advanced, onScan, onNavigate }: Props) {
  const angle = ringDegrees(scan.score);
  const ring = `conic-gradient(var(--accent) 0deg ${angle}deg, rgba(255,255,255,0.08) ${angle}deg 360deg)`;
  return (
    <div class="dashboard-layout">
      <div class="left-column">
        <section class="panel score-panel">
          <div class="panel-top">
            <span class="eyebrow">System Health</span>
            <span class="live-badge">Live</span>
          </div>
          <h2 class="score-heading">Lumi Score</h2>
          <div class="score-ring" style={{ background: ring }} data-angle={angle}>
            <div class="score-ring-inner">{scan.score}</div>
          </div>
          <div class="score-status">{healthText(scan.score)}</div>
          <Deductions list={scan.deductions} />
        </section>
        <section class="panel stats-panel">
          <StatRow label="Startup Load">{startupLoad(scan.score)}</StatRow>
          <StatRow label="Background Load">{backgroundLoad(scan.score)}</StatRow>
          <StatRow label="System State">{scan.status === 'Scan complete' ? 'Analyzed' : 'Waiting'}</StatRow>
          <StatRow label="Backend">{scan.backendMsg}</StatRow>
        </section>
        <DriveCard drives={scan.drives} error={scan.drivesError} />
      </div>
      <div class="right-column">
        <section class="panel overview-panel">
          <div class="eyebrow">System Overview</div>
          <h2 class="panel-title">Resource Monitor</h2>
          <div class="backend-chip">
            <span>Live Readout</span>
            <strong>{showControls(scan.backendMsg)}</strong>
          </div>
          <div class="mini-metrics-grid">
            <StatRow label="CPU">{oneDecimal(scan.cpu)}%</StatRow>
            <StatRow label="RAM">{oneDecimal(scan.ram)}%</StatRow>
            <StatRow label="Used">{whole(scan.ramUsed)} MB</StatRow>
          </div>
        </section>
        <section class="panel data-panel">
          <div class="data-card">
            <h3 class="data-title">Smart Analysis</h3>
            <TextList items={visibleFindings(scan.findings, advanced)} empty="No analysis yet" />
          </div>
          <div class="data-card">
            <h3 class="data-title">Top Processes</h3>
            <TextList items={scan.topProcesses} empty="No scan data yet" />
          </div>
        </section>
        <div class="action-row">
          <button type="button" onClick={onScan}>
            Run System Scan
          </button>
          <button type="button" onClick={() => onNavigate('system-mode')}>
            Open Performance Mode
          </button>
          <button type="button" onClick={() => onNavigate('fix')}>
            Open Fix Center
          </button>
        </div>
      </div>
    </div>
  );
}

/** What the score lost, as the scan computed it: "−8 CPU above 50%" (a real minus sign). */
function Deductions({ list }: { list: ScoreDeduction[] | null }) {
  if (list === null) return null;
  if (list.length === 0) return <div class="score-deductions empty-state">No deductions</div>;
  return (
    <ul class="score-deductions" aria-label="Score deductions">
      {list.map((d, i) => (
        <li key={i}>
          <span class="deduction-points">{`\u2212${d.points}`}</span> {d.reason}
        </li>
      ))}
    </ul>
  );
}

const kRoleLabels: Record<string, string> = { system: 'System drive', home: 'Home' };

/** Free and total space of the system's drive and of the home folder's, when that is another one. */
function DriveCard({ drives, error }: { drives: DriveSpace[] | null; error: string }) {
  return (
    <section class="panel drive-panel" aria-labelledby="drive-title">
      <div class="eyebrow">Storage</div>
      <h2 class="panel-title" id="drive-title">
        System Drive
      </h2>
      {error && <div class="empty-state drive-error">{showControls(error)}</div>}
      {drives === null ? (
        !error && <div class="empty-state">No drive data yet</div>
      ) : (
        <ul class="drive-list">
          {drives.map((drive) => {
            const total = Math.max(0, drive.total_bytes);
            const free = Math.min(Math.max(0, drive.free_bytes), total);
            const usedShare = total > 0 ? ((total - free) / total) * 100 : 0;
            return (
              <li key={`${drive.role}:${drive.path}`} class={drive.warning ? 'drive low' : 'drive'}>
                <div class="drive-top">
                  <span class="drive-name">
                    {kRoleLabels[drive.role] ?? drive.role}{' '}
                    <span class="drive-path">{showControls(drive.path)}</span>
                  </span>
                  <strong class="drive-free">
                    {sizeText(free)} free of {sizeText(total)}
                  </strong>
                </div>
                <div class="drive-bar" aria-hidden="true">
                  <div class="drive-bar-fill" style={{ width: `${usedShare}%` }} />
                </div>
                {drive.warning && <div class="drive-warning">{showControls(drive.warning)}</div>}
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
