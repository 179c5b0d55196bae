#pragma once
// Text rules for the output of the registry tool: bytes to text, text to lines, a value line to
// name, type and data. Pure functions of their input.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane {

/// One value line of a registry query.
struct RegValueLine {
    std::string name;
    std::string type; ///< as the tool prints it (REG_SZ and the like)
    std::string data;
};

/// Reads captured output as text: converted from the console code page where tools write in one
/// (Windows), then read as UTF-8 with each maximal invalid subsequence replaced by U+FFFD.
std::string decode_tool_output(std::string_view bytes);

/// Cuts after each line feed, removing it and one carriage return directly before it. A last piece
/// without a line feed is a line too; a text ending in a line feed gives no empty line after it.
std::vector<std::string> split_output_lines(std::string_view text);

/// Cuts at every White_Space character, dropping empty pieces.
std::vector<std::string> split_value_tokens(std::string_view line);

/// Every way to read a line in the tool's own column layout (four spaces, name, four spaces, a "REG_"
/// type, four spaces, data), the way `parse_value_line` takes first. The tool prints a name or data as
/// it is, so one that holds four spaces and a type word itself gives a line that reads more than one
/// way; then only the tool, asked for each candidate name, can tell which is true.
std::vector<RegValueLine> value_line_readings(std::string_view line);

/// The name of a line in the tool's own column layout (four spaces, name, four spaces, a "REG_"
/// type), also when its data is empty and `parse_value_line` therefore gives nothing.
std::optional<std::string> value_line_name(std::string_view line);

/// Parses a value line. The tool's own layout comes first: four spaces, the name, four spaces, a type
/// beginning with "REG_", four spaces and the data, so names with spaces and the exact data come
/// through. A line in any other shape is read as tokens: name, type, then the rest joined by single
/// spaces. Nothing when there is no data (fewer than three tokens).
std::optional<RegValueLine> parse_value_line(std::string_view line);

} // namespace lumivane
