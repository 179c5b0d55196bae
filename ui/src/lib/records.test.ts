// @vitest-environment node
// The record check: every record as the backend really encodes it, against the front end's
// description of the wire form. A member renamed, reordered or retyped on one side only fails here.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { type FieldKind, type RecordName, recordFields } from './records';

// The backend's samples come from the debug build unless LUMIVANE_BUILD_DIR names another build.
const buildDir = resolve(__dirname, '../../..', process.env.LUMIVANE_BUILD_DIR ?? 'build/debug');
const program = resolve(buildDir, 'record-samples');

function kindOf(value: unknown, field: string): string {
  if (typeof value === 'boolean') return 'boolean';
  if (typeof value === 'string') return 'text';
  if (typeof value === 'number') return Number.isInteger(value) ? 'integer' : 'float';
  if (Array.isArray(value) && value.length > 0) {
    const element = value[0] as unknown;
    if (typeof element === 'string') return 'text list';
    if (field === 'targets') return 'CleanupTargetResult list';
  }
  return `something else (${JSON.stringify(value)})`;
}

describe('bridge records', () => {
  it('the backend sample program is built', () => {
    expect(existsSync(program), `${program} is missing: build the debug preset first`).toBe(true);
  });

  const samples = existsSync(program)
    ? (JSON.parse(execFileSync(program, { encoding: 'utf8' })) as Record<string, Record<string, unknown>>)
    : {};

  it('the two sides know the same records', () => {
    expect(Object.keys(samples).sort()).toEqual(Object.keys(recordFields).sort());
  });

  it.each(Object.keys(recordFields) as RecordName[])('%s has the same members, in order, of the same kinds', (name) => {
    const sample = samples[name] ?? {};
    const described = recordFields[name] as Record<string, FieldKind>;
    expect(Object.keys(sample)).toEqual(Object.keys(described));
    for (const [field, value] of Object.entries(sample)) {
      expect(kindOf(value, field), `${name}.${field}`).toBe(described[field]);
    }
  });

  it('a target inside a cleanup result has the members of a target record', () => {
    const targets = samples.CleanupResult?.targets as Record<string, unknown>[] | undefined;
    expect(Object.keys(targets?.[0] ?? {})).toEqual(Object.keys(recordFields.CleanupTargetResult));
  });
});
