// Small pieces the views share. Every text passed in is rendered as text, never as markup.
import type { ComponentChildren } from 'preact';
import { showControls } from '../lib/visible';

/** A label and its value; `labelId` lets a control in the value name itself after the label. */
export function StatRow({ label, labelId, children }: { label: string; labelId?: string; children: ComponentChildren }) {
  return (
    <div class="stat-row">
      <span class="stat-label" id={labelId}>
        {label}
      </span>
      <strong class="stat-value">{children}</strong>
    </div>
  );
}

export function ErrorLine({ text }: { text: string }) {
  return text ? (
    <div class="process-error" role="alert">
      {showControls(text)}
    </div>
  ) : null;
}

/** A list of texts (bidirectional controls shown visibly), or one muted line when there are none. */
export function TextList({ items, empty }: { items: readonly string[]; empty: string }) {
  if (items.length === 0) return <div class="empty-state">{empty}</div>;
  return (
    <ul class="data-list">
      {items.map((text, i) => (
        <li key={i}>{showControls(text)}</li>
      ))}
    </ul>
  );
}

interface TwoPanelProps {
  eyebrow: string;
  title: string;
  sideEyebrow: string;
  side: ComponentChildren;
  children: ComponentChildren;
}

/** The frame of the performance, mode and fix views: a wider main panel beside a narrower one. */
export function TwoPanelView({ eyebrow, title, sideEyebrow, side, children }: TwoPanelProps) {
  return (
    <div class="performance-view">
      <div class="performance-grid">
        <section class="panel performance-main">
          <div class="eyebrow">{eyebrow}</div>
          <h2 class="performance-title">{title}</h2>
          {children}
        </section>
        <section class="panel performance-side">
          <h2 class="eyebrow">{sideEyebrow}</h2>
          {side}
        </section>
      </div>
    </div>
  );
}
