/*
 * Checks the decoders that turn parsed JSON arguments into typed values or an error text.
 * Json::parse runs first, so each decoder sees well-formed JSON and judges only its type, range
 * and shape. Refusals are mostly compared by how the message starts, and in full where the choice
 * between two errors matters.
 */
#include <gtest/gtest.h>

#include "records/arguments.hpp"

using namespace lumivane;
using Json = nlohmann::json;

namespace {

TEST(DecodePid, AcceptsWholeNumbersInRangeOnly) {
    EXPECT_EQ(decode_pid(Json::parse("1234")).value(), 1234u);
    EXPECT_EQ(decode_pid(Json::parse("0")).value(), 0u);
    // The minus sign makes the parser store a signed integer, so zero has to be accepted from that
    // form too.
    EXPECT_EQ(decode_pid(Json::parse("-0")).value(), 0u);
    // The largest 32-bit value; 4294967296 in the table below is the first one refused.
    EXPECT_EQ(decode_pid(Json::parse("4294967295")).value(), 4294967295u);

    // Numbers written with a point or exponent are parsed as floating point, so 1234.0 is a wrong
    // type although it is whole. The wrong values are integers outside 0 to 4294967295. Cut to 32
    // bits, 4294967296 would become 0 and 18446744073709551615 would become 4294967295, so the
    // range must be checked before narrowing.
    struct Case {
        const char* text;
        const char* starts;
    } refused[] = {
        {"1234.0", "invalid type"},
        {"1e3", "invalid type"},
        {"\"1234\"", "invalid type"},
        {"true", "invalid type"},
        {"null", "invalid type"},
        {"[1]", "invalid type"},
        {"{}", "invalid type"},
        {"-1", "invalid value"},
        {"4294967296", "invalid value"},
        {"18446744073709551615", "invalid value"},
        {"-9223372036854775808", "invalid value"},
    };
    for (const auto& c : refused) {
        auto r = decode_pid(Json::parse(c.text));
        ASSERT_FALSE(r) << c.text;
        EXPECT_TRUE(r.error().starts_with(c.starts)) << c.text << ": " << r.error();
    }
}

TEST(DecodeMode, TakesAnyStringUnchanged) {
    // Blanks and capitals survive and the empty string passes: deciding whether the text names a
    // mode is not done here.
    EXPECT_EQ(decode_mode(Json::parse("\" PERFormance \"")).value(), " PERFormance ");
    EXPECT_EQ(decode_mode(Json::parse("\"\"")).value(), "");
    for (const char* text : {"1", "null", "[\"quiet\"]", "{}", "false"})
        EXPECT_FALSE(decode_mode(Json::parse(text))) << text;
}

TEST(DecodeStartTime, ReadsTheListedDigitsExactly) {
    // Beyond 2^53, where a page number would have rounded it.
    EXPECT_EQ(decode_start_time(Json::parse("\"133485984000001234\"")).value().value, 133485984000001234u);
    // The largest 64-bit value; one more, in the list below, is refused rather than wrapped to 0.
    EXPECT_EQ(decode_start_time(Json::parse("\"18446744073709551615\"")).value().value,
              18446744073709551615u);
    // A plain JSON number is taken as well as a string of digits.
    EXPECT_EQ(decode_start_time(Json::parse("42")).value().value, 42u);
    // A string must be digits from end to end, without sign, blank, prefix or fraction. A number
    // must be a whole one that is not negative.
    for (const char* text : {"\"\"", "\"-1\"", "\"+1\"", "\" 1\"", "\"1 \"", "\"0x10\"", "\"1.0\"",
                             "\"18446744073709551616\"", "-1", "1.5", "null", "true", "[\"1\"]"})
        EXPECT_FALSE(decode_start_time(Json::parse(text))) << text;
}

TEST(DecodeRequest, ObjectForm) {
    // Member order does not matter, and the unknown member "other" is ignored.
    auto r = decode_request(Json::parse(R"({"enabled":true,"id":"x","other":[1,2]})"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, "x");
    EXPECT_TRUE(r->enabled);

    EXPECT_EQ(decode_request(Json::parse(R"({"id":"x"})")).error(), "missing field `enabled`");
    EXPECT_EQ(decode_request(Json::parse(R"({})")).error(), "missing field `id`");
    // A missing id is named before a missing enabled.
    EXPECT_EQ(decode_request(Json::parse(R"({"zzz":1})")).error(), "missing field `id`");
    // Members are visited in key order, so the wrong `enabled` is found before the wrong `id`.
    auto both_wrong = decode_request(Json::parse(R"({"id":5,"enabled":"yes"})"));
    ASSERT_FALSE(both_wrong);
    // The message quotes the offending value, which shows that it was `enabled` that was refused
    // and not the 5 in `id`.
    EXPECT_NE(both_wrong.error().find("string \"yes\""), std::string::npos) << both_wrong.error();
    // A wrong type is refused even when the other field is missing.
    EXPECT_TRUE(decode_request(Json::parse(R"({"id":1})")).error().starts_with("invalid type"));
}

TEST(DecodeRequest, ArrayFormAndOtherTypes) {
    // The array form goes by position: id first, then enabled.
    auto r = decode_request(Json::parse(R"(["x",false])"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, "x");
    EXPECT_FALSE(r->enabled);

    struct Case {
        const char* text;
        const char* starts;
    } refused[] = {
        {R"([])", "invalid length 0"},
        {R"(["x"])", "invalid length 1"},
        {R"(["x",true,1])", "invalid length 3, expected fewer elements"},
        {R"([true,"x"])", "invalid type"},
        {R"(["x","true"])", "invalid type"},
        // The elements are read before the length is judged: a wrong second element wins.
        {R"(["x",1,2])", "invalid type"},
        {R"("x")", "invalid type"},
        {R"(1)", "invalid type"},
        {R"(null)", "invalid type"},
    };
    // With ["x",true,1] both elements are good, so the length is what gets reported; with
    // [true,"x"] the first element already fails on its type.
    for (const auto& c : refused) {
        auto result = decode_request(Json::parse(c.text));
        ASSERT_FALSE(result) << c.text;
        EXPECT_TRUE(result.error().starts_with(c.starts)) << c.text << ": " << result.error();
    }
}

} // namespace
