// Running processes: searchable, sortable three ways, each with a Kill button. While the pointer
// rests on the table its rows keep their places, so a reload never moves the row under it; the list
// takes its sorted order again once the pointer leaves.
import { useRef, useState } from 'preact/hooks';
import { keepOrder, filterProcesses } from '../lib/filter';
import { count, oneDecimal } from '../lib/format';
import type { ProcessInfo } from '../lib/records';
import { sortProcesses, type SortKey } from '../lib/sort';
import { showControls } from '../lib/visible';
import type { ProcessState } from '../state/processes';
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
  const shown = useRef<string[]>([]);

  const filtered = filterProcesses(list, query);
  const sorted = sortProcesses(filtered, sortKey);
  const rows = heldOrder ? keepOrder(sorted, heldOrder, placeKey) : sorted;
  shown.current = rows.map(placeKey);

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
      bodyProps={{
        onPointerEnter: () => setHeldOrder(shown.current),
        onPointerLeave: () => setHeldOrder(null),
      }}
    >
      {rows.map((p) => {
        const stopping = stoppingPid === p.pid;
        const name = showControls(p.name);
        return (
          <div class="process-row" role="row" key={rowKey(p)} data-pid={p.pid}>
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
                onClick={() => onKill(p)}
              >
                {stopping ? 'Stopping...' : 'Kill'}
              </button>
            </span>
          </div>
        );
      })}
    </TablePanel>
  );
}
