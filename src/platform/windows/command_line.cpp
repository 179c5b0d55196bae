#include "platform/windows/command_line.hpp"

namespace lumivane::platform::windows {

std::wstring quote_argument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only right before a quote: there each one is doubled and the
        // quote itself escaped; elsewhere they stay as they are.
        if (c == L'"')
            quoted.append(backslashes * 2 + 1, L'\\');
        else
            quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // Before the closing quote every trailing backslash is doubled.
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring command_line(const std::wstring& program, const std::vector<std::wstring>& arguments) {
    // The program name is read by simpler rules (up to the next quote, no escapes); a name holding a
    // quote cannot be a file name, so plain quoting is enough.
    std::wstring line = L"\"" + program + L"\"";
    for (const auto& argument : arguments)
        line += L" " + quote_argument(argument);
    return line;
}

} // namespace lumivane::platform::windows
