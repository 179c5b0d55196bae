#pragma once
// Unicode text helpers: full lower-casing, the White_Space property and UTF-8 repair. Every
// case-insensitive comparison in the backend goes through here. The Unicode data comes from tables
// generated from ICU (unicode_tables.inc), so the program itself needs no ICU on any system.
#include <cstddef>
#include <string>
#include <string_view>

namespace lumivane::text {

/// Full Unicode lower-case mapping (root locale), e.g. "İ" -> "i̇", "ΣΑΣ" -> "σας". Invalid
/// UTF-8 in the input is repaired first.
std::string to_lower(std::string_view utf8);

/// True when the code point has the Unicode White_Space property.
bool is_white_space(char32_t code_point);

/// Replaces every maximal invalid subpart of the UTF-8 input with U+FFFD.
std::string repair_utf8(std::string_view bytes);

/// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

/// Removes leading and trailing White_Space code points. Input must be valid UTF-8.
std::string_view trim_white_space(std::string_view utf8);

/// Decodes one code point at `pos`, advancing `pos`. An invalid sequence yields U+FFFD and advances
/// over its maximal subpart.
char32_t next_code_point(std::string_view utf8, std::size_t& pos);

/// Appends the UTF-8 form of `c`. Surrogate code points get their generalised three-byte form, which
/// WTF-8 uses for the unpaired surrogates of Windows names.
void append_utf8(std::string& out, char32_t c);

/// The value of one hexadecimal digit in either letter case, or -1 for any other character. Defined
/// here, so that the window module, which links none of the core, reads escapes the same way.
constexpr int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace lumivane::text
