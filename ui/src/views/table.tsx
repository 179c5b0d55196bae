// The frame the two table views share: heading and toolbar, error line, head row and scrolling body.
// The grid of divs carries table roles, so assistive tools read it as the table it looks like. A table
// that puts only some of its rows in the page gives its full row count, and each row its position.
import type { ComponentChildren, JSX } from 'preact';
import { ErrorLine } from './parts';

interface Props {
  eyebrow: string;
  title: string;
  toolbar: ComponentChildren;
  error: string;
  columns: readonly string[];
  /** Shown in place of the rows when set. */
  message: string | null;
  /** Between the error line and the table (the process search). */
  above?: ComponentChildren;
  bodyProps?: JSX.HTMLAttributes<HTMLDivElement>;
  /** Rows in the whole table, head row included, when only some of them are in the page. */
  rowCount?: number;
  /** "grid" or "treegrid" for a table whose rows are selected and moved between; "table" otherwise. */
  role?: 'table' | 'grid' | 'treegrid';
  /** Beside or under the table (the process details); given, even as null, it keeps its place. */
  aside?: ComponentChildren;
  onKeyDown?: (event: KeyboardEvent) => void;
  children: ComponentChildren;
}

export function TablePanel(props: Props) {
  const { eyebrow, title, toolbar, error, columns, message, above, bodyProps, rowCount, children } = props;
  const table = (
    <div class="process-table" role={props.role ?? 'table'} aria-label={title} aria-rowcount={rowCount}>
      <div role="rowgroup">
        <div class="process-table-head" role="row" aria-rowindex={rowCount === undefined ? undefined : 1}>
          {columns.map((c) => (
            <span key={c} role="columnheader">
              {c}
            </span>
          ))}
        </div>
      </div>
      <div class="process-table-body" role="rowgroup" {...bodyProps}>
        {message === null ? (
          children
        ) : (
          <div class="process-empty" role="row">
            <span role={props.role === undefined || props.role === 'table' ? 'cell' : 'gridcell'}>{message}</span>
          </div>
        )}
      </div>
    </div>
  );
  return (
    <div class="processes-view" onKeyDown={props.onKeyDown}>
      <section class="panel process-panel">
        <div class="process-panel-top">
          <div>
            <div class="eyebrow">{eyebrow}</div>
            <h2 class="process-panel-title">{title}</h2>
          </div>
          <div class="process-toolbar">{toolbar}</div>
        </div>
        <ErrorLine text={error} />
        {above}
        {props.aside === undefined ? (
          table
        ) : (
          <div class={props.aside ? 'process-split has-aside' : 'process-split'}>
            {table}
            {props.aside}
          </div>
        )}
      </section>
    </div>
  );
}
