/*
 * Scans and transforms UTF-8 with ICU, holding no state between calls. Decoding goes through
 * U8_NEXT, whose negative result marks ill-formed input: the repair and the single-step decoder
 * turn it into U+FFFD, while the validity check stops there. Lower-casing repairs its input first,
 * then goes through UTF-16 and back. Trimming builds on the decoder and the white-space test.
 */
#include "platform/text.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <vector>

namespace lumivane::text {

std::string repair_utf8(std::string_view bytes) {
    std::string out;
    // Only a starting size: a stray byte grows to three, so "a\xFFb" goes from 3 bytes to 5.
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    auto length = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < length) {
        int32_t start = i;
        UChar32 c;
        // U8_NEXT consumes exactly one maximal subpart of an ill-formed sequence and yields c < 0.
        U8_NEXT(s, i, length, c);
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(bytes.data() + start, static_cast<std::size_t>(i - start));
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    auto length = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string to_lower(std::string_view utf8) {
    std::string valid = repair_utf8(utf8);
    UErrorCode status = U_ZERO_ERROR;
    int32_t units = 0;
    u_strFromUTF8(nullptr, 0, &units, valid.data(), static_cast<int32_t>(valid.size()), &status);
    // The sizing call reports a buffer overflow by design, and ICU functions do nothing when
    // entered with a failed status, so it is cleared before the real conversion.
    status = U_ZERO_ERROR;
    std::vector<UChar> src(static_cast<std::size_t>(units) + 1);
    u_strFromUTF8(src.data(), units + 1, nullptr, valid.data(), static_cast<int32_t>(valid.size()), &status);
    if (U_FAILURE(status)) return valid;

    // Full lower-casing may grow the text; ask for the size first.
    status = U_ZERO_ERROR;
    int32_t lower_units = u_strToLower(nullptr, 0, src.data(), units, "", &status);
    status = U_ZERO_ERROR;
    std::vector<UChar> lower(static_cast<std::size_t>(lower_units) + 1);
    u_strToLower(lower.data(), lower_units + 1, src.data(), units, "", &status);
    if (U_FAILURE(status)) return valid;

    status = U_ZERO_ERROR;
    int32_t bytes = 0;
    u_strToUTF8(nullptr, 0, &bytes, lower.data(), lower_units, &status);
    status = U_ZERO_ERROR;
    std::string out(static_cast<std::size_t>(bytes), '\0');
    u_strToUTF8(out.data(), bytes, nullptr, lower.data(), lower_units, &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return valid;
    return out;
}

bool is_white_space(char32_t code_point) {
    return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_WHITE_SPACE) != 0;
}

// Needs `pos` below the size, since U8_NEXT reads a byte before checking the end. It moves `pos`
// past what it read: at C3 A9 it returns U+00E9 and adds 2.
char32_t next_code_point(std::string_view utf8, std::size_t& pos) {
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    auto i = static_cast<int32_t>(pos);
    UChar32 c;
    U8_NEXT(s, i, static_cast<int32_t>(utf8.size()), c);
    pos = static_cast<std::size_t>(i);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// The result views the caller's bytes, so it lives no longer than they do.
std::string_view trim_white_space(std::string_view utf8) {
    std::size_t begin = 0;
    while (begin < utf8.size()) {
        std::size_t next = begin;
        if (!is_white_space(next_code_point(utf8, next))) break;
        begin = next;
    }
    std::size_t end = utf8.size();
    while (end > begin) {
        // Step back to the start of the previous code point.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80) --start;
        std::size_t probe = start;
        if (!is_white_space(next_code_point(utf8, probe))) break;
        // For "a" plus U+3000 (E3 80 80), `end` drops from 4 to 1 in one step.
        end = start;
    }
    return utf8.substr(begin, end - begin);
}

} // namespace lumivane::text
