// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { bytesAsMb, count, freedSpaceText, oneDecimal, sizeText, whole } from './format';

describe('number forms', () => {
  it.each([
    [1023.96, '1024.0 MB'],
    [1024, '1.00 GB'],
    [1536.5, '1.50 GB'],
    [0, '0.0 MB'],
    [0.05, '0.1 MB'], // binary value just above the half
    [12.25, '12.3 MB'], // an exact half rounds up
    [null, '0.0 MB'],
    [undefined, '0.0 MB'],
  ])('freed space %s shows %s', (mb, text) => {
    expect(freedSpaceText(mb)).toBe(text);
  });

  it.each([
    [262144, '0.3'], // exactly 0.25 MB: rounds up, unlike the backend's half-to-even summary
    [0, '0.0'],
    [1048576, '1.0'],
    [1572864, '1.5'],
  ])('%s bytes read %s MB', (bytes, text) => {
    expect(bytesAsMb(bytes)).toBe(text);
  });

  it.each([
    [0.25, '0.3'],
    [1.45, '1.4'], // stored just below 1.45, so the exact value rounds down
    [99.95, '100.0'], // stored just above: rounds up
    [7, '7.0'],
    [null, '0.0'],
    [Number.NaN, '0.0'],
  ])('one decimal of %s is %s', (value, text) => {
    expect(oneDecimal(value)).toBe(text);
  });

  it.each([
    [2.5, '3'],
    [2.49, '2'],
    [6553.6, '6554'],
    [null, '0'],
    [-0.4, '0'],
  ])('whole of %s is %s', (value, text) => {
    expect(whole(value)).toBe(text);
  });

  it('shows counts as received and a missing one as 0', () => {
    expect([count(4096), count(undefined), count(null)]).toEqual(['4096', '0', '0']);
  });

  const GB = 1024 ** 3;
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [12.3 * GB, '12.3 GB'],
    [12.25 * GB, '12.3 GB'], // an exact half rounds up here (the backend's finding line says 12.2)
    [99.94 * GB, '99.9 GB'],
    [99.96 * GB, '100 GB'], // 99.96 reads 100.0 at one decimal, so it is shown whole
    [100 * GB, '100 GB'],
    [200 * GB, '200 GB'],
    [1023.4 * GB, '1023 GB'],
    [1023.6 * GB, '1.0 TB'],
    [5.5 * 1024 * GB, '5.5 TB'],
    [null, '0 B'],
    [-5, '0 B'],
  ])('%s bytes read %s', (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });
});
