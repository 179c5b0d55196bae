// The seven views, in sidebar order, with the label used for both the button and the page heading.

export type ViewId = 'dashboard' | 'performance' | 'processes' | 'startup' | 'system-mode' | 'fix' | 'settings';

export const kViews: ReadonlyArray<{ id: ViewId; label: string }> = [
  { id: 'dashboard', label: 'Dashboard' },
  { id: 'performance', label: 'Performance' },
  { id: 'processes', label: 'Processes' },
  { id: 'startup', label: 'Startup Manager' },
  { id: 'system-mode', label: 'Performance Mode' },
  { id: 'fix', label: 'Fix Center' },
  { id: 'settings', label: 'Settings' },
];
