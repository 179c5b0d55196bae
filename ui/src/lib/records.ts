// The values the backend hands back, by their JSON member names. Every member may in principle be
// missing or null (a NaN reading arrives as null), so readers go through the helpers in format.ts.

export interface ProcessInfo {
  pid: number;
  name: string;
  cpu: number | null;
  memory_mb: number | null;
}

export interface StatusReport {
  backend_msg: string;
  cpu: number | null;
  ram_used: number | null;
  ram_total: number | null;
  ram_percent: number | null;
  score: number;
  top_processes: string[];
  analysis: string[];
}

export interface StartupItem {
  id: string;
  name: string;
  command: string;
  source: string;
  enabled: boolean;
  scope: string;
}

export interface StartupToggleRequest {
  id: string;
  enabled: boolean;
}

export interface StartupToggleResult {
  success: boolean;
  message: string;
}

export interface PerformanceModeInfo {
  mode: string;
  raw_scheme: string;
}

export interface CleanupTargetResult {
  label: string;
  path: string;
  deleted_files: number;
  deleted_dirs: number;
  skipped_entries: number;
  freed_bytes: number;
}

export interface CleanupResult {
  success: boolean;
  summary: string;
  deleted_files: number;
  deleted_dirs: number;
  skipped_entries: number;
  freed_bytes: number;
  freed_mb: number;
  targets: CleanupTargetResult[];
  warnings: string[];
}

export interface SkipReasons {
  too_recent: number;
  in_use: number;
  link: number;
  other: number;
}

export interface CleanupTargetPreview {
  label: string;
  path: string;
  files: number;
  dirs: number;
  bytes: number;
  skipped_entries: number;
  skipped_because: SkipReasons;
}

export interface CleanupPreview {
  success: boolean;
  summary: string;
  files: number;
  dirs: number;
  bytes: number;
  skipped_entries: number;
  skipped_because: SkipReasons;
  targets: CleanupTargetPreview[];
  warnings: string[];
}

/** Each command's argument object and success value. */
export interface Commands {
  get_lumivane_status: { args: Record<string, never>; result: StatusReport };
  get_processes: { args: Record<string, never>; result: ProcessInfo[] };
  kill_process: { args: { pid: number }; result: boolean };
  get_startup_items: { args: Record<string, never>; result: StartupItem[] };
  set_startup_item_enabled: { args: { request: StartupToggleRequest }; result: StartupToggleResult };
  get_performance_mode: { args: Record<string, never>; result: PerformanceModeInfo };
  set_performance_mode: { args: { mode: string }; result: PerformanceModeInfo };
  run_safe_cleanup: { args: Record<string, never>; result: CleanupResult };
  run_thumbnail_cache_cleanup: { args: Record<string, never>; result: CleanupResult };
  preview_safe_cleanup: { args: Record<string, never>; result: CleanupPreview };
  preview_thumbnail_cache_cleanup: { args: Record<string, never>; result: CleanupPreview };
}

export type CommandName = keyof Commands;
