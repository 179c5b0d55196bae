// Programs that start with the system, each switched off or on with one button. On Windows they are
// Run-key entries and Startup-folder files; on a Linux desktop, autostart entries. A row keeps to a
// few lines however long its name or command; the whole text is in the tooltip.
import type { StartupItem, StartupItemState } from '../lib/records';
import { showControls } from '../lib/visible';
import { itemKey, type StartupState } from '../state/startup';
import { TablePanel } from './table';

interface Props {
  state: StartupState;
  onRefresh: () => void;
  onToggle: (item: StartupItem) => void;
}

const stateLabels: Record<StartupItemState, string> = {
  enabled: 'Enabled',
  disabled: 'Disabled',
  off_in_windows: 'Off in Windows settings',
  inactive: 'Not started here',
  unreadable: 'Unreadable',
  malformed: 'Malformed',
};

/**
 * The status text: from `state` where the backend sent one it names, else from `enabled`. An item that
 * Windows' own setting keeps off says so even when an older backend sent no such state.
 */
function statusOf(item: StartupItem): { label: string; tone: string } {
  if (item.enabled && item.off_in_windows) return { label: stateLabels.off_in_windows, tone: 'inactive off-in-windows' };
  const label = stateLabels[item.state] as string | undefined;
  if (label === undefined || item.state === 'enabled' || item.state === 'disabled') {
    return item.enabled ? { label: 'Enabled', tone: 'enabled' } : { label: 'Disabled', tone: 'disabled' };
  }
  if (item.state === 'off_in_windows') return { label, tone: 'inactive off-in-windows' };
  return { label, tone: item.state === 'inactive' ? 'inactive' : 'problem' };
}

/** An entry that cannot be read is listed, but the backend never changes it. */
const unchangeable = (item: StartupItem) => item.state === 'unreadable' || item.state === 'malformed';

export function StartupView({ state, onRefresh, onToggle }: Props) {
  const { items, loading, switchingKey } = state;
  const message = items.length > 0 ? null : loading ? 'Loading startup items...' : 'No startup items found';
  const desktop = items.some((item) => item.origin === 'autostart');
  return (
    <TablePanel
      eyebrow={desktop ? 'Desktop Startup Control' : 'Windows Startup Control'}
      title="Startup Manager"
      toolbar={
        <button type="button" onClick={onRefresh}>
          Refresh
        </button>
      }
      error={state.error}
      columns={['Name', 'Source', 'Scope', 'Status', 'Action']}
      message={message}
    >
      {items.map((item) => {
        const key = itemKey(item);
        const working = switchingKey === key;
        const action = working ? 'Working...' : item.enabled ? 'Disable' : 'Enable';
        const status = statusOf(item);
        const name = showControls(item.name);
        const command = showControls(item.command);
        return (
          <div class="process-row startup-row" role="row" key={key} data-key={key}>
            <div class="startup-name" role="cell">
              <div class="startup-heading">
                <strong class="startup-title" title={name}>
                  {name}
                </strong>
                {item.program_missing && <span class="status-badge missing startup-missing">Program missing</span>}
              </div>
              <div class="startup-command" title={command}>
                {command}
              </div>
              {item.note && <div class="startup-note">{showControls(item.note)}</div>}
            </div>
            <span
              role="cell"
              data-label="Source"
              title={item.origin === 'registry' ? undefined : showControls(item.location)}
            >
              {showControls(item.source)}
            </span>
            <span role="cell" data-label="Scope">
              {item.scope}
            </span>
            <span role="cell" data-label="Status">
              <span class={`startup-status status-badge ${status.tone}`}>{status.label}</span>
            </span>
            <span role="cell">
              <button
                type="button"
                disabled={working || unchangeable(item)}
                aria-label={`${action} ${name}`}
                onClick={() => onToggle(item)}
              >
                {action}
              </button>
            </span>
          </div>
        );
      })}
    </TablePanel>
  );
}
