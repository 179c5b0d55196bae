// Number forms of the views. All of them round an exact half upwards and work on the exact binary
// value (toFixed does both), so 0.25 shows as 0.3 while 1.45, stored just below, shows as 1.4.

/** A reading as a number: anything missing, null or not finite counts as 0. */
export function num(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/** Fixed notation with exactly one digit after the point. */
export function oneDecimal(value: unknown): string {
  return num(value).toFixed(1);
}

/** Rounded to the nearest whole number. */
export function whole(value: unknown): string {
  return String(Math.round(num(value)) || 0);
}

/** A cleanup's freed space: GB with two decimals from 1024 MB on, else MB with one decimal. */
export function freedSpaceText(freedMb: unknown): string {
  const mb = num(freedMb);
  return mb >= 1024 ? `${(mb / 1024).toFixed(2)} GB` : `${mb.toFixed(1)} MB`;
}

/** Bytes as MB with one decimal, without the unit. */
export function bytesAsMb(bytes: unknown): string {
  return (num(bytes) / 1024 / 1024).toFixed(1);
}

/** A count as received, 0 when missing. */
export function count(value: unknown): string {
  return String(num(value));
}
