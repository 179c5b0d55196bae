// The tables in src/text/ are generated from ICU; these tests hold the module to ICU's answers for
// every code point, so a stale table or a slip in the casing context shows up here. Linux only.
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/text.hpp"

using namespace lumivane;

namespace {

std::string utf8(char32_t c) {
    std::string out(4, '\0');
    int32_t n = 0;
    U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(out.data()), n, static_cast<UChar32>(c));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string icu_repair(std::string_view bytes) {
    std::string out;
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    auto length = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(bytes.data() + start, static_cast<std::size_t>(i - start));
    }
    return out;
}

std::string icu_lower(const std::string& valid_utf8) {
    UErrorCode status = U_ZERO_ERROR;
    std::u16string src(valid_utf8.size() + 1, u'\0');
    int32_t units = 0;
    u_strFromUTF8(src.data(), static_cast<int32_t>(src.size()), &units, valid_utf8.data(),
                  static_cast<int32_t>(valid_utf8.size()), &status);
    std::u16string lower(static_cast<std::size_t>(units) * 3 + 4, u'\0');
    int32_t lower_units =
        u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), src.data(), units, "", &status);
    std::string out(static_cast<std::size_t>(lower_units) * 3 + 1, '\0');
    int32_t bytes = 0;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &bytes, lower.data(), lower_units, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    out.resize(static_cast<std::size_t>(bytes));
    return out;
}

bool is_scalar(char32_t c) {
    return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF);
}

TEST(TextAgreesWithIcu, LowerCaseOfEveryCodePoint) {
    int mismatches = 0;
    for (char32_t c = 0; c <= 0x10FFFF && mismatches < 10; ++c) {
        if (!is_scalar(c))
            continue;
        std::string s = utf8(c);
        std::string expected = icu_lower(s);
        std::string actual = text::to_lower(s);
        if (actual != expected) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
            ++mismatches;
        }
    }
}

// Capital sigma's lower case depends on its neighbours: "cΣ" tells whether c counts as a cased
// letter, "AcΣ" whether it is skipped as case-ignorable. Together they cover every code point's class.
TEST(TextAgreesWithIcu, FinalSigmaContextOfEveryCodePoint) {
    int mismatches = 0;
    for (char32_t c = 0; c <= 0x10FFFF && mismatches < 10; ++c) {
        if (!is_scalar(c))
            continue;
        for (const std::string& s : {utf8(c) + "\u03A3", "A" + utf8(c) + "\u03A3", "A\u03A3" + utf8(c)}) {
            if (text::to_lower(s) != icu_lower(s)) {
                ADD_FAILURE() << "context U+" << std::hex << static_cast<unsigned>(c);
                ++mismatches;
                break;
            }
        }
    }
}

TEST(TextAgreesWithIcu, WhiteSpaceOfEveryCodePoint) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        ASSERT_EQ(text::is_white_space(c),
                  u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0)
            << "U+" << std::hex << static_cast<unsigned>(c);
}

// Every sequence of one or two bytes, and every lead byte followed by boundary values of each trail
// range: the first and last byte of each range and the bytes just outside them.
TEST(TextAgreesWithIcu, RepairOfMalformedSequences) {
    std::vector<std::string> inputs;
    for (int a = 0; a < 256; ++a) {
        inputs.push_back(std::string(1, static_cast<char>(a)));
        for (int b = 0; b < 256; ++b)
            inputs.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
    const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                   0xA0, 0xBF, 0xC0, 0xC2, 0xF4, 0xFF};
    for (int lead = 0xC0; lead < 256; ++lead)
        for (unsigned char b : edges)
            for (unsigned char c : edges) {
                std::string three{static_cast<char>(lead), static_cast<char>(b), static_cast<char>(c)};
                inputs.push_back(three);
                for (unsigned char d : edges)
                    inputs.push_back(three + static_cast<char>(d));
            }
    for (const auto& in : inputs) {
        std::string expected = icu_repair(in);
        ASSERT_EQ(text::repair_utf8(in), expected) << testing::PrintToString(in);
        ASSERT_EQ(text::is_valid_utf8(in), expected == in) << testing::PrintToString(in);
    }
}

} // namespace
