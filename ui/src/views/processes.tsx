// Running processes, sortable three ways, each with a Kill button.
import { count, oneDecimal } from '../lib/format';
import { sortProcesses, type SortKey } from '../lib/sort';
import type { ProcessState } from '../state/processes';
import { TablePanel } from './table';

const kSorts: ReadonlyArray<{ key: SortKey; label: string }> = [
  { key: 'cpu', label: 'Sort by CPU' },
  { key: 'memory', label: 'Sort by RAM' },
  { key: 'name', label: 'Sort by Name' },
];

interface Props {
  state: ProcessState;
  onSort: (key: SortKey) => void;
  onRefresh: () => void;
  onKill: (pid: number) => void;
}

export function ProcessesView({ state, onSort, onRefresh, onKill }: Props) {
  const { list, loading, sortKey, stoppingPid } = state;
  const message = list.length > 0 ? null : loading ? 'Loading process list...' : 'No processes available';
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
  return (
    <TablePanel
      eyebrow="Live Process Manager"
      title="Running Processes"
      toolbar={toolbar}
      error={state.error}
      columns={['Name', 'PID', 'CPU', 'RAM', 'Action']}
      message={message}
    >
      {sortProcesses(list, sortKey).map((p) => {
        const stopping = stoppingPid === p.pid;
        return (
          <div class="process-row" key={`${p.pid}:${p.name}`} data-pid={p.pid}>
            <span class="process-name" title={p.name}>
              {p.name}
            </span>
            <span class="process-pid" data-label="PID">{p.pid}</span>
            <span class="process-cpu" data-label="CPU">{oneDecimal(p.cpu)}%</span>
            <span class="process-memory" data-label="RAM">{count(p.memory_mb)} MB</span>
            <span>
              <button type="button" class="danger-btn" disabled={stopping} onClick={() => onKill(p.pid)}>
                {stopping ? 'Stopping...' : 'Kill'}
              </button>
            </span>
          </div>
        );
      })}
    </TablePanel>
  );
}
