// The window of a long table that is worth putting in the page: the rows in view and a few on either
// side. Rows are taken to be as tall as the rows last drawn, which holds for the one-line rows of the
// wide layout; in the narrow layout rows differ a little and only the scroll bar's size is approximate.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';

/** Rows drawn beyond each edge of the view, so a short scroll or a Tab never meets an empty gap. */
const kOverscan = 8;
/** Before anything is measured (and where nothing can be, as in a page without layout). */
const kGuessPitch = 48;
const kGuessView = 600;

export interface RowWindow {
  /** First row drawn, always even so that striping by position stays with the row. */
  start: number;
  /** One past the last row drawn. */
  end: number;
  /** Space standing in for the rows above and below the window, in pixels. */
  padTop: number;
  padBottom: number;
  /** The scrolling body: give it to the element that holds the rows. */
  bodyRef: { current: HTMLDivElement | null };
  onScroll: () => void;
  /** Scrolls the body just enough to show the row at `index`, and draws the window around it. */
  scrollToIndex: (index: number) => void;
}

export function useRowWindow(total: number): RowWindow {
  const bodyRef = useRef<HTMLDivElement | null>(null);
  const pitch = useRef(kGuessPitch);
  // Only the first row drawn changes what is drawn; the scroll position itself is read when needed.
  const [view, setView] = useState({ top: 0, height: kGuessView });

  const measure = () => {
    const body = bodyRef.current;
    if (!body) return;
    const row = body.querySelector<HTMLElement>('[role="row"][aria-rowindex]');
    if (row && row.offsetHeight > 0) pitch.current = row.offsetHeight;
    const height = body.clientHeight > 0 ? body.clientHeight : kGuessView;
    const top = body.scrollTop;
    setView((v) => {
      const first = (t: number) => Math.floor(t / pitch.current);
      return first(v.top) === first(top) && v.height === height ? v : { top, height };
    });
  };

  useLayoutEffect(() => {
    measure();
    const body = bodyRef.current;
    if (!body || typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(measure);
    observer.observe(body);
    return () => observer.disconnect();
  }, []);

  const scrollToIndex = (index: number) => {
    const body = bodyRef.current;
    if (!body) return;
    const top = index * pitch.current;
    const bottom = top + pitch.current;
    if (top < body.scrollTop) body.scrollTop = top;
    else if (body.clientHeight > 0 && bottom > body.scrollTop + body.clientHeight) body.scrollTop = bottom - body.clientHeight;
    measure();
  };

  const first = Math.floor(view.top / pitch.current);
  const count = Math.ceil(view.height / pitch.current) + 1;
  let start = Math.max(0, first - kOverscan);
  start -= start % 2;
  const end = Math.min(total, first + count + kOverscan);
  const from = Math.min(start, Math.max(0, end - 1) - (Math.max(0, end - 1) % 2));
  return {
    start: from,
    end,
    padTop: from * pitch.current,
    padBottom: Math.max(0, total - end) * pitch.current,
    bodyRef,
    onScroll: measure,
    scrollToIndex,
  };
}
