// The values the backend hands back, by their JSON member names. Every member is always present; a
// float reading that is not a number (NaN, infinity) arrives as null, so float members admit null.

export interface ProcessInfo {
  pid: number;
  name: string;
  cpu: number | null;
  memory_mb: number;
  /**
   * When the process started, in the system's own count as decimal digits. It tells this process
   * apart from a later one that gets the same pid; a kill sends it back unchanged.
   */
  start_time: string;
  /** The process that started it; 0 when none is known. */
  parent_pid: number;
  kind: ProcessKind;
}

/**
 * What a process is to the user: an ordinary process; a Linux kernel thread, which cannot be ended;
 * the LumiVane process answering; or a process LumiVane started (its web view's processes, the
 * browser window it opened).
 */
export const processKinds = ['process', 'system_thread', 'lumivane', 'lumivane_helper'] as const;
export type ProcessKind = (typeof processKinds)[number];

/** A member of an ended tree that is still running, and why. */
export interface KillTreeFailure {
  pid: number;
  name: string;
  reason: string;
}

/** What ending a process tree did: how many it ended, which, and which it could not. */
export interface KillTreeResult {
  ended: number;
  ended_pids: number[];
  failed: KillTreeFailure[];
}

/** Points the health score lost, and what for. */
export interface ScoreDeduction {
  points: number;
  reason: string;
}

/**
 * One process looked at closely. A member that is null could not be read (`restricted` says which and
 * why) or does not exist for the process: a kernel thread has no program file, the first process no
 * parent.
 */
export interface ProcessDetails {
  pid: number;
  name: string;
  path: string | null;
  /** The arguments, the program's own name first; empty for a kernel thread. */
  command_line: string[] | null;
  user: string | null;
  /** ISO 8601 in the backend's local time with its offset, e.g. "2026-12-14T19:12:12+01:00". */
  started_at: string | null;
  /** As `ProcessInfo.start_time`. */
  start_time: string;
  parent_pid: number | null;
  parent_name: string | null;
  threads: number | null;
  cpu: number | null;
  memory_mb: number;
  kind: ProcessKind;
  /** The fields that could not be read and why, e.g. "path: access denied (another user's process)"; empty when none. */
  restricted: string;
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
  /** What the score lost, in the order it was taken; the points add up to 100 minus the score. */
  deductions: ScoreDeduction[];
}

export type StartupScope = 'user' | 'machine';

/** Where an item comes from: a Run key or our store, a Startup folder, or a Linux autostart entry. */
export type StartupOrigin = 'registry' | 'folder' | 'autostart';

/**
 * "inactive": switched on, yet not started in this session (an autostart entry meant for other
 * desktops, or whose TryExec program is missing); "off_in_windows": switched on here, but Windows'
 * own startup setting keeps it off; "unreadable" and "malformed" entries are listed but never changed.
 */
export type StartupItemState = 'enabled' | 'disabled' | 'off_in_windows' | 'inactive' | 'unreadable' | 'malformed';

export interface StartupItem {
  id: string;
  name: string;
  command: string;
  source: string;
  enabled: boolean;
  scope: StartupScope;
  origin: StartupOrigin;
  /** The registry key or the file the entry lives in. */
  location: string;
  state: StartupItemState;
  /** Why the state is what it is; often empty. */
  note: string;
  /** The program it starts was looked for and not found. */
  program_missing: boolean;
  /** Windows' own startup setting (Settings > Apps > Startup) keeps it off; LumiVane never changes that. */
  off_in_windows: boolean;
}

export interface StartupToggleRequest {
  id: string;
  enabled: boolean;
}

export interface StartupToggleResult {
  success: boolean;
  message: string;
}

/** The modes a user can pick. */
export type PerformanceMode = 'performance' | 'balanced' | 'quiet';

/** Whether a mode can be chosen on this system, and why not when it cannot. */
export interface ModeAvailability {
  mode: PerformanceMode;
  available: boolean;
  /** Empty when available. */
  reason: string;
}

/** Where the mode comes from: Windows power schemes, or the Linux desktop's power-profiles-daemon. */
export type ModeSource = 'powercfg' | 'power-profiles-daemon';

