#include "platform/disk_space.hpp"

#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/os_error.hpp"
#include "platform/paths.hpp"

namespace lumivane::platform {

namespace {

std::wstring variable(const wchar_t* name) {
    std::wstring value(32768, L'\0');
    const DWORD n = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0 || n >= value.size())
        return {};
    value.resize(n);
    return value;
}

// The root of the volume that holds `folder` ("C:\", or a folder where a volume is mounted).
std::wstring volume_root(const std::filesystem::path& folder) {
    std::wstring root(32768, L'\0');
    if (!::GetVolumePathNameW(folder.c_str(), root.data(), static_cast<DWORD>(root.size())))
        return {};
    root.resize(std::wcslen(root.c_str()));
    return root;
}

} // namespace

std::expected<VolumeSpace, std::string> volume_space(const std::filesystem::path& folder) {
    ULARGE_INTEGER to_caller{}, total{}, total_free{};
    if (!::GetDiskFreeSpaceExW(folder.c_str(), &to_caller, &total, &total_free))
        return std::unexpected(os_error_text(last_os_error()));
    VolumeSpace space;
    space.total_bytes = total.QuadPart;
    // What this user may still write: quotas make it less than the volume's free space.
    space.free_bytes = to_caller.QuadPart;
    const std::wstring root = volume_root(folder);
    DWORD serial = 0;
    if (!root.empty() &&
        ::GetVolumeInformationW(root.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) {
        char id[16];
        std::snprintf(id, sizeof id, "%08lx", static_cast<unsigned long>(serial));
        space.volume_id = id;
    } else {
        // No serial to be had: the volume's root folder tells volumes apart as well.
        space.volume_id = "root:" + path_to_utf8(std::filesystem::path(root));
    }
    return space;
}

std::filesystem::path system_drive_root() {
    std::wstring drive = variable(L"SystemDrive");
    if (drive.empty()) {
        // Not set in this environment: the drive of the Windows folder.
        std::wstring windows(32768, L'\0');
        const UINT n = ::GetSystemWindowsDirectoryW(windows.data(), static_cast<UINT>(windows.size()));
        drive = n >= 2 && n < windows.size() ? windows.substr(0, 2) : L"C:";
    }
    if (drive.back() != L'\\' && drive.back() != L'/')
        drive.push_back(L'\\');
    return std::filesystem::path(drive);
}

std::filesystem::path user_home() {
    if (std::wstring profile = variable(L"USERPROFILE"); !profile.empty())
        return std::filesystem::path(profile);
    wchar_t buffer[MAX_PATH + 1] = {};
    if (::SHGetFolderPathW(nullptr, CSIDL_PROFILE | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT,
                           buffer) == S_OK)
        return std::filesystem::path(buffer);
    return {};
}

} // namespace lumivane::platform
