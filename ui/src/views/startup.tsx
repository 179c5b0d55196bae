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
        return (
          <div class="process-row startup-row" key={key} data-key={key}>
            <div class="startup-name">
              <strong>{item.name}</strong>
              <div class="startup-command">{item.command}</div>
            </div>
            <span data-label="Source">{item.source}</span>
            <span data-label="Scope">{item.scope}</span>
            <span class="startup-status" data-label="Status">{item.enabled ? 'Enabled' : 'Disabled'}</span>
            <span>
              <button type="button" disabled={working} onClick={() => onToggle(item)}>
                {working ? 'Working...' : item.enabled ? 'Disable' : 'Enable'}
              </button>
            </span>
          </div>
        );
      })}
    </TablePanel>
  );
}
