// The top-level component: it owns every piece of state the views show, the frame around them, and
// the timers and loads that follow from the current view and the performance mode.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { invoke as bridgeInvoke, type Invoke } from './lib/invoke';
import { refreshPeriods } from './lib/periods';
import { pageStorage } from './lib/storage';
import { useCleanup } from './state/cleanup';
import { useMode } from './state/mode';
import { useProcesses } from './state/processes';
import { useScan } from './state/scan';
import { useSettings } from './state/settings';
import { useStartup } from './state/startup';
import { kViews, type ViewId } from './views/nav';
import { Dashboard } from './views/dashboard';
import { FixCenter } from './views/fix';
import { ModeView } from './views/mode';
import { PerformanceView } from './views/performance';
import { ProcessesView } from './views/processes';
import { SettingsView } from './views/settings';
import { StartupView } from './views/startup';

export interface AppProps {
  invoke?: Invoke;
  storage?: Storage;
}

export function App({ invoke = bridgeInvoke, storage }: AppProps) {
  const [storageOfPage] = useState(() => storage ?? pageStorage());
  const { settings, change } = useSettings(storageOfPage);
  const [view, setView] = useState<ViewId>('dashboard');
  // One polite live region tells assistive tools about scans and cleanups as they end.
  const [announcement, setAnnouncement] = useState('');
  const { scan, runScan } = useScan(invoke, setAnnouncement);
  const { power, readMode, watchMode, setMode } = useMode(invoke);
  const { processes, loadProcesses, killProcess, killTree, setSortKey, selectProcess, toggleGroup } = useProcesses(
    invoke,
    runScan,
  );
  const { startup, loadStartup, toggleItem } = useStartup(invoke, runScan);
  const { cleanup, runCleanup, previewCleanup, loadScope } = useCleanup(invoke, runScan, setAnnouncement);
  const periods = refreshPeriods(power.mode);

  // At start and whenever auto scan is switched: scan when it is on, read the mode in any case.
  useEffect(() => {
    if (settings.autoScan) void runScan(true);
    void readMode();
  }, [settings.autoScan, runScan, readMode]);

  // The scan timer lives while a view that shows the readings is open, and starts over when the
  // view or the mode (and with it the period) changes.
  useEffect(() => {
    if (view !== 'dashboard' && view !== 'performance') return;
    const timer = window.setInterval(() => void runScan(true), periods.scanMs);
    return () => window.clearInterval(timer);
  }, [view, periods.scanMs, power.mode, runScan]);

  // The mode may be changed elsewhere (another LumiVane, the system's own settings): on every view it
  // is read back once per scan period, so the shown mode and the periods follow within one period.
  useEffect(() => {
    const timer = window.setInterval(() => void watchMode(), periods.scanMs);
    return () => window.clearInterval(timer);
  }, [periods.scanMs, watchMode]);

  useEffect(() => {
    if (view !== 'processes') return;
    void loadProcesses();
    const timer = window.setInterval(() => void loadProcesses(), periods.processMs);
    return () => window.clearInterval(timer);
  }, [view, periods.processMs, power.mode, loadProcesses]);

  useEffect(() => {
    if (view === 'system-mode') void readMode();
    if (view === 'startup') void loadStartup();
    if (view === 'fix') void loadScope();
  }, [view, readMode, loadStartup, loadScope]);

  // Every view opens at its top, whether the page itself scrolls (narrow windows) or the main area;
  // pressing the current view's button goes back to its top as well.
  const main = useRef<HTMLElement>(null);
  const toTop = () => {
    if (main.current) main.current.scrollTop = 0;
    (document.scrollingElement ?? document.documentElement).scrollTop = 0;
  };
  useLayoutEffect(toTop, [view]);

  const label = kViews.find((v) => v.id === view)?.label ?? '';
  const classes = ['app-shell', `theme-${settings.theme}`, settings.compact ? 'compact-mode' : ''];

  return (
    <div class={classes.filter(Boolean).join(' ')}>
      <aside class="sidebar">
        <div class="sidebar-brand">
          <span class="sidebar-logo" aria-hidden="true">
            ◈
          </span>
          <div>
            <div class="sidebar-title">LumiVane</div>
            <div class="sidebar-subtitle">System utility</div>
          </div>
        </div>
        <nav class="sidebar-nav">
          {kViews.map((v) => (
            <button
              key={v.id}
              type="button"
              class={v.id === view ? 'nav-item active' : 'nav-item'}
              aria-current={v.id === view ? 'page' : undefined}
              onClick={() => (v.id === view ? toTop() : setView(v.id))}
            >
              {v.label}
            </button>
          ))}
        </nav>
        <div class="sidebar-footer">
          <div class="sidebar-footer-label">Status</div>
          <strong class="sidebar-status">{scan.status}</strong>
        </div>
      </aside>
      <main class="app-main" ref={main}>
        <header class="topbar">
          <div>
            <h1 class="topbar-title">{label}</h1>
            <div class="topbar-tagline">Fix what hides in the background</div>
          </div>
          <div class="topbar-chip">
            Last Scan <strong>{scan.lastScan}</strong>
          </div>
        </header>
        {view === 'dashboard' && (
          <Dashboard
            scan={scan}
            advanced={settings.advancedAnalysis}
            onScan={() => void runScan(false)}
            onNavigate={setView}
          />
        )}
        {view === 'performance' && <PerformanceView scan={scan} />}
        {view === 'processes' && (
          <ProcessesView
            state={processes}
            grouped={settings.groupByApp}
            onSort={setSortKey}
            onGroup={(on) => change('groupByApp', on)}
            onRefresh={() => void loadProcesses()}
            onKill={(process) => void killProcess(process, settings.confirmKill)}
            onKillTree={(process) => void killTree(process)}
            onSelect={selectProcess}
            onToggleGroup={toggleGroup}
          />
        )}
        {view === 'startup' && (
          <StartupView state={startup} onRefresh={() => void loadStartup()} onToggle={(i) => void toggleItem(i)} />
        )}
        {view === 'system-mode' && <ModeView state={power} periods={periods} onSet={(m) => void setMode(m)} />}
        {view === 'fix' && (
          <FixCenter
            state={cleanup}
            scan={scan}
            settings={settings}
            onCleanup={(kind) => void runCleanup(kind, settings.cleanupRefresh)}
            onPreview={(kind) => void previewCleanup(kind)}
            onScan={() => void runScan(false)}
            onNavigate={setView}
          />
        )}
        {view === 'settings' && <SettingsView settings={settings} onChange={change} />}
      </main>
      <div class="sr-only" role="status" aria-live="polite" aria-atomic="true">
        {announcement}
      </div>
    </div>
  );
}
