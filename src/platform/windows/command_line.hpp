#pragma once
// A Windows child receives one command-line string and splits it itself, by the rules of
// CommandLineToArgvW and the C runtime. This builds that string so that each argument arrives whole.
#include <string>
#include <vector>

namespace lumivane::platform::windows {

/// `argument` quoted for a command line: unchanged when it needs no quotes, otherwise in double
/// quotes with backslashes doubled where they precede a quote and inner quotes escaped.
std::wstring quote_argument(const std::wstring& argument);

/// The program followed by each argument, quoted, separated by single spaces.
std::wstring command_line(const std::wstring& program, const std::vector<std::wstring>& arguments);

} // namespace lumivane::platform::windows
