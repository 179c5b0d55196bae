/*
 * Checks by fixed pairs of input and result how text is lower-cased, how broken UTF-8 is repaired
 * and how white space is told apart and trimmed.
 */
#include <gtest/gtest.h>

#include "platform/text.hpp"

using namespace lumivane;

namespace {

TEST(Text, FullLowerCase) {
    EXPECT_EQ(text::to_lower("CHROME.EXE"), "chrome.exe");
    EXPECT_EQ(text::to_lower("ÄÖÜ Straße"), "äöü straße");
    EXPECT_EQ(text::to_lower("İ"), "i\xCC\x87"); // one code point becomes two
    EXPECT_EQ(text::to_lower("ΑΣ"), "ας");       // final sigma
    EXPECT_EQ(text::to_lower("THUMBCACHE_32.DB"), "thumbcache_32.db");
    // Lower-casing also repairs: the stray byte becomes U+FFFD. The literals are split because
    // \xFFB would read as one hex escape.
    EXPECT_EQ(text::to_lower("a\xFF" "B"), "a\xEF\xBF\xBD" "b");
}

TEST(Text, RepairReplacesEachMaximalSubpart) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"a\x80z", "a\xEF\xBF\xBDz"},
        {"\xE2\x82", "\xEF\xBF\xBD"},                      // truncated 3-byte sequence is one subpart
        {"\xF0\x9F\x98", "\xEF\xBF\xBD"},                  // truncated 4-byte sequence
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // overlong: two replacements
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate: three
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::repair_utf8(c.in), c.out);
        // A string counts as valid exactly when repair leaves it unchanged: true for the first two
        // cases, false for the other five.
        EXPECT_EQ(text::is_valid_utf8(c.in), c.in == c.out);
    }
}

TEST(Text, WhiteSpaceIsUnicodes) {
    for (char32_t c : {U' ', U'\t', U'\n', U'\r', U'\v', U'\f', U'\u0085', U'\u00A0', U'\u2003', U'\u3000'})
        EXPECT_TRUE(text::is_white_space(c)) << static_cast<unsigned>(c);
    // U+200B and U+FEFF are invisible but lack Unicode's White_Space property.
    for (char32_t c : {U'a', U'\u200B', U'\uFEFF', U'_'}) EXPECT_FALSE(text::is_white_space(c));
    EXPECT_EQ(text::trim_white_space("\u3000\t a b \u00A0\r\n"), "a b");
    EXPECT_EQ(text::trim_white_space(" \u2003 "), "");
}

} // namespace
