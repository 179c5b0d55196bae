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

function recordWithMembers(value: object): string {
  const members = JSON.stringify(Object.keys(value));
  const found = Object.entries(recordFields).find(([, fields]) => JSON.stringify(Object.keys(fields)) === members);
  return found ? found[0] : `a record with members ${members}`;
}

function kindOf(value: unknown): string {
  if (typeof value === 'boolean') return 'boolean';
  if (typeof value === 'string') return 'text';
  if (typeof value === 'number') return Number.isInteger(value) ? 'integer' : 'float';
  if (Array.isArray(value) && value.length > 0) {
    const element = value[0] as unknown;
    if (typeof element === 'string') return 'text list';
    if (typeof element === 'number') return 'integer list';
    // A list of records is named by the record its elements have the members of.
    if (typeof element === 'object' && element !== null) return `${recordWithMembers(element)} list`;
  }
  if (typeof value === 'object' && value !== null && !Array.isArray(value)) return recordWithMembers(value);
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
      // A member that may be null shows its kind in the sample, which fills every member.
      expect(kindOf(value), `${name}.${field}`).toBe(described[field]?.replace(/ or null$/, ''));
    }
  });

});
