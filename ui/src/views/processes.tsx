// Running processes: searchable, sortable three ways, each with a Kill button. While the pointer
// rests on the table its rows keep their places, so a reload never moves the row under it; the list
// takes its sorted order again once the pointer leaves. Only the rows in view (and a few around them)
// are in the page, so a list of thousands costs what a screenful does; search and sort still run over
// every row, and the table tells assistive tools how many rows there are and where each one stands.
import { Component } from 'preact';
import { useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { keepOrder, filterProcesses } from '../lib/filter';
import { count, oneDecimal } from '../lib/format';
import type { ProcessInfo } from '../lib/records';
import { sortProcesses, type SortKey } from '../lib/sort';
import { showControls } from '../lib/visible';
import type { ProcessState } from '../state/processes';
import { useRowWindow } from './rows';
import { TablePanel } from './table';

const kSorts: ReadonlyArray<{ key: SortKey; label: string }> = [
  { key: 'cpu', label: 'Sort by CPU' },
  { key: 'memory', label: 'Sort by RAM' },
  { key: 'name', label: 'Sort by Name' },
];

const rowKey = (p: ProcessInfo) => `${p.pid}:${p.start_time}:${p.name}`;
// A held row keeps its place by pid alone, even when its process takes a new name (exec).
const placeKey = (p: ProcessInfo) => String(p.pid);

interface Props {
  state: ProcessState;
  onSort: (key: SortKey) => void;
  onRefresh: () => void;
  onKill: (process: ProcessInfo) => void;
}

export function ProcessesView({ state, onSort, onRefresh, onKill }: Props) {
  const { list, loading, sortKey, stoppingPid } = state;
  const [query, setQuery] = useState('');
  // The order shown when the pointer came to rest on the table; null while it is elsewhere.
  const [heldOrder, setHeldOrder] = useState<string[] | null>(null);
  const shown = useRef<ProcessInfo[]>([]);

  const filtered = useMemo(() => filterProcesses(list, query), [list, query]);
  const sorted = useMemo(() => sortProcesses(filtered, sortKey), [filtered, sortKey]);
  const rows = useMemo(() => (heldOrder ? keepOrder(sorted, heldOrder, placeKey) : sorted), [sorted, heldOrder]);
  shown.current = rows;
  const win = useRowWindow(rows.length);
  // A new search starts at the top of its matches.
  useLayoutEffect(() => {
    if (win.bodyRef.current) win.bodyRef.current.scrollTop = 0;
  }, [query]);

  const message =
    list.length === 0
      ? loading
        ? 'Loading process list...'
        : 'No processes available'
      : rows.length === 0
        ? 'No process matches the search'
        : null;
  const toolbar = (
    <>
      {kSorts.map(({ key, label }) => (
        <button
          key={key}
          type="button"
          class={key === sortKey ? 'sort-chip active' : 'sort-chip'}
          aria-pressed={key === sortKey}
          onClick={() => onSort(key)}
        >
          {label}
        </button>
      ))}
      <button type="button" onClick={onRefresh}>
        Refresh
      </button>
    </>
  );
  const search = (
    <div class="process-search">
      <input
        type="search"
        class="process-search-input"
        placeholder="Search by name or PID"
        aria-label="Search processes by name or PID"
        value={query}
        onInput={(e) => setQuery(e.currentTarget.value)}
      />
      <span class="process-count" aria-live="polite">
        {filtered.length} of {list.length} processes
      </span>
    </div>
  );
  return (
    <TablePanel
      eyebrow="Live Process Manager"
      title="Running Processes"
      toolbar={toolbar}
      error={state.error}
      columns={['Name', 'PID', 'CPU', 'RAM', 'Action']}
      message={message}
      above={search}
      rowCount={rows.length + 1}
      bodyProps={{
        ref: win.bodyRef,
        onScroll: win.onScroll,
        onPointerEnter: () => setHeldOrder(shown.current.map(placeKey)),
        onPointerLeave: () => setHeldOrder(null),
      }}
    >
      {/* The space of the rows above and below the window; not rows themselves, so hidden. */}
      <div class="row-spacer" aria-hidden="true" style={{ height: `${win.padTop}px` }} />
      {rows.slice(win.start, win.end).map((p, i) => (
        <ProcessRow key={rowKey(p)} process={p} index={win.start + i} stopping={stoppingPid === p.pid} onKill={onKill} />
      ))}
      <div class="row-spacer" aria-hidden="true" style={{ height: `${win.padBottom}px` }} />
    </TablePanel>
  );
}

interface RowProps {
  process: ProcessInfo;
  /** Position among all rows of the table, from 0. */
  index: number;
  stopping: boolean;
  onKill: (process: ProcessInfo) => void;
}

// A row is drawn again only when what it shows changed: a reload hands over new records for every
// process, most of them equal to what is already drawn.
class ProcessRow extends Component<RowProps> {
  shouldComponentUpdate(next: RowProps) {
    const a = this.props.process;
    const b = next.process;
    return (
      this.props.index !== next.index ||
      this.props.stopping !== next.stopping ||
      a.pid !== b.pid ||
      a.name !== b.name ||
      a.cpu !== b.cpu ||
      a.memory_mb !== b.memory_mb
    );
  }

  render({ process: p, index, stopping }: RowProps) {
    const name = showControls(p.name);
    // The head row is row 1.
    return (
      <div class="process-row" role="row" aria-rowindex={index + 2} data-pid={p.pid}>
        <span class="process-name" role="cell" title={name}>
          {name}
        </span>
        <span class="process-pid" role="cell" data-label="PID">
          {p.pid}
        </span>
        <span class="process-cpu" role="cell" data-label="CPU">
          {oneDecimal(p.cpu)}%
        </span>
        <span class="process-memory" role="cell" data-label="RAM">
          {count(p.memory_mb)} MB
        </span>
        <span role="cell">
          <button
            type="button"
            class="danger-btn"
            disabled={stopping}
            aria-label={`Kill ${name}, PID ${p.pid}`}
            // The latest props: a row skipped by shouldComponentUpdate still holds them.
            onClick={() => this.props.onKill(this.props.process)}
          >
            {stopping ? 'Stopping...' : 'Kill'}
          </button>
        </span>
      </div>
    );
  }
}
