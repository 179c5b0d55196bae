// One row of the process table: a process, or an application group with its summed readings. Rows
// are focusable one at a time (the table moves focus between them with the arrow keys); a process row
// can be selected, which opens its details, and a group row opens and closes.
import { Component } from 'preact';
import { count, oneDecimal } from '../lib/format';
import type { TableRow } from '../lib/groups';
import type { ProcessInfo, ProcessKind } from '../lib/records';
import { showControls } from '../lib/visible';
import { canEnd } from '../state/processes';

const kBadges: Partial<Record<ProcessKind, { text: string; title: string }>> = {
  system_thread: { text: 'System thread', title: 'A kernel thread: part of the system itself' },
  lumivane: { text: 'LumiVane', title: 'LumiVane itself' },
  lumivane_helper: { text: 'LumiVane window', title: "Part of LumiVane's own window" },
};

export function KindBadge({ kind }: { kind: ProcessKind }) {
  const badge = kBadges[kind];
  return badge ? (
    <span class={`status-badge kind-badge kind-${kind}`} title={badge.title}>
      {badge.text}
    </span>
  ) : null;
}

export interface RowProps {
  row: TableRow;
  /** Position among all rows of the table, from 0. */
  index: number;
  /** The table is grouped: rows carry their level. */
  grouped: boolean;
  selected: boolean;
  /** The one row Tab reaches; the others are reached with the arrow keys. */
  tabbable: boolean;
  stopping: boolean;
  onKill: (process: ProcessInfo) => void;
  onClick: (row: TableRow) => void;
}

function sameRow(a: TableRow, b: TableRow): boolean {
  if (a.type === 'group' && b.type === 'group') {
    return (
      a.group.name === b.group.name &&
      a.expanded === b.expanded &&
      a.group.members.length === b.group.members.length &&
      a.group.cpu === b.group.cpu &&
      a.group.memory_mb === b.group.memory_mb
    );
  }
  if (a.type === 'process' && b.type === 'process') {
    const p = a.process;
    const q = b.process;
    return (
      a.level === b.level &&
      p.pid === q.pid &&
      p.name === q.name &&
      p.cpu === q.cpu &&
      p.memory_mb === q.memory_mb &&
      p.kind === q.kind
    );
  }
  return false;
}

// A row is drawn again only when what it shows changed: a reload hands over new records for every
// process, most of them equal to what is already drawn.
export class ProcessRow extends Component<RowProps> {
  shouldComponentUpdate(next: RowProps) {
    const a = this.props;
    return (
      a.index !== next.index ||
      a.grouped !== next.grouped ||
      a.selected !== next.selected ||
      a.tabbable !== next.tabbable ||
      a.stopping !== next.stopping ||
      !sameRow(a.row, next.row)
    );
  }

  // A click on a row selects it (or opens its group); a click on its button is the button's alone.
  private onClick = (event: MouseEvent) => {
    if ((event.target as HTMLElement).closest('button')) return;
    this.props.onClick(this.props.row);
  };

  render({ row, index, grouped, selected, tabbable, stopping }: RowProps) {
    // The head row is row 1.
    const common = {
      role: 'row' as const,
      'aria-rowindex': index + 2,
      tabIndex: tabbable ? 0 : -1,
      'data-key': row.key,
      onClick: this.onClick,
    };
    if (row.type === 'group') {
      const { group, expanded } = row;
      const name = showControls(group.name);
      return (
        <div {...common} class="process-row group-row" aria-level={1} aria-expanded={expanded} data-group={group.name}>
          <span class="process-name-cell" role="gridcell">
            <span class="group-toggle" aria-hidden="true">
              {expanded ? '▾' : '▸'}
            </span>
            <span class="process-name" title={name}>
              {name}
            </span>
            <span class="group-count"> ({group.members.length})</span>
          </span>
          <span class="process-pid" role="gridcell" />
          <span class="process-cpu" role="gridcell" data-label="CPU">
            {oneDecimal(group.cpu)}%
          </span>
          <span class="process-memory" role="gridcell" data-label="RAM">
            {count(group.memory_mb)} MB
          </span>
          <span role="gridcell" />
        </div>
      );
    }
    const p = row.process;
    const name = showControls(p.name);
    return (
      <div
        {...common}
        class={['process-row', row.level === 2 ? 'member-row' : '', selected ? 'selected' : ''].filter(Boolean).join(' ')}
        aria-level={grouped ? row.level : undefined}
        aria-selected={selected}
        data-pid={p.pid}
      >
        <span class="process-name-cell" role="gridcell">
          <span class="process-name" title={name}>
            {name}
          </span>
          <KindBadge kind={p.kind} />
        </span>
        <span class="process-pid" role="gridcell" data-label="PID">
          {p.pid}
        </span>
        <span class="process-cpu" role="gridcell" data-label="CPU">
          {oneDecimal(p.cpu)}%
        </span>
        <span class="process-memory" role="gridcell" data-label="RAM">
          {count(p.memory_mb)} MB
        </span>
        <span role="gridcell">
          {canEnd(p.kind) && (
            <button
              type="button"
              class="danger-btn"
              disabled={stopping}
              tabIndex={tabbable ? 0 : -1}
              aria-label={`Kill ${name}, PID ${p.pid}`}
              // The latest props: a row skipped by shouldComponentUpdate still holds them.
              onClick={() => {
                const latest = this.props.row;
                if (latest.type === 'process') this.props.onKill(latest.process);
              }}
            >
              {stopping ? 'Stopping...' : 'Kill'}
            </button>
          )}
        </span>
      </div>
    );
  }
}
