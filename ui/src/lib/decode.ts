// Every answer of the backend is decoded once, here, before a view sees it: a member that is missing
// or of the wrong kind becomes what the front end's rules make of it (0 for a count, null for a
// reading, which the views show as 0, an empty text or list, false), so that a partial answer never
// breaks a view. The record descriptions in records.ts drive it, so a member added there is decoded
// without a line here.
import { processKinds, recordFields, type CommandName, type Commands, type RecordName } from './records';

type Json = unknown;

function isObject(value: Json): value is Record<string, Json> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const isNumber = (value: Json): value is number => typeof value === 'number' && Number.isFinite(value);

const scalars: Record<string, (value: Json) => Json> = {
  integer: (value) => (isNumber(value) ? value : 0),
  float: (value) => (isNumber(value) ? value : null),
  text: (value) => (typeof value === 'string' ? value : ''),
  boolean: (value) => value === true,
  'text list': (value) => (Array.isArray(value) ? value.filter((entry) => typeof entry === 'string') : []),
  'integer list': (value) => (Array.isArray(value) ? value.filter(isNumber) : []),
  // A member the backend could not read is null, and so is one that is missing or of another kind:
  // the view then shows it as unknown rather than as a made-up 0 or empty text.
  'integer or null': (value) => (isNumber(value) ? value : null),
  'text or null': (value) => (typeof value === 'string' ? value : null),
  'text list or null': (value) =>
    Array.isArray(value) ? value.filter((entry) => typeof entry === 'string') : null,
};

// Text members that hold one of a fixed set of words: anything else reads as the first word (a kind
// the page does not know is an ordinary process: shown with its Kill, asked once).
const choices: Partial<Record<RecordName, Record<string, readonly string[]>>> = {
  ProcessInfo: { kind: processKinds },
  ProcessDetails: { kind: processKinds },
};

/** `value` as a member of the given kind: a scalar kind, a record's name, or "<record> list". */
export function decodeKind(kind: string, value: Json): Json {
  const scalar = scalars[kind];
  if (scalar) return scalar(value);
  if (kind.endsWith(' list')) {
    const record = kind.slice(0, -' list'.length) as RecordName;
    // Entries that are not records at all are left out; a record missing members is kept, filled in.
    return Array.isArray(value) ? value.filter(isObject).map((entry) => decodeRecord(record, entry)) : [];
  }
  return decodeRecord(kind as RecordName, value);
}

/** A record with every described member present and of its kind; members not described are dropped. */
export function decodeRecord(name: RecordName, value: Json): Json {
  const source = isObject(value) ? value : {};
  const fields: Record<string, string> = recordFields[name];
  const record: Record<string, Json> = {};
  for (const [member, kind] of Object.entries(fields)) record[member] = decodeKind(kind, source[member]);
  for (const [member, words] of Object.entries(choices[name] ?? {})) {
    if (!words.includes(record[member] as string)) record[member] = words[0];
  }
  return record;
}

/** The kind of each command's success value. */
const resultKinds: { [C in CommandName]: string } = {
  get_lumivane_status: 'StatusReport',
  get_processes: 'ProcessInfo list',
  kill_process: 'boolean',
  kill_process_tree: 'KillTreeResult',
  get_process_details: 'ProcessDetails',
  get_startup_items: 'StartupItem list',
  set_startup_item_enabled: 'StartupToggleResult',
  get_performance_mode: 'PerformanceModeInfo',
  set_performance_mode: 'PerformanceModeInfo',
  run_safe_cleanup: 'CleanupResult',
  run_thumbnail_cache_cleanup: 'CleanupResult',
  preview_safe_cleanup: 'CleanupPreview',
  preview_thumbnail_cache_cleanup: 'CleanupPreview',
  get_cleanup_scope: 'CleanupScope',
  get_system_drives: 'DriveSpace list',
};

/** A command's answer as its views may take it. `args` are the call's own arguments: a mode answer
 *  without its mode stands for the mode that was asked for, a read one for "unknown". */
export function decodeResult<C extends CommandName>(cmd: C, value: Json, args: object): Commands[C]['result'] {
  const decoded = decodeKind(resultKinds[cmd], value);
  if (cmd === 'get_performance_mode' || cmd === 'set_performance_mode') {
    const mode = isObject(value) ? value.mode : undefined;
    if (typeof mode !== 'string' || mode === '') {
      const asked = cmd === 'set_performance_mode' && isObject(args) ? (args as { mode?: Json }).mode : undefined;
      (decoded as { mode: Json }).mode = typeof asked === 'string' ? asked : 'unknown';
    }
  }
  return decoded as Commands[C]['result'];
}
