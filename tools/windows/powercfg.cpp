// `powercfg.exe` for the Windows build's tests (Wine has no power-scheme tool): it answers the two
// operations the program uses the way Windows' own tool does, so that the power commands run end to
// end. Built only with the tests and never installed.
//
//  - `/getactivescheme` prints "Power Scheme GUID: <guid>  (<name>)" and a line break; under a German
//    user interface the label and the three standard names are German ("Höchstleistung"). Like
//    Windows' console tools it writes UTF-16 to a console, and otherwise the console's output code
//    page, or the OEM code page when it has no console (850 for German), never UTF-8.
//  - `/setactive` (or `/s`) takes a scheme's GUID or one of the aliases SCHEME_MIN, SCHEME_BALANCED,
//    SCHEME_MAX, prints nothing and exits 0; an unknown scheme fails with exit code 1.
//
// The active scheme is kept in a UTF-8 file, "<guid>[ <name>]" (a name is shown for a scheme that is
// none of the three standard ones): the file named by LUMIVANE_TEST_POWERCFG_STATE, or
// powercfg-state.txt beside this program. With no file the active scheme is Balanced.
// LUMIVANE_TEST_POWERCFG_FAIL=getactivescheme or =setactive makes that operation fail as a refusal
// (exit code 1), as a locked-down machine does.
#include <windows.h>

#include <shellapi.h>

#include <array>
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct Scheme {
    std::wstring_view guid;
    std::wstring_view alias;
    std::wstring_view english;
    std::wstring_view german;
};

constexpr std::array<Scheme, 3> kSchemes{{
    {L"381b4222-f694-41f0-9685-ff5bb260df2e", L"scheme_balanced", L"Balanced", L"Ausbalanciert"},
    {L"8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c", L"scheme_min", L"High performance", L"H\u00f6chstleistung"},
    {L"a1841308-3541-4fab-bc81-f71556f20b4a", L"scheme_max", L"Power saver", L"Energiesparmodus"},
}};

bool german() {
    return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_GERMAN;
}

std::wstring lower(std::wstring_view text) {
    std::wstring result(text);
    for (auto& c : result)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return result;
}

void write(DWORD stream, std::wstring_view text) {
    HANDLE handle = ::GetStdHandle(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty())
        return;
    DWORD done = 0;
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode)) {
        ::WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
        return;
    }
    UINT code_page = ::GetConsoleOutputCP();
    if (code_page == 0)
        code_page = ::GetOEMCP();
    const int units = static_cast<int>(text.size());
    const int size = ::WideCharToMultiByte(code_page, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(code_page, 0, text.data(), units, bytes.data(), size, nullptr, nullptr);
    ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
}

int fail(std::wstring_view message) {
    write(STD_OUTPUT_HANDLE, std::wstring(message) + L"\r\n");
    return 1;
}

std::wstring environment(const wchar_t* name) {
    std::wstring value(32767, L'\0');
    DWORD length = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    value.resize(length < value.size() ? length : 0);
    return value;
}

std::wstring state_file() {
    std::wstring configured = environment(L"LUMIVANE_TEST_POWERCFG_STATE");
    if (!configured.empty())
        return configured;
    std::wstring self(32767, L'\0');
    DWORD length = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    self.resize(length);
    return self.substr(0, self.find_last_of(L"\\/") + 1) + L"powercfg-state.txt";
}

// The file's first line, or nothing when there is no file; false when it cannot be read.
bool read_state(std::wstring& line) {
    HANDLE file = ::CreateFileW(state_file().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    std::string bytes;
    std::array<char, 4096> buffer{};
    DWORD n = 0;
    while (::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr) && n > 0)
        bytes.append(buffer.data(), n);
    ::CloseHandle(file);
    bytes = bytes.substr(0, bytes.find_first_of("\r\n"));
    if (bytes.empty())
        return true;
    const int size = static_cast<int>(bytes.size());
    const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (units <= 0)
        return false;
    line.assign(static_cast<std::size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, line.data(), units);
    return true;
}

bool write_state(std::wstring_view guid) {
    std::string bytes;
    for (wchar_t c : guid)
        bytes += static_cast<char>(c); // a GUID is ASCII
    bytes += "\r\n";
    HANDLE file = ::CreateFileW(state_file().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD done = 0;
    bool written = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
                   done == bytes.size();
    return ::CloseHandle(file) && written;
}

bool refused(std::wstring_view operation) {
    return lower(environment(L"LUMIVANE_TEST_POWERCFG_FAIL")) == operation;
}

int refusal() {
    return fail(L"An unexpected error condition has occurred.  Unable to perform operation.  You may not "
                L"have permission to perform this operation.");
}

int get_active_scheme() {
    std::wstring stored;
    if (refused(L"getactivescheme") || !read_state(stored))
        return refusal();
    if (stored.empty())
        stored = kSchemes[0].guid;
    std::wstring guid = lower(stored.substr(0, stored.find(L' ')));
    std::wstring name = stored.find(L' ') == std::wstring::npos ? L"" : stored.substr(stored.find(L' ') + 1);
    for (const auto& scheme : kSchemes) {
        if (guid == scheme.guid)
            name = german() ? scheme.german : scheme.english;
    }
    std::wstring label = german() ? L"GUID des Energieschemas: " : L"Power Scheme GUID: ";
    write(STD_OUTPUT_HANDLE, label + guid + L"  (" + name + L")\r\n");
    return 0;
}

int set_active(std::wstring_view argument) {
    if (refused(L"setactive"))
        return refusal();
    std::wstring wanted = lower(argument);
    for (const auto& scheme : kSchemes) {
        if (wanted == scheme.guid || wanted == scheme.alias)
            return write_state(scheme.guid) ? 0 : refusal();
    }
    return fail(L"The power scheme, subgroup or setting specified does not exist.");
}

} // namespace

int main() {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr || count < 2)
        return fail(L"Invalid Parameters -- try \"/?\" for help");
    std::wstring_view first = arguments[1];
    std::wstring command =
        first.size() > 1 && (first[0] == L'/' || first[0] == L'-') ? lower(first.substr(1)) : L"";
    if (command == L"getactivescheme" && count == 2)
        return get_active_scheme();
    if ((command == L"setactive" || command == L"s") && count == 3)
        return set_active(arguments[2]);
    return fail(L"Invalid Parameters -- try \"/?\" for help");
}
