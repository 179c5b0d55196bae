// Text from outside the program (process names, startup names and commands, paths, tool output and
// the backend's messages that quote them) is shown as text, but a few invisible characters still
// change what a reader sees: the bidirectional controls reorder the characters around them, so
// "C:\evil\<RLO>txt.exe" reads as a harmless "C:\evil\exe.txt". Each is shown as a visible mark
// instead, in what the page displays only; the data and the ids sent back stay as they came.

// Embeddings and overrides (U+202A–U+202E), isolates (U+2066–U+2069) and the invisible marks that
// also steer the order (U+200E left-to-right, U+200F right-to-left, U+061C Arabic letter mark).
const kBidiControls = /[\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/g;

/** `text` with every bidirectional control shown as its code point, e.g. "⟨U+202E⟩". */
export function showControls(text: string): string {
  return text.replace(kBidiControls, (c) => `⟨U+${c.charCodeAt(0).toString(16).toUpperCase().padStart(4, '0')}⟩`);
}
