import { describe, expect, it } from 'vitest';
import { decodeResult } from './decode';
import type { CommandName } from './records';

const emptyReasons = { too_recent: 0, in_use: 0, link: 0, other: 0 };

// [command, arguments, what arrived, what a view gets]
const cases: [CommandName, object, unknown, unknown][] = [
  [
    'get_lumivane_status',
    {},
    { score: 72, backend_msg: 'ok' },
    {
      backend_msg: 'ok',
      cpu: null,
      ram_used: null,
      ram_total: null,
      ram_percent: null,
      score: 72,
      top_processes: [],
      analysis: [],
      deductions: [],
    },
  ],
  [
    'get_lumivane_status',
    {},
    { cpu: '12', score: 'high', top_processes: 'chromium', analysis: ['a', 3, null, 'b'], ram_total: 16 },
    {
      backend_msg: '',
      cpu: null,
      ram_used: null,
      ram_total: 16,
      ram_percent: null,
      score: 0,
      top_processes: [],
      analysis: ['a', 'b'],
      deductions: [],
    },
  ],
  [
    'get_lumivane_status',
    {},
    { score: 80, deductions: [{ points: 8, reason: 'CPU above 50%' }, 'junk', { reason: 'RAM above 80%' }, null] },
    {
      backend_msg: '',
      cpu: null,
      ram_used: null,
      ram_total: null,
      ram_percent: null,
      score: 80,
      top_processes: [],
      analysis: [],
      deductions: [
        { points: 8, reason: 'CPU above 50%' },
        { points: 0, reason: 'RAM above 80%' },
      ],
    },
  ],
  ['get_system_drives', {}, { role: 'system' }, []],
  [
    'get_system_drives',
    {},
    [{ role: 'system', path: '/', total_bytes: 100, free_bytes: 5, warning: 'Only 5% free on / (5 B of 100 B)' }, 7, { path: '/home/ann' }],
    [
      { role: 'system', path: '/', total_bytes: 100, free_bytes: 5, warning: 'Only 5% free on / (5 B of 100 B)' },
      { role: '', path: '/home/ann', total_bytes: 0, free_bytes: 0, warning: '' },
    ],
  ],
  ['get_processes', {}, { pid: 1 }, []],
  ['get_processes', {}, null, []],
  [
    'get_processes',
    {},
    [{ pid: 7, name: 'sh' }, 'junk', null, { name: 5, cpu: 1.5, memory_mb: 3, parent_pid: 7, kind: 'lumivane' }],
    [
      { pid: 7, name: 'sh', cpu: null, memory_mb: 0, start_time: '', parent_pid: 0, kind: 'process' },
      { pid: 0, name: '', cpu: 1.5, memory_mb: 3, start_time: '', parent_pid: 7, kind: 'lumivane' },
    ],
  ],
  // A kind this page does not know reads as an ordinary process.
  [
    'get_processes',
    {},
    [{ pid: 2, kind: 'system_thread' }, { pid: 3, kind: 'daemon' }, { pid: 4, kind: 7 }],
    [
      { pid: 2, name: '', cpu: null, memory_mb: 0, start_time: '', parent_pid: 0, kind: 'system_thread' },
      { pid: 3, name: '', cpu: null, memory_mb: 0, start_time: '', parent_pid: 0, kind: 'process' },
      { pid: 4, name: '', cpu: null, memory_mb: 0, start_time: '', parent_pid: 0, kind: 'process' },
    ],
  ],
  [
    'kill_process_tree',
    { pid: 10 },
    { ended: 2, ended_pids: [12, 'x', 10], failed: [{ pid: 11, reason: 'protected' }, 'junk'] },
    { ended: 2, ended_pids: [12, 10], failed: [{ pid: 11, name: '', reason: 'protected' }] },
  ],
  ['kill_process_tree', { pid: 10 }, null, { ended: 0, ended_pids: [], failed: [] }],
  [
    'get_process_details',
    { pid: 7 },
    { pid: 7, name: 'kworker/0:1', path: null, command_line: [], user: 'root', parent_pid: 2, threads: 'one', kind: 'system_thread' },
    {
      pid: 7,
      name: 'kworker/0:1',
      path: null,
      command_line: [],
      user: 'root',
      started_at: null,
      start_time: '',
      parent_pid: 2,
      parent_name: null,
      threads: null,
      cpu: null,
      memory_mb: 0,
      kind: 'system_thread',
      restricted: '',
    },
  ],
  [
    'get_process_details',
    { pid: 8 },
    { command_line: ['a', 5, 'b'], path: 3, parent_pid: '1', restricted: "path: access denied (another user's process)" },
    {
      pid: 0,
      name: '',
      path: null,
      command_line: ['a', 'b'],
      user: null,
      started_at: null,
      start_time: '',
      parent_pid: null,
      parent_name: null,
      threads: null,
      cpu: null,
      memory_mb: 0,
      kind: 'process',
      restricted: "path: access denied (another user's process)",
    },
  ],
  ['kill_process', { pid: 3 }, 'true', false],
  ['kill_process', { pid: 3 }, true, true],
  [
    'get_startup_items',
    {},
    [{ name: 'Updater', enabled: 'yes' }],
    [
      {
        id: '',
        name: 'Updater',
        command: '',
        source: '',
        enabled: false,
        scope: '',
        origin: '',
        location: '',
        state: '',
        note: '',
        program_missing: false,
        off_in_windows: false,
      },
    ],
  ],
  ['set_startup_item_enabled', { request: { id: 'x', enabled: true } }, {}, { success: false, message: '' }],
  [
    'get_performance_mode',
    {},
    { raw_scheme: 'Balanced' },
    { mode: 'unknown', raw_scheme: 'Balanced', source: '', modes: [], degraded: '' },
  ],
  ['get_performance_mode', {}, 'quiet', { mode: 'unknown', raw_scheme: '', source: '', modes: [], degraded: '' }],
  ['set_performance_mode', { mode: 'quiet' }, {}, { mode: 'quiet', raw_scheme: '', source: '', modes: [], degraded: '' }],
  [
    'set_performance_mode',
    { mode: 'quiet' },
    { mode: 'balanced' },
    { mode: 'balanced', raw_scheme: '', source: '', modes: [], degraded: '' },
  ],
  [
    'get_performance_mode',
    {},
    { mode: 'quiet', raw_scheme: 'power-saver', source: 'power-profiles-daemon', modes: [{ mode: 'performance' }, 3], degraded: 7 },
    {
      mode: 'quiet',
      raw_scheme: 'power-saver',
      source: 'power-profiles-daemon',
      modes: [{ mode: 'performance', available: false, reason: '' }],
      degraded: '',
    },
  ],
  [
    'run_safe_cleanup',
    {},
    { success: true, targets: [{ label: 'Temp' }, 4] },
    {
      success: true,
      summary: '',
      deleted_files: 0,
      deleted_dirs: 0,
      skipped_entries: 0,
      freed_bytes: 0,
      freed_mb: null,
      targets: [{ label: 'Temp', path: '', deleted_files: 0, deleted_dirs: 0, skipped_entries: 0, freed_bytes: 0 }],
      warnings: [],
    },
  ],
  [
    'preview_thumbnail_cache_cleanup',
    {},
    { files: 2, skipped_because: { link: 1 }, targets: {} },
    {
      success: false,
      summary: '',
      files: 2,
      dirs: 0,
      bytes: 0,
      skipped_entries: 0,
      skipped_because: { ...emptyReasons, link: 1 },
      targets: [],
      warnings: [],
    },
  ],
  // A details answer: what could not be read stays null, a member of the wrong kind becomes null too.
  [
    'get_process_details',
    { pid: 5 },
    { pid: 5, name: 'sshd', path: null, command_line: ['sshd', 7, '-D'], user: 42, parent_pid: 'one', threads: 3 },
    {
      pid: 5,
      name: 'sshd',
      path: null,
      command_line: ['sshd', '-D'],
      user: null,
      started_at: null,
      start_time: '',
      parent_pid: null,
      parent_name: null,
      threads: 3,
      cpu: null,
      memory_mb: 0,
      kind: 'process',
      restricted: '',
    },
  ],
];

describe('decodeResult', () => {
  it.each(cases)('%s with %j: %j becomes what the views expect', (cmd, args, arrived, expected) => {
    expect(decodeResult(cmd, arrived, args)).toEqual(expected);
  });

  it('keeps a full answer as it came and drops members no record describes', () => {
    const full = {
      pid: 9,
      name: 'x',
      cpu: 0.5,
      memory_mb: 12,
      start_time: '133485984000001234',
      parent_pid: 4,
      kind: 'lumivane_helper',
    };
    expect(decodeResult('get_processes', [{ ...full, extra: 1 }], {})).toEqual([full]);
  });
});
