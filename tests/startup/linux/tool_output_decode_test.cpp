// Tools on this host write UTF-8; what is not UTF-8 is replaced, and the line still parses. (Windows
// tools write in the console code page, which the Windows suite checks.)
#include <gtest/gtest.h>

#include "runner/tool_output.hpp"

using namespace lumivane;

namespace {

TEST(ToolOutput, DecodeReplacesEachInvalidSequenceAndStillParses) {
    // "Caf\xE9" is Latin-1 text that is not UTF-8.
    std::string decoded = decode_tool_output("    Caf\xE9    REG_SZ    C:\\caf\xE9\xE9.exe\r\n");
    EXPECT_EQ(decoded, "    Caf\xEF\xBF\xBD    REG_SZ    C:\\caf\xEF\xBF\xBD\xEF\xBF\xBD.exe\r\n");
    auto value = parse_value_line(split_output_lines(decoded).at(0));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->name, "Caf\xEF\xBF\xBD");
    EXPECT_EQ(value->data, "C:\\caf\xEF\xBF\xBD\xEF\xBF\xBD.exe");
}

} // namespace
