// The details pane of the selected process: where it runs from, with what arguments, as whom, since
// when and under which parent, with Kill and End process tree. Everything the process tells about
// itself is shown as text. A value that could not be read says so; why is in the note above.
import type { ComponentChildren } from 'preact';
import { count, oneDecimal } from '../lib/format';
import type { ProcessDetails, ProcessKind } from '../lib/records';
import { showControls } from '../lib/visible';
import { canEnd, refKey, type DetailsState, type ProcessRef, type TreeOutcome } from '../state/processes';
import { KindBadge } from './process-row';

const kNotAvailable = 'Not available';

const kKindNotes: Partial<Record<ProcessKind, string>> = {
  system_thread: 'A kernel thread: it is part of the system itself, and LumiVane offers no way to end it.',
  lumivane: 'This is LumiVane itself. To end it, close its window.',
  lumivane_helper: "This process belongs to LumiVane's own window: ending it closes the window or leaves it blank.",
};

interface Props {
  selected: ProcessRef;
  details: DetailsState | null;
  outcome: TreeOutcome | null;
  stopping: boolean;
  endingTree: boolean;
  onKill: (target: ProcessRef) => void;
  onKillTree: (target: ProcessRef) => void;
  onClose: () => void;
}

/** An ISO 8601 time as the page's locale writes a date and time; the text as it came if it is not one. */
function startedText(iso: string): string {
  const time = new Date(iso);
  return Number.isNaN(time.getTime()) ? iso : time.toLocaleString();
}

function parentText(d: ProcessDetails): string {
  if (d.parent_pid === null) return kNotAvailable;
  if (d.parent_pid === 0) return 'None';
  return d.parent_name === null ? `PID ${d.parent_pid}` : `${showControls(d.parent_name)} (PID ${d.parent_pid})`;
}

interface FieldProps {
  label: string;
  value?: string | null;
  /** Takes the pane's whole width (a path, the arguments). */
  wide?: boolean;
  children?: ComponentChildren;
}

function Field({ label, value, wide, children }: FieldProps) {
  const shown = children ?? (value === null || value === undefined ? kNotAvailable : showControls(value));
  const missing = children === undefined && (value === null || value === undefined);
  return (
    <>
      <dt>{label}</dt>
      <dd class={[wide ? 'wide' : '', missing ? 'not-available' : ''].filter(Boolean).join(' ') || undefined}>{shown}</dd>
    </>
  );
}

function Fields({ d }: { d: ProcessDetails }) {
  const args = d.command_line;
  return (
    <dl class="details-list">
      <Field label="Path" value={d.path} wide />
      <Field label="Command line" wide>
        {args === null ? (
          <span class="not-available">{kNotAvailable}</span>
        ) : args.length === 0 ? (
          'None'
        ) : (
          <ol class="details-args" aria-label="Arguments">
            {args.map((arg, i) => (
              <li key={i}>
                <code>{showControls(arg)}</code>
              </li>
            ))}
          </ol>
        )}
      </Field>
      <Field label="User" value={d.user} />
      <Field label="Started">
        {d.started_at === null ? (
          <span class="not-available">{kNotAvailable}</span>
        ) : (
          <time dateTime={d.started_at} title={d.started_at}>
            {startedText(d.started_at)}
          </time>
        )}
      </Field>
      <Field label="Parent" value={parentText(d)} />
      <Field label="Threads" value={d.threads === null ? null : String(d.threads)} />
      <Field label="CPU" value={d.cpu === null ? null : `${oneDecimal(d.cpu)}%`} />
      <Field label="Memory" value={`${count(d.memory_mb)} MB`} />
    </dl>
  );
}

function Outcome({ outcome }: { outcome: TreeOutcome }) {
  if ('error' in outcome) return <p class="details-outcome failed">{showControls(outcome.error)}</p>;
  return (
    <div class="details-outcome" role="status">
      <p>
        Ended {outcome.ended} {outcome.ended === 1 ? 'process' : 'processes'}
        {outcome.failed.length > 0 ? `; ${outcome.failed.length} could not be ended:` : ''}
      </p>
      {outcome.failed.length > 0 && (
        <ul class="details-failures">
          {outcome.failed.map((f) => (
            <li key={f.pid}>
              {showControls(f.name)} (PID {f.pid}): {showControls(f.reason)}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function ProcessDetailsPane({ selected, details, outcome, stopping, endingTree, onKill, onKillTree, onClose }: Props) {
  const ready = details?.status === 'ready' ? details.details : null;
  // The pane's own reading where it has one: the list's entry may be older.
  const target: ProcessRef = ready ? { ...selected, name: ready.name, kind: ready.kind } : selected;
  const name = showControls(target.name);
  const note = kKindNotes[target.kind];
  const busy = stopping || endingTree;
  return (
    <section class="process-details" aria-label={`Details of ${name}, PID ${target.pid}`}>
      <div class="details-top">
        <div class="details-heading">
          <div class="eyebrow">Process details</div>
          <h3 class="details-title" title={name}>
            {name}
          </h3>
          <div class="details-pid">
            PID {target.pid} <KindBadge kind={target.kind} />
          </div>
        </div>
        <div class="details-actions">
          {ready && canEnd(target.kind) && (
            <>
              <button type="button" class="danger-btn" disabled={busy} onClick={() => onKill(target)}>
                {stopping ? 'Stopping...' : 'Kill'}
              </button>
              <button type="button" class="danger-btn" disabled={busy} onClick={() => onKillTree(target)}>
                {endingTree ? 'Ending...' : 'End process tree'}
              </button>
            </>
          )}
          <button type="button" class="details-close" aria-label="Close details" onClick={onClose}>
            Close
          </button>
        </div>
      </div>
      {details === null || details.status === 'loading' ? (
        <p class="empty-state">Loading details...</p>
      ) : details.status === 'failed' ? (
        <p class="details-gone">{showControls(details.text)}</p>
      ) : (
        <>
          {note && <p class="details-note">{note}</p>}
          {details.details.restricted && (
            <p class="details-note">Not everything could be read: {showControls(details.details.restricted)}</p>
          )}
          <Fields d={details.details} />
        </>
      )}
      {outcome && outcome.key === refKey(selected) && <Outcome outcome={outcome} />}
    </section>
  );
}
