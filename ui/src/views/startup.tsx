// Programs that start with Windows, each switched off or on with one button. A row keeps to a few
// lines however long its name or command; the whole text is in the tooltip.
import type { StartupItem } from '../lib/records';
import { showControls } from '../lib/visible';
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
        const name = showControls(item.name);
        const command = showControls(item.command);
        return (
          <div class="process-row startup-row" role="row" key={key} data-key={key}>
            <div class="startup-name" role="cell">
              <strong class="startup-title" title={name}>
                {name}
              </strong>
              <div class="startup-command" title={command}>
                {command}
              </div>
            </div>
            <span role="cell" data-label="Source">
              {showControls(item.source)}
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
