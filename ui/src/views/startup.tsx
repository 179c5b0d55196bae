// Programs that start with Windows, each switched off or on with one button.
import type { StartupItem } from '../lib/records';
import { itemKey, type StartupState } from '../state/startup';
import { TablePanel } from './table';

interface Props {
  state: StartupState;
  onRefresh: () => void;
  onToggle: (item: StartupItem) => void;
}

export function StartupView({ state, onRefresh, onToggle }: Props) {
  const { items, loading, switchingKey } = state;
  const message = items.length > 0 ? null : loading ? 'Loading startup items...' : 'No startup items found';
  return (
    <TablePanel
      eyebrow="Windows Startup Control"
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
        return (
          <div class="process-row startup-row" role="row" key={key} data-key={key}>
            <div class="startup-name" role="cell">
              <strong>{item.name}</strong>
              <div class="startup-command">{item.command}</div>
            </div>
            <span role="cell" data-label="Source">
              {item.source}
            </span>
            <span role="cell" data-label="Scope">
              {item.scope}
            </span>
            <span role="cell" data-label="Status">
              <span class={item.enabled ? 'startup-status status-badge enabled' : 'startup-status status-badge disabled'}>
                {item.enabled ? 'Enabled' : 'Disabled'}
              </span>
            </span>
            <span role="cell">
              <button
                type="button"
                disabled={working}
                aria-label={`${action} ${item.name}`}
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
