// Small DOM helpers for component tests of the whole page.
import { act, fireEvent } from '@testing-library/preact';

// Kept from before any test fakes the timers: a real macrotask lets every queued microtask run.
const realSetTimeout = globalThis.setTimeout;

/** Lets every pending promise chain (fake backend, routine, state update) run to its end. */
export const flush = () =>
  act(async () => {
    for (let i = 0; i < 3; ++i) await new Promise<void>((resolve) => realSetTimeout(resolve, 0));
  });

/** Presses a sidebar button. */
export const nav = (label: string) =>
  fireEvent.click([...document.querySelectorAll('.nav-item')].find((b) => b.textContent === label)!);

/** The value of the label-and-value row with this label. */
export const row = (label: string) =>
  [...document.querySelectorAll('.stat-row')]
    .find((r) => r.querySelector('.stat-label')?.textContent === label)
    ?.querySelector('.stat-value')?.textContent;

export const statusText = () => document.querySelector('.sidebar-status')?.textContent;
export const errorLine = () => document.querySelector('.process-error')?.textContent ?? null;
export const texts = (selector: string) => [...document.querySelectorAll(selector)].map((e) => e.textContent);
