/*
 * Converts between the program's UTF-8 text and native wide paths, and gathers the system's
 * well-known folders. Both conversions replace what cannot be expressed rather than fail, so a
 * path with an unpaired surrogate does not survive a round trip.
 */
#include "platform/paths.hpp"

#include <shlobj.h>
#include <windows.h>

#include <vector>

#include "platform/windows/wtf8.hpp"
#include "text/text.hpp"

namespace lumivane::platform {

std::filesystem::path path_from_utf8(std::string_view utf8) {
    // Text that is not WTF-8 cannot name any file; its repaired form is the closest name it can mean.
    if (auto wide = windows::wide_from_wtf8(utf8))
        return std::filesystem::path(std::move(*wide));
    // The dereference relies on repaired text always converting.
    return std::filesystem::path(*windows::wide_from_wtf8(text::repair_utf8(utf8)));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    // Each unpaired surrogate becomes one U+FFFD (repairing its WTF-8 form would give three).
    std::wstring units = path.native();
    // A valid pair such as D83D DE00 is stepped over whole, while D83D followed by 0041 becomes
    // FFFD 0041.
    for (std::size_t i = 0; i < units.size(); ++i) {
        bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
        bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            ++i;
        else if (high || low)
            units[i] = 0xFFFD;
    }
    return windows::wtf8_from_wide(units);
}

PathStyle host_path_style() {
    return PathStyle::windows;
}

std::vector<NamedFolder> system_folders() {
    std::vector<NamedFolder> folders;
    const struct {
        int id;
        const char* what;
    } known[] = {
        {CSIDL_PROFILE, "the user's profile folder"},
        {CSIDL_APPDATA, "APPDATA"},
        {CSIDL_LOCAL_APPDATA, "LOCALAPPDATA"},
        {CSIDL_COMMON_APPDATA, "PROGRAMDATA"},
    };
    for (const auto& k : known) {
        wchar_t buffer[MAX_PATH + 1] = {};
        // DONT_VERIFY yields the path even where the folder does not exist; a folder the system
        // cannot name is left out of the list.
        if (::SHGetFolderPathW(nullptr, k.id | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, buffer) ==
                S_OK &&
            buffer[0] != L'\0')
            folders.push_back({k.what, std::filesystem::path(buffer)});
    }
    std::wstring windows(32768, L'\0');
    const UINT n = ::GetSystemWindowsDirectoryW(windows.data(), static_cast<UINT>(windows.size()));
    // On success n excludes the terminator; when the buffer is too small it is the size required,
    // so n at or above the buffer's size means no path was written.
    if (n > 0 && n < windows.size()) {
        windows.resize(n);
        folders.push_back({"the Windows folder", std::filesystem::path(windows)});
    }
    return folders;
}

} // namespace lumivane::platform
