/*
 * Converts names between 16-bit units and WTF-8 bytes, one code point per loop step in each
 * direction. Encoding joins a high surrogate with the low one after it and passes a lone surrogate
 * on as a code point of its own. Decoding is strict: the first malformed sequence makes the whole
 * result empty, so no partial name comes back.
 */
#include "platform/windows/wtf8.hpp"

#include <cstdint>

#include "text/text.hpp"

namespace lumivane::platform::windows {

namespace {

bool is_high_surrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool is_low_surrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

std::string wtf8_from_wide(std::wstring_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = static_cast<char16_t>(units[i]);
        if (is_high_surrogate(c) && i + 1 < units.size() &&
            is_low_surrogate(static_cast<char16_t>(units[i + 1]))) {
            const char32_t low = static_cast<char16_t>(units[++i]);
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        }
        text::append_utf8(out, c);
    }
    return out;
}

std::optional<std::wstring> wide_from_wtf8(std::string_view bytes) {
    std::wstring out;
    // Enough for the whole result, since a four-byte sequence yields two units and shorter ones
    // yield one.
    out.reserve(bytes.size());
    bool after_high = false; // the last unit written was a lone high surrogate
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        std::size_t length = 0;
        char32_t c = 0;
        char32_t min = 0;
        if (lead < 0x80)
            length = 1, c = lead;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2, c = lead & 0x1Fu, min = 0x80;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3, c = lead & 0x0Fu, min = 0x800;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4, c = lead & 0x07u, min = 0x10000;
        else
            return std::nullopt;
        if (bytes.size() - i < length)
            return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<std::uint8_t>(bytes[i + k]);
            if ((b & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (b & 0x3Fu);
        }
        // The minimum rejects overlong spellings: E0 80 80 decodes to 0, below 0x800. The upper
        // bound catches F4 90 80 80, which would be 0x110000.
        if (c < min || c > 0x10FFFF)
            return std::nullopt;
        // A pair spelled as two separate surrogates would come back as one four-byte sequence.
        if (after_high && is_low_surrogate(c))
            return std::nullopt;
        after_high = is_high_surrogate(c);
        if (c >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(c);
        }
        i += length;
    }
    return out;
}

} // namespace lumivane::platform::windows
