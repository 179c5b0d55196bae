// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { showControls } from './visible';

describe('showControls', () => {
  it.each([
    ['C:\\evil\\\u202Etxt.exe', 'C:\\evil\\⟨U+202E⟩txt.exe'],
    ['\u202A\u202B\u202C\u202D\u202E', '⟨U+202A⟩⟨U+202B⟩⟨U+202C⟩⟨U+202D⟩⟨U+202E⟩'],
    ['a\u2066b\u2067c\u2068d\u2069', 'a⟨U+2066⟩b⟨U+2067⟩c⟨U+2068⟩d⟨U+2069⟩'],
    ['\u200E\u200F\u061C', '⟨U+200E⟩⟨U+200F⟩⟨U+061C⟩'],
    // Everything else stays: right-to-left letters, other invisible characters, marks that look alike.
    ['שלום مرحبا', 'שלום مرحبا'],
    ['zero\u200Bwidth joiner\u200D', 'zero\u200Bwidth joiner\u200D'],
    ['\u2029\u202F\u2065\u206A', '\u2029\u202F\u2065\u206A'],
    ['Zoë Ω 漢 🚀', 'Zoë Ω 漢 🚀'],
    ['', ''],
  ])('%j shows as %j', (text, shown) => {
    expect(showControls(text)).toBe(shown);
  });

  it('leaves no control in a long mixed text', () => {
    const shown = showControls('x\u202E'.repeat(10_000));
    expect(shown).not.toMatch(/[\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/);
    expect(shown.length).toBe(10_000 * 'x⟨U+202E⟩'.length);
  });
});
