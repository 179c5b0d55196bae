// With LUMIVANE_MAKE_TREE set to a path, this test program makes that folder (which must not exist
// yet) and a tree below it with the system's own calls, and ends, running no test. The end-to-end
// script cleans such a tree, which can hold no host link, and compares the counts with the Linux
// build's run over the same layout. One step per line of standard input, "/" between folders:
//   dir REL             a folder (its parents must exist)
//   file SIZE REL       a file of SIZE bytes
//   age SECONDS REL     last written SECONDS ago
//   readonly REL        the read-only attribute set
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/paths.hpp"

namespace {

// A relative name with "/" between folders as the system's path, by the program's own conversion.
std::wstring wide(const std::string& utf8) {
    std::wstring out = lumivane::platform::path_from_utf8(utf8).native();
    std::replace(out.begin(), out.end(), L'/', L'\\');
    return out;
}

bool make_file(const std::wstring& path, std::size_t size) {
    HANDLE h =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const std::string data(size, 'x');
    DWORD written = 0;
    const bool ok = size == 0 || ::WriteFile(h, data.data(), static_cast<DWORD>(size), &written, nullptr);
    ::CloseHandle(h);
    return ok && (size == 0 || written == size);
}

bool set_age(const std::wstring& path, long long seconds) {
    HANDLE h = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks{};
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    ticks.QuadPart -= static_cast<ULONGLONG>(seconds * 10'000'000LL);
    const FILETIME time{ticks.LowPart, ticks.HighPart};
    const bool ok = ::SetFileTime(h, nullptr, nullptr, &time);
    ::CloseHandle(h);
    return ok;
}

bool set_read_only(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           ::SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
}

// One step; false (with the reason on standard error) when it could not be done.
bool apply_step(const std::wstring& root, const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    long long number = 0;
    if (verb == "file" || verb == "age")
        in >> number;
    std::string relative;
    std::getline(in >> std::ws, relative);
    if (!in && !in.eof()) {
        std::cerr << "tree maker: cannot read \"" << line << "\"\n";
        return false;
    }
    const std::wstring path = root + L"\\" + wide(relative);
    bool ok = false;
    if (verb == "dir")
        ok = ::CreateDirectoryW(path.c_str(), nullptr) != 0;
    else if (verb == "file")
        ok = number >= 0 && make_file(path, static_cast<std::size_t>(number));
    else if (verb == "age")
        ok = set_age(path, number);
    else if (verb == "readonly")
        ok = set_read_only(path);
    if (!ok)
        std::cerr << "tree maker: \"" << line << "\" failed (error " << ::GetLastError() << ")\n";
    return ok;
}

const bool tree_maker = [] {
    wchar_t root[32768];
    const DWORD length = ::GetEnvironmentVariableW(L"LUMIVANE_MAKE_TREE", root, 32768);
    if (length == 0 || length >= 32768)
        return false;
    bool ok = ::CreateDirectoryW(root, nullptr) != 0;
    if (!ok)
        std::cerr << "tree maker: cannot make the root folder (error " << ::GetLastError() << ")\n";
    for (std::string line; std::getline(std::cin, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (ok && !line.empty())
            ok = apply_step(std::wstring(root, length), line);
    }
    // exit, not ExitProcess: the test program's own temporary folders are removed on the way out.
    std::exit(ok ? 0 : 1);
}();

} // namespace