export interface PerformanceModeInfo {
  /** "unknown" when the active power scheme is none of the three. */
  mode: PerformanceMode | 'unknown';
  raw_scheme: string;
  source: ModeSource;
  /** The three modes, each with whether this system offers it. */
  modes: ModeAvailability[];
  /** Why the daemon holds performance back now ("lap-detected", ...); empty when it does not. */
  degraded: string;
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
  freed_mb: number | null;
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

/** Which system's cleanups run here, and the folders each would look at now. */
export interface CleanupScope {
  /** "linux" on the Linux desktop; "windows" on Windows and in the Windows layout anywhere. */
  system: 'linux' | 'windows';
  safe_folders: string[];
  thumbnail_folders: string[];
}

/** Free and total space of a drive the user depends on. */
export interface DriveSpace {
  /** "system": the drive that holds the system; "home": the user's home, when it is another drive. */
  role: 'system' | 'home';
  path: string;
  total_bytes: number;
  free_bytes: number;
  /** A finding-style line while less than 10 % is free; empty otherwise. */
  warning: string;
}

/**
 * The wire form of every record: its members in order, each with its JSON kind. The record check
 * holds this against the backend's own encoding of each record, and the types below against the
 * interfaces above, so a member renamed on one side only fails the build or the tests.
 */
export const recordFields = {
  ProcessInfo: {
    pid: 'integer',
    name: 'text',
    cpu: 'float',
    memory_mb: 'integer',
    start_time: 'text',
    parent_pid: 'integer',
    kind: 'text',
  },
  KillTreeFailure: { pid: 'integer', name: 'text', reason: 'text' },
  KillTreeResult: { ended: 'integer', ended_pids: 'integer list', failed: 'KillTreeFailure list' },
  ProcessDetails: {
    pid: 'integer',
    name: 'text',
    path: 'text or null',
    command_line: 'text list or null',
    user: 'text or null',
    started_at: 'text or null',
    start_time: 'text',
    parent_pid: 'integer or null',
    parent_name: 'text or null',
    threads: 'integer or null',
    cpu: 'float',
    memory_mb: 'integer',
    kind: 'text',
    restricted: 'text',
  },
  StatusReport: {
    backend_msg: 'text',
    cpu: 'float',
    ram_used: 'float',
    ram_total: 'float',
    ram_percent: 'float',
    score: 'integer',
    top_processes: 'text list',
    analysis: 'text list',
    deductions: 'ScoreDeduction list',
  },
  ScoreDeduction: { points: 'integer', reason: 'text' },
  StartupItem: {
    id: 'text',
    name: 'text',
    command: 'text',
    source: 'text',
    enabled: 'boolean',
    scope: 'text',
    origin: 'text',
    location: 'text',
    state: 'text',
    note: 'text',
    program_missing: 'boolean',
    off_in_windows: 'boolean',
  },
  StartupToggleRequest: { id: 'text', enabled: 'boolean' },
  StartupToggleResult: { success: 'boolean', message: 'text' },
  ModeAvailability: { mode: 'text', available: 'boolean', reason: 'text' },
  PerformanceModeInfo: {
    mode: 'text',
    raw_scheme: 'text',
    source: 'text',
    modes: 'ModeAvailability list',
    degraded: 'text',
  },
  CleanupTargetResult: {
    label: 'text',
    path: 'text',
    deleted_files: 'integer',
    deleted_dirs: 'integer',
    skipped_entries: 'integer',
    freed_bytes: 'integer',
  },
  CleanupResult: {
    success: 'boolean',
    summary: 'text',
    deleted_files: 'integer',
    deleted_dirs: 'integer',
    skipped_entries: 'integer',
    freed_bytes: 'integer',
    freed_mb: 'float',
    targets: 'CleanupTargetResult list',
    warnings: 'text list',
  },
  SkipReasons: { too_recent: 'integer', in_use: 'integer', link: 'integer', other: 'integer' },
  CleanupTargetPreview: {
    label: 'text',
    path: 'text',
    files: 'integer',
    dirs: 'integer',
    bytes: 'integer',
    skipped_entries: 'integer',
    skipped_because: 'SkipReasons',
  },
  CleanupPreview: {
    success: 'boolean',
    summary: 'text',
    files: 'integer',
    dirs: 'integer',
    bytes: 'integer',
    skipped_entries: 'integer',
    skipped_because: 'SkipReasons',
    targets: 'CleanupTargetPreview list',
    warnings: 'text list',
  },
  CleanupScope: { system: 'text', safe_folders: 'text list', thumbnail_folders: 'text list' },
  DriveSpace: { role: 'text', path: 'text', total_bytes: 'integer', free_bytes: 'integer', warning: 'text' },
} as const satisfies Record<string, Record<string, FieldKind>>;

export type RecordName = keyof typeof recordFields;
export type FieldKind =
  | 'integer'
  | 'float'
  | 'text'
  | 'boolean'
  | 'text list'
  | 'integer list'
  | 'KillTreeFailure list'
  | 'integer or null'
  | 'text or null'
  | 'text list or null'
  | 'SkipReasons'
  | 'CleanupTargetResult list'
  | 'CleanupTargetPreview list'
  | 'ModeAvailability list'
  | 'ScoreDeduction list';

// The TypeScript type each kind of member must have.
type KindType<K> = K extends 'integer'
  ? number
  : K extends 'float'
    ? number | null
    : K extends 'text'
      ? string
      : K extends 'boolean'
        ? boolean
        : K extends 'text list'
          ? string[]
          : K extends 'integer list'
            ? number[]
            : K extends 'KillTreeFailure list'
              ? KillTreeFailure[]
              : K extends 'integer or null'
                ? number | null
                : K extends 'text or null'
                  ? string | null
                  : K extends 'text list or null'
                    ? string[] | null
                    : K extends 'SkipReasons'
                      ? SkipReasons
                      : K extends 'CleanupTargetResult list'
                        ? CleanupTargetResult[]
                        : K extends 'CleanupTargetPreview list'
                          ? CleanupTargetPreview[]
                          : K extends 'ModeAvailability list'
                            ? ModeAvailability[]
                            : K extends 'ScoreDeduction list'
                              ? ScoreDeduction[]
                              : never;

interface RecordTypes {
  ProcessInfo: ProcessInfo;
  ProcessDetails: ProcessDetails;
  KillTreeFailure: KillTreeFailure;
  KillTreeResult: KillTreeResult;
  StatusReport: StatusReport;
  ScoreDeduction: ScoreDeduction;
  StartupItem: StartupItem;
  StartupToggleRequest: StartupToggleRequest;
  StartupToggleResult: StartupToggleResult;
  ModeAvailability: ModeAvailability;
  PerformanceModeInfo: PerformanceModeInfo;
  CleanupTargetResult: CleanupTargetResult;
  CleanupResult: CleanupResult;
  SkipReasons: SkipReasons;
  CleanupTargetPreview: CleanupTargetPreview;
  CleanupPreview: CleanupPreview;
  CleanupScope: CleanupScope;
  DriveSpace: DriveSpace;
}

// Each interface has exactly the described members, each of a type its kind allows (a union of
// texts such as `scope` is a text).
type Exact<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
type Matches<N extends RecordName> =
  Exact<keyof RecordTypes[N], keyof (typeof recordFields)[N]> extends true
    ? {
        [F in keyof RecordTypes[N] & keyof (typeof recordFields)[N]]: [RecordTypes[N][F]] extends [
          KindType<(typeof recordFields)[N][F]>,
        ]
          ? true
          : false;
      }[keyof RecordTypes[N] & keyof (typeof recordFields)[N]]
    : false;
type Assert<T extends true> = T;
export type RecordTypesMatchTheirFields = Assert<{ [N in RecordName]: Matches<N> }[RecordName]>;

/** Each command's argument object and success value. */
export interface Commands {
  get_lumivane_status: { args: Record<string, never>; result: StatusReport };
  get_processes: { args: Record<string, never>; result: ProcessInfo[] };
  /** `start_time` as the list gave it; without it the pid alone names the process. */
  kill_process: { args: { pid: number; start_time?: string }; result: boolean };
  /** Ends the process and every process it started; `start_time` pins the root as for a kill. */
  kill_process_tree: { args: { pid: number; start_time?: string }; result: KillTreeResult };
  /** `start_time` as the list gave it: the details are then only ever those of that very process. */
  get_process_details: { args: { pid: number; start_time?: string }; result: ProcessDetails };
  get_startup_items: { args: Record<string, never>; result: StartupItem[] };
  set_startup_item_enabled: { args: { request: StartupToggleRequest }; result: StartupToggleResult };
  get_performance_mode: { args: Record<string, never>; result: PerformanceModeInfo };
  set_performance_mode: { args: { mode: PerformanceMode }; result: PerformanceModeInfo };
  run_safe_cleanup: { args: Record<string, never>; result: CleanupResult };
  run_thumbnail_cache_cleanup: { args: Record<string, never>; result: CleanupResult };
  preview_safe_cleanup: { args: Record<string, never>; result: CleanupPreview };
  preview_thumbnail_cache_cleanup: { args: Record<string, never>; result: CleanupPreview };
  get_cleanup_scope: { args: Record<string, never>; result: CleanupScope };
  /** The system's drive, then the home folder's when it is another file system. */
  get_system_drives: { args: Record<string, never>; result: DriveSpace[] };
}

export type CommandName = keyof Commands;
