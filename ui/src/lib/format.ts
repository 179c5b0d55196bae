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

const kSizeUnits = ['B', 'KB', 'MB', 'GB', 'TB', 'PB', 'EB'];

/** A size in binary units (1 GB = 1024 MB, as MB is everywhere here): one decimal while that reads
 *  below 100, none from there on, so "12.3 GB" and "200 GB"; bytes below 1 KB whole. */
export function sizeText(bytes: unknown): string {
  let value = Math.max(0, num(bytes));
  let unit = 0;
  if (value < 1024) return `${Math.round(value)} B`;
  while (value >= 1024 && unit < kSizeUnits.length - 1) {
    value /= 1024;
    unit += 1;
  }
  // One decimal while that reads below 100.
  const text = (v: number) => (Number(v.toFixed(1)) < 100 ? v.toFixed(1) : v.toFixed(0));
  // 1023.7 GB would read 1024 GB; it is 1.0 TB.
  if (Number(text(value)) >= 1024 && unit < kSizeUnits.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${text(value)} ${kSizeUnits[unit]}`;
}
