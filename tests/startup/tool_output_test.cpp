/*
 * Checks how the text printed by the registry tool is turned into values, from single lines up to
 * whole captures. The lower steps split output into lines and lines into tokens; above them, a
 * value line is read as name, type and data, or as every split it allows. Most tests run a table
 * of inputs with expected results and print the input when one fails. The recorded capture serves
 * both the line splitting and the full listing.
 */
#include <gtest/gtest.h>

#include "runner/tool_output.hpp"
#include "startup/registry.hpp"

using namespace lumivane;

namespace {

using Lines = std::vector<std::string>;

// A recorded query of a Run key holding two values, byte for byte as the tool printed it.
constexpr std::string_view kTwoValueCapture =
    "\r\n"
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
    "    Alpha    REG_SZ    C:\\a.exe\r\n"
    "    Beta Tool    REG_EXPAND_SZ    ...\r\n"
    "\r\n";

// Only a line feed ends a line, and a single carriage return before it is dropped: "A\r\r\n" gives
// "A\r", and a lone "\r" stays in the text. A final line feed opens no further line, so "\n\n"
// gives two empty lines, not three.
TEST(ToolOutput, SplitsLinesAtLineFeeds) {
    struct Case {
        std::string text;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"A\r\nB\n", {"A", "B"}},
        {"A\n\nB", {"A", "", "B"}},
        {"A\rB\n", {"A\rB"}},
        {"A\r\r\n", {"A\r"}},
        {"\r\n", {""}},
        {"no end", {"no end"}},
        {"\n\n", {"", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split_output_lines(c.text), c.lines) << c.text;
    // The five are the empty first line, the key, the two values and the empty last line.
    EXPECT_EQ(split_output_lines(kTwoValueCapture).size(), 5u);
}

// Runs of white space give no empty tokens, and wide or no-break spaces separate like plain ones.
// The replacement character is ordinary text.
TEST(ToolOutput, TokensSplitAtEveryUnicodeWhiteSpace) {
    struct Case {
        std::string line;
        Lines tokens;
    } cases[] = {
        {"", {}},
        {" \t \u3000 ", {}},
        {"  a  b\tc ", {"a", "b", "c"}},
        {"a\u00A0b\u3000c\u2003d", {"a", "b", "c", "d"}},
        {"x\u200By", {"x\u200By"}}, // zero-width space is no White_Space
        {"\xEF\xBF\xBD one", {"\xEF\xBF\xBD", "one"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split_value_tokens(c.line), c.tokens) << c.line;
}

// In the tool's layout four spaces stand before the name and on both sides of the type; further
// spaces belong to the text beside them. Six spaces after REG_SZ therefore leave two at the start
// of the data, and five after "Trailing" leave one at the end of the name. The first gap followed
// by a type word ends the name, so later ones stay in the data.
TEST(ToolOutput, ValueLinesKeepWholeNamesAndExactData) {
    struct Case {
        std::string line;
        bool parses;
        std::string name, type, data;
    } cases[] = {
        {"    Updater    REG_SZ    C:\\Tools\\upd.exe /quiet", true, "Updater", "REG_SZ",
         "C:\\Tools\\upd.exe /quiet"},
        {"    My Tool    REG_SZ    x.exe", true, "My Tool", "REG_SZ", "x.exe"},
        {"    Microsoft Edge Update    REG_SZ    \"C:\\Program Files\\e.exe\" /c", true,
         "Microsoft Edge Update", "REG_SZ", "\"C:\\Program Files\\e.exe\" /c"},
        {"    Spaced    REG_SZ      a   b  ", true, "Spaced", "REG_SZ", "  a   b  "},
        {"    Trailing     REG_SZ    t.exe", true, "Trailing ", "REG_SZ", "t.exe"},
        {"    Multi    REG_MULTI_SZ    a\\0b", true, "Multi", "REG_MULTI_SZ", "a\\0b"},
        {"    Data has REG_    REG_SZ    x    REG_SZ    y", true, "Data has REG_", "REG_SZ",
         "x    REG_SZ    y"},
        // Empty data, or data of spaces only: no value line, in either layout.
        {"    Empty    REG_SZ    ", false, "", "", ""},
        {"    Empty    REG_SZ", false, "", "", ""},
        {"    Blank    REG_SZ       ", false, "", "", ""},
        {"Empty REG_SZ", false, "", "", ""},
        {"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", false, "", "", ""},
        {"", false, "", "", ""},
        // Not the tool's layout: tokens, the data joined by single spaces.
        {"\tName\tREG_SZ\tC:\\x.exe   --flag  ", true, "Name", "REG_SZ", "C:\\x.exe --flag"},
        {"  My Tool  REG_SZ  x.exe", true, "My", "Tool", "REG_SZ x.exe"},
        {"    Name    TYPE    data", true, "Name", "TYPE", "data"},
    };
    for (const auto& c : cases) {
        auto value = parse_value_line(c.line);
        // Stops on a mismatch, so the fields below are read only from a value that exists;
        // rejected lines have none to compare.
        ASSERT_EQ(value.has_value(), c.parses) << c.line;
        if (!value)
            continue;
        EXPECT_EQ(value->name, c.name) << c.line;
        EXPECT_EQ(value->type, c.type) << c.line;
        EXPECT_EQ(value->data, c.data) << c.line;
    }
}

// A name may itself contain a gap and a type word, so one line can be split in several places; the
// readings come with the shortest name first. Unlike parse_value_line, this accepts empty data and
// does not fall back to tokens.
TEST(ToolOutput, EveryReadingOfALineThatHoldsAColumnGapAndATypeWord) {
    using Reading = std::vector<std::string>;
    struct Case {
        std::string line;
        std::vector<Reading> readings;
    } cases[] = {
        {"    Plain    REG_SZ    p.exe", {{"Plain", "REG_SZ", "p.exe"}}},
        {"    A    REG_SZ    C:\\fake.exe    REG_SZ    C:\\real.exe",
         {{"A", "REG_SZ", "C:\\fake.exe    REG_SZ    C:\\real.exe"},
          {"A    REG_SZ    C:\\fake.exe", "REG_SZ", "C:\\real.exe"}}},
        {"    HKEY_X    REG_SZ", {{"HKEY_X", "REG_SZ", ""}}},
        {"HKEY_CURRENT_USER\\Software\\A    REG_SZ    b", {}}, // a key line is never in columns
        {"  Two  REG_SZ  x", {}},
    };
    for (const auto& c : cases) {
        std::vector<Reading> got;
        // Plain string vectors let the test framework compare the readings and print them.
        for (const auto& r : value_line_readings(c.line))
            got.push_back({r.name, r.type, r.data});
        EXPECT_EQ(got, c.readings) << c.line;
    }
}

// Of the capture's five lines only the two values remain, in the order printed.
TEST(ToolOutput, ListedValuesOfRecordedCaptures) {
    auto values = listed_values(kTwoValueCapture);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].name, "Alpha");
    EXPECT_EQ(values[0].type, "REG_SZ");
    EXPECT_EQ(values[0].data, "C:\\a.exe");
    EXPECT_EQ(values[1].name, "Beta Tool");
    EXPECT_EQ(values[1].type, "REG_EXPAND_SZ");
    EXPECT_EQ(values[1].data, "...");

    // An existing key without values prints a single empty line.
    EXPECT_TRUE(listed_values("\r\n").empty());
    EXPECT_TRUE(listed_values("").empty());

    // Subkey lines are full paths and are no values, however many tokens they have.
    auto with_subkeys =
        listed_values("\r\nHKEY_LOCAL_MACHINE\\Software\\X\r\n    V    REG_SZ    v.exe\r\n\r\n"
                      "HKEY_LOCAL_MACHINE\\Software\\X\\Sub Key With Spaces\r\n");
    // Split into tokens, the subkey line would pass for a value of type "Key" with the data "With
    // Spaces", so key paths have to be recognised first.
    ASSERT_EQ(with_subkeys.size(), 1u);
    EXPECT_EQ(with_subkeys[0].name, "V");
}

} // namespace
