// Running processes: searchable, sortable three ways, optionally grouped by application, each with a
// Kill button and a details pane for the selected one. While the pointer rests on the table its rows
// keep their places, so a reload never moves the row under it; the list takes its sorted order again
// once the pointer leaves. Only the rows in view (and a few around them) are in the page, so a list of
// thousands costs what a screenful does; search and sort still run over every row, and the table tells
// assistive tools how many rows there are and where each one stands. The rows are one tab stop: the
// arrow keys move between them, Enter or Space selects one (or opens a group), Escape closes the pane.
import { useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { filterProcesses } from '../lib/filter';
import { tableRows, type TableRow } from '../lib/groups';
import type { ProcessInfo } from '../lib/records';
import type { SortKey } from '../lib/sort';
import { refKey, type ProcessRef, type ProcessState } from '../state/processes';
import { ProcessDetailsPane } from './process-details';
import { ProcessRow } from './process-row';
import { useRowWindow } from './rows';
import { TablePanel } from './table';

const kSorts: ReadonlyArray<{ key: SortKey; label: string }> = [
  { key: 'cpu', label: 'Sort by CPU' },
  { key: 'memory', label: 'Sort by RAM' },
  { key: 'name', label: 'Sort by Name' },
];

/** Rows a Page Up or Page Down moves. */
const kPageRows = 10;

interface Props {
  state: ProcessState;
  grouped: boolean;
  onSort: (key: SortKey) => void;
  onGroup: (grouped: boolean) => void;
  onRefresh: () => void;
  onKill: (target: ProcessRef) => void;
  onKillTree: (target: ProcessRef) => void;
  onSelect: (target: ProcessRef | null) => void;
  onToggleGroup: (name: string) => void;
}

const refOf = ({ pid, start_time, name, kind }: ProcessInfo): ProcessRef => ({ pid, start_time, name, kind });

export function ProcessesView(props: Props) {
  const { state, grouped, onSort, onGroup, onRefresh, onKill, onSelect, onToggleGroup } = props;
  const { list, loading, sortKey, stoppingPid, selected, expanded } = state;
  const [query, setQuery] = useState('');
  // The row places shown when the pointer came to rest on the table; null while it is elsewhere.
  const [heldOrder, setHeldOrder] = useState<string[] | null>(null);
  // The row the arrow keys move from and Tab reaches, by key.
  const [activeKey, setActiveKey] = useState<string | null>(null);
  const focusWanted = useRef<string | null>(null);
  const shown = useRef<TableRow[]>([]);

  const filtered = useMemo(() => filterProcesses(list, query), [list, query]);
  const rows = useMemo(
    () => tableRows(filtered, { grouped, sortKey, expanded, held: heldOrder }),
    [filtered, grouped, sortKey, expanded, heldOrder],
  );
  shown.current = rows;
  const win = useRowWindow(rows.length);
  // A new search starts at the top of its matches.
  useLayoutEffect(() => {
    if (win.bodyRef.current) win.bodyRef.current.scrollTop = 0;
  }, [query]);

  const selectedKey = selected ? refKey(selected) : null;
  const drawn = rows.slice(win.start, win.end);
  const tabbableKey = drawn.some((r) => r.key === activeKey) ? activeKey : (drawn[0]?.key ?? null);

  const drawnRow = (key: string) => {
    const drawnRows = win.bodyRef.current?.querySelectorAll<HTMLElement>('[role="row"][data-key]') ?? [];
    return [...drawnRows].find((r) => r.dataset.key === key);
  };
  // A row asked to take focus outside the window drawn takes it once the window has moved to it.
  useLayoutEffect(() => {
    const key = focusWanted.current;
    if (key === null) return;
    const row = drawnRow(key);
    if (row) {
      focusWanted.current = null;
      row.focus();
    }
  });

  // A pane that opens shows itself with the list above it: its row stays in the (now shorter) list's
  // view, and the page scrolls so that head row, list and pane stand together, when they did not.
  useLayoutEffect(() => {
    const body = win.bodyRef.current;
    if (!selectedKey || !body) return;
    const index = rows.findIndex((r) => r.type === 'process' && refKey(r.process) === selectedKey);
    if (index >= 0) win.scrollToIndex(index);
    const split = body.closest<HTMLElement>('.process-split');
    const pane = split?.querySelector<HTMLElement>('.process-details');
    if (!split || !pane) return;
    const below = pane.getBoundingClientRect().bottom > window.innerHeight;
    const above = split.getBoundingClientRect().top < 0;
    if (below || above) split.scrollIntoView?.({ block: 'start' });
    // Again once the details arrive and the pane has its full height.
  }, [selectedKey, state.details?.status]);

  const focusRow = (index: number) => {
    const row = rows[Math.max(0, Math.min(rows.length - 1, index))];
    if (!row) return;
    setActiveKey(row.key);
    win.scrollToIndex(rows.indexOf(row));
    const drawnNow = drawnRow(row.key);
    if (drawnNow) drawnNow.focus();
    else focusWanted.current = row.key;
  };

  const activate = (row: TableRow) => {
    setActiveKey(row.key);
    if (row.type === 'group') onToggleGroup(row.group.name);
    else onSelect(refOf(row.process));
  };

  const closePane = () => {
    if (!selected) return;
    onSelect(null);
    // Back to the row the pane belonged to, when the list still shows it.
    const index = rows.findIndex((r) => r.type === 'process' && refKey(r.process) === refKey(selected));
    if (index >= 0) focusRow(index);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    const rowElement = (event.target as HTMLElement).closest<HTMLElement>('[role="row"][data-key]');
    if (!rowElement) return;
    const index = rows.findIndex((r) => r.key === rowElement.dataset.key);
    const row = rows[index];
    if (!row) return;
    const onRow = event.target === rowElement;
    let handled = true;
    switch (event.key) {
      case 'ArrowDown':
        focusRow(index + 1);
        break;
      case 'ArrowUp':
        focusRow(index - 1);
        break;
      case 'Home':
        focusRow(0);
        break;
      case 'End':
        focusRow(rows.length - 1);
        break;
      case 'PageDown':
        focusRow(index + kPageRows);
        break;
      case 'PageUp':
        focusRow(index - kPageRows);
        break;
      case 'ArrowRight':
        if (row.type === 'group' && !row.expanded) onToggleGroup(row.group.name);
        else if (row.type === 'group') focusRow(index + 1);
        else handled = false;
        break;
      case 'ArrowLeft':
        if (row.type === 'group' && row.expanded) onToggleGroup(row.group.name);
        else if (row.type === 'process' && row.level === 2) {
          // To the group the process belongs to.
          let up = index;
          while (up > 0 && rows[up].type !== 'group') up--;
          focusRow(up);
        } else handled = false;
        break;
      case 'Enter':
      case ' ':
        if (onRow) activate(row);
        else handled = false;
        break;
      default:
        handled = false;
    }
    if (handled) event.preventDefault();
  };

  const onViewKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'Escape' || !selected) return;
    const target = event.target as HTMLElement;
    // In the search box Escape clears the search, as it does everywhere.
    if (target.closest('.process-search')) return;
    event.preventDefault();
    closePane();
  };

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
      <button
        type="button"
        class={grouped ? 'sort-chip group-chip active' : 'sort-chip group-chip'}
        aria-pressed={grouped}
        onClick={() => onGroup(!grouped)}
      >
        Group by app
      </button>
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
  const details = selected ? (
    <ProcessDetailsPane
      selected={selected}
      details={state.details}
      outcome={state.treeOutcome}
      stopping={stoppingPid === selected.pid}
      endingTree={state.endingTreePid === selected.pid}
      onKill={onKill}
      onKillTree={props.onKillTree}
      onClose={closePane}
    />
  ) : null;
  return (
    <TablePanel
      eyebrow="Live Process Manager"
      title="Running Processes"
      toolbar={toolbar}
      error={state.error}
      columns={['Name', 'PID', 'CPU', 'RAM', 'Action']}
      message={message}
      above={search}
      role={grouped ? 'treegrid' : 'grid'}
      rowCount={rows.length + 1}
      aside={details}
      onKeyDown={onViewKeyDown}
      bodyProps={{
        ref: win.bodyRef,
        onScroll: win.onScroll,
        onKeyDown,
        onPointerEnter: () => setHeldOrder(shown.current.map((r) => r.place)),
        onPointerLeave: () => setHeldOrder(null),
      }}
    >
      {/* The space of the rows above and below the window; not rows themselves, so hidden. */}
      <div class="row-spacer" aria-hidden="true" style={{ height: `${win.padTop}px` }} />
      {drawn.map((row, i) => (
        <ProcessRow
          key={row.key}
          row={row}
          index={win.start + i}
          grouped={grouped}
          selected={row.type === 'process' && refKey(row.process) === selectedKey}
          tabbable={row.key === tabbableKey}
          stopping={row.type === 'process' && stoppingPid === row.process.pid}
          onKill={(p) => onKill(refOf(p))}
          onClick={activate}
        />
      ))}
      <div class="row-spacer" aria-hidden="true" style={{ height: `${win.padBottom}px` }} />
    </TablePanel>
  );
}
