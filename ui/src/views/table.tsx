// The frame the two table views share: heading and toolbar, error line, head row and scrolling body.
import type { ComponentChildren } from 'preact';
import { ErrorLine } from './parts';

interface Props {
  eyebrow: string;
  title: string;
  toolbar: ComponentChildren;
  error: string;
  columns: readonly string[];
  /** Shown in place of the rows when set. */
  message: string | null;
  children: ComponentChildren;
}

export function TablePanel({ eyebrow, title, toolbar, error, columns, message, children }: Props) {
  return (
    <div class="processes-view">
      <section class="panel process-panel">
        <div class="process-panel-top">
          <div>
            <div class="eyebrow">{eyebrow}</div>
            <h2 class="process-panel-title">{title}</h2>
          </div>
          <div class="process-toolbar">{toolbar}</div>
        </div>
        <ErrorLine text={error} />
        <div class="process-table">
          <div class="process-table-head">
            {columns.map((c) => (
              <span key={c}>{c}</span>
            ))}
          </div>
          <div class="process-table-body">{message === null ? children : <div class="process-empty">{message}</div>}</div>
        </div>
      </section>
    </div>
  );
}
