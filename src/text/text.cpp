/*
 * Decodes UTF-8 to code points and encodes them back, and uses that for repair, validation,
 * lower-casing and white-space trimming. Reading goes through one decoder that either yields a
 * code point or reports an ill-formed stretch it has already stepped over; the callers differ in
 * whether they replace that stretch or stop. Case and white-space properties come from the
 * included tables by binary search, so those tables must stay sorted by code point. Nothing is
 * remembered between calls.
 */
#include "text/text.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace lumivane::text {
namespace {

// The lower form is text rather than one code point because a mapping can grow: U+0130 becomes "i"
// followed by U+0307.
struct LowerMapping {
    char32_t code_point;
    const char* lower; // UTF-8
};

// Both ends are inclusive. What `value` means depends on the table: a CasingContext for casing,
// any non-zero value for white space.
struct CodePointRange {
    char32_t first, last;
    std::uint8_t value;
};

#include "text/unicode_tables.inc"

constexpr std::string_view replacement = "\xEF\xBF\xBD";
constexpr char32_t capital_sigma = 0x03A3;

// Decodes one code point; on an ill-formed sequence returns -1 after consuming exactly its maximal
// subpart (at least one byte), which is what U+FFFD replacement per maximal subpart needs.
std::int32_t decode(std::string_view s, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    // The lead byte is read without a bounds check, so callers must pass a `pos` below the size.
    unsigned char lead = byte(pos++);
    if (lead < 0x80)
        return lead;

    // The allowed range of the second byte depends on the lead (no overlongs, no surrogates,
    // nothing above U+10FFFF); later bytes are always 80..BF.
    int trail_count;
    unsigned char second_low = 0x80, second_high = 0xBF;
    std::int32_t value;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail_count = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail_count = 2;
        value = lead & 0x0F;
        if (lead == 0xE0)
            second_low = 0xA0;
        if (lead == 0xED)
            second_high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail_count = 3;
        value = lead & 0x07;
        if (lead == 0xF0)
            second_low = 0x90;
        if (lead == 0xF4)
            second_high = 0x8F;
    } else {
        return -1;
    }
    for (int i = 0; i < trail_count; ++i) {
        if (pos >= s.size())
            return -1;
        // The byte is looked at before it is consumed. In E2 82 41 the 41 fails the range test and
        // `pos` stays on it, so the next call still reads it as "A".
        unsigned char b = byte(pos);
        unsigned char low = i == 0 ? second_low : 0x80;
        unsigned char high = i == 0 ? second_high : 0xBF;
        if (b < low || b > high)
            return -1;
        // Each trail byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        value = (value << 6) | (b & 0x3F);
        ++pos;
    }
    return value;
}

template <std::size_t N> std::uint8_t range_value(const CodePointRange (&ranges)[N], char32_t c) {
    // Finds the first range that starts after `c`; with sorted ranges that do not overlap, only
    // the one before it can hold `c`.
    const auto* it =
        std::upper_bound(std::begin(ranges), std::end(ranges), c,
                         [](char32_t value, const CodePointRange& r) { return value < r.first; });
    if (it == std::begin(ranges))
        return 0;
    --it;
    return c <= it->last ? it->value : 0;
}

enum CasingContext : std::uint8_t { uncased = 0, cased = 1, case_ignorable = 2 };

// Final_Sigma: preceded by a cased letter and not followed by one, skipping case-ignorable code
// points on both sides. Case-ignorable wins over cased for a code point that is both.
bool cased_letter_in_direction(const std::vector<char32_t>& text, std::size_t index, bool forward) {
    std::size_t i = index;
    while (forward ? i + 1 < text.size() : i > 0) {
        i = forward ? i + 1 : i - 1;
        auto context = range_value(casing_context, text[i]);
        if (context == case_ignorable)
            continue;
        // The first code point that is not case-ignorable decides; reaching the end of the text
        // counts as no cased letter.
        return context == cased;
    }
    return false;
}

} // namespace

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string repair_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    // Ends on any input, since decode moves `pos` forward by at least one byte even when it fails.
    while (pos < bytes.size()) {
        std::size_t start = pos;
        if (decode(bytes, pos) < 0)
            out += replacement;
        else
            out.append(bytes.substr(start, pos - start));
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size())
        if (decode(bytes, pos) < 0)
            return false;
    return true;
}

char32_t next_code_point(std::string_view utf8, std::size_t& pos) {
    std::int32_t c = decode(utf8, pos);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

std::string to_lower(std::string_view utf8) {
    // The whole text is decoded up front because the sigma rule looks both ways from a position.
    std::vector<char32_t> code_points;
    code_points.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();)
        code_points.push_back(next_code_point(utf8, pos));

    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < code_points.size(); ++i) {
        char32_t c = code_points[i];
        if (c < 0x80) {
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
            continue;
        }
        // In "ΣΑΣ" the first sigma has nothing before it and takes the table's mapping; the last
        // follows a cased letter with none after it and takes the final form.
        if (c == capital_sigma && cased_letter_in_direction(code_points, i, false) &&
            !cased_letter_in_direction(code_points, i, true)) {
            out += "\xCF\x82"; // final small sigma
            continue;
        }
        const auto* it =
            std::lower_bound(std::begin(lower_mappings), std::end(lower_mappings), c,
                             [](const LowerMapping& m, char32_t value) { return m.code_point < value; });
        if (it != std::end(lower_mappings) && it->code_point == c)
            out += it->lower;
        else
            append_utf8(out, c);
    }
    return out;
}

bool is_white_space(char32_t code_point) {
    return range_value(white_space, code_point) != 0;
}

std::string_view trim_white_space(std::string_view utf8) {
    std::size_t begin = 0;
    while (begin < utf8.size()) {
        std::size_t next = begin;
        if (!is_white_space(next_code_point(utf8, next)))
            break;
        begin = next;
    }
    std::size_t end = utf8.size();
    // Stopping at `begin` makes text of white space only come out as an empty view. The result
    // points into the caller's bytes and must not outlive them.
    while (end > begin) {
        // Step back to the start of the previous code point.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80)
            --start;
        std::size_t probe = start;
        if (!is_white_space(next_code_point(utf8, probe)))
            break;
        end = start;
    }
    return utf8.substr(begin, end - begin);
}

} // namespace lumivane::text
