#include <gtest/gtest.h>

#include "text/text.hpp"

using namespace lumivane;

namespace {

TEST(Text, FullLowerCase) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"CHROME.EXE", "chrome.exe"},
        {"ÄÖÜ Straße", "äöü straße"},
        {"İ", "i\xCC\x87"},           // one code point becomes two
        {"ΑΣ", "ας"},                 // final sigma
        {"ΣΑΣ", "σας"},               // only the last one is final
        {"Σ", "σ"},                   // alone it is not final
        {"ΑΣ.", "ας."},               // punctuation after it is not a letter
        {"ΑΣ'Α", "ασ'α"},             // an apostrophe is case-ignorable: a letter still follows
        {"Α'Σ", "α'ς"},               // ... and before it
        {"\u212A", "k"},              // Kelvin sign
        {"\u2126", "\u03C9"},         // Ohm sign
        {"\U00010400", "\U00010428"}, // outside the BMP (Deseret)
        {"THUMBCACHE_32.DB", "thumbcache_32.db"},
        {"a\xFF"
         "B",
         "a\xEF\xBF\xBD"
         "b"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::to_lower(c.in), c.out) << c.in;
}

TEST(Text, RepairReplacesEachMaximalSubpart) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"}, // U+10FFFF is the last valid one
        {"a\x80z", "a\xEF\xBF\xBDz"},
        {"\xE2\x82", "\xEF\xBF\xBD"},     // truncated 3-byte sequence is one subpart
        {"\xF0\x9F\x98", "\xEF\xBF\xBD"}, // truncated 4-byte sequence
        {"\xF0\x9F\x98"
         "a",
         "\xEF\xBF\xBD"
         "a"},                                                    // ... followed by more text
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong: two replacements
        {"\xE0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // overlong 3-byte
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate: three
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // above U+10FFFF
        {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::repair_utf8(c.in), c.out);
        EXPECT_EQ(text::is_valid_utf8(c.in), c.in == c.out);
    }
}

TEST(Text, NextCodePointDecodesAndSkipsMaximalSubparts) {
    std::string s = "a\xC3\xA9\xE2\x82\xF0\x9F\x98\x80";
    std::size_t pos = 0;
    EXPECT_EQ(text::next_code_point(s, pos), U'a');
    EXPECT_EQ(pos, 1u);
    EXPECT_EQ(text::next_code_point(s, pos), U'\u00E9');
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(text::next_code_point(s, pos), U'\uFFFD'); // E2 82 cut short by F0
    EXPECT_EQ(pos, 5u);
    EXPECT_EQ(text::next_code_point(s, pos), U'\U0001F600');
    EXPECT_EQ(pos, s.size());
}

TEST(Text, WhiteSpaceIsUnicodes) {
    for (char32_t c : {U' ', U'\t', U'\n', U'\r', U'\v', U'\f', U'\u0085', U'\u00A0', U'\u1680', U'\u2003',
                       U'\u2028', U'\u3000'})
        EXPECT_TRUE(text::is_white_space(c)) << static_cast<unsigned>(c);
    for (char32_t c : {U'a', U'\u200B', U'\uFEFF', U'_', U'\u180E', char32_t{0x10FFFF}})
        EXPECT_FALSE(text::is_white_space(c)) << static_cast<unsigned>(c);
    EXPECT_EQ(text::trim_white_space("\u3000\t a b \u00A0\r\n"), "a b");
    EXPECT_EQ(text::trim_white_space(" \u2003 "), "");
    EXPECT_EQ(text::trim_white_space("\u00E9"), "\u00E9");
}

} // namespace
