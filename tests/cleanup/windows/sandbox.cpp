// The sandbox on Windows, made with the system's own calls only. No links are ever made here: Wine
// shows a link of the host file system as the object it points to.
#include "../sandbox.hpp"

#include "platform/paths.hpp"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace lumivane::testing {

namespace {

// Builds throwaway folder trees with chosen sizes, ages and attributes for the tests, and swaps
// the environment variables that name the folders to clean. A static guard caches the real
// temporary folder and then redirects the variables before main; each Sandbox makes its root under
// that cached folder and deletes it in its destructor. Names come in as UTF-8 with "/" and become
// native paths in operator/. Writing to a file or adding to a folder refreshes its last-write
// time, so ages are set last. fail() throws the system's last error; removal ignores failures.
[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

// Text as the system's 16-bit units, by the program's own conversion.
std::wstring wide(std::string_view utf8) {
    return platform::path_from_utf8(utf8).native();
}

// The absolute form that takes paths beyond MAX_PATH: "\\?\" and backslashes only.
std::wstring long_path(const std::filesystem::path& path) {
    std::wstring full(32768, L'\0');
    const DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // On success n leaves out the terminator; for a buffer that is too small it is the size
    // needed, so n >= size means the text was not written.
    if (n == 0 || n >= full.size())
        fail("GetFullPathNameW");
    full.resize(n);
    // The prefix switches off the system's own path clean-up, which is why GetFullPathNameW has to
    // resolve dots and turn "/" into "\" first. A path that already has the prefix is not given a
    // second one.
    return full.starts_with(L"\\\\?\\") ? full : L"\\\\?\\" + full;
}

// FILETIME counts 100-nanosecond ticks in two 32-bit halves, so the subtraction goes through a
// 64-bit union. An age of 60 s takes off 600,000,000 ticks; a negative age wraps round and gives a
// time in the future.
FILETIME filetime_ago(seconds age) {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    ULARGE_INTEGER ticks{};
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    ticks.QuadPart -= static_cast<ULONGLONG>(age.count() * 10'000'000LL);
    return {ticks.LowPart, ticks.HighPart};
}

void set_time(const std::wstring& path, seconds age) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder. Asking for attribute
    // access alone also works on read-only files, and full sharing avoids clashing with handles
    // that are open elsewhere.
    HANDLE h = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        fail("open for SetFileTime");
    const FILETIME time = filetime_ago(age);
    // The two nulls leave the creation and last-access times as they are.
    const bool ok = ::SetFileTime(h, nullptr, nullptr, &time);
    ::CloseHandle(h);
    if (!ok)
        fail("SetFileTime");
}

// CREATE_ALWAYS empties an existing file. With size 0 no write is made and written stays 0, which
// still equals size in the check below.
void make_file(const std::wstring& path, std::size_t size) {
    HANDLE h =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        fail("CreateFileW");
    const std::string data(size, 'x');
    DWORD written = 0;
    const bool ok = size == 0 || ::WriteFile(h, data.data(), static_cast<DWORD>(size), &written, nullptr);
    ::CloseHandle(h);
    if (!ok || written != size)
        fail("WriteFile");
}

// Removes a tree the tests made; read-only entries have the attribute taken off first.
void remove_tree(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    // DeleteFileW refuses a read-only file, so this has to come before the delete.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        ::SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        ::DeleteFileW(path.c_str());
        return;
    }
    WIN32_FIND_DATAW found{};
    HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // Following "." or ".." would recurse into the same folder or climb out of the tree.
            if (name != L"." && name != L"..")
                remove_tree(path + L"\\" + name);
        } while (::FindNextFileW(find, &found));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(path.c_str());
}

// The system's temporary folder as it was when the tests started, before the guard below pointed
// TEMP and TMP at its decoys.
const std::wstring& temp_base() {
    // Read once, on the first call, and kept for the whole run. GetTempPathW ends its result with
    // a backslash, so callers append a name directly.
    static const std::wstring base = [] {
        wchar_t buffer[MAX_PATH + 1];
        const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
        if (n == 0 || n > MAX_PATH)
            fail("GetTempPathW");
        return std::wstring(buffer, n);
    }();
    return base;
}

// The process id and tick count keep runs apart, and the counter separates calls within one tick.
// Only a name that is already taken leads to another try; other errors throw at once.
std::filesystem::path make_temp_folder(const wchar_t* prefix) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring path = temp_base() + prefix + L"-" + std::to_wstring(::GetCurrentProcessId()) +
                                  L"-" + std::to_wstring(::GetTickCount64()) + L"-" +
                                  std::to_wstring(++counter);
        if (::CreateDirectoryW(path.c_str(), nullptr))
            return path;
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            fail("CreateDirectoryW");
    }
    throw std::runtime_error("no fresh temporary folder");
}

// Before any test runs, point all six variables at folders that do not exist inside a fresh
// temporary folder, so that a cleanup run by mistake can never reach a real one.
struct FolderVariableGuard {
    // Members are initialised before the constructor body, so temp_base() caches the real folder
    // here while TEMP and TMP are still untouched. Were it first called later, sandboxes would be
    // placed under a decoy that does not exist.
    std::filesystem::path decoy = make_temp_folder(L"lumivane-cleanup-env");
    FolderVariableGuard() {
        for (const char* name : kFolderVariables) {
            const std::wstring value = (decoy / (L"unset-" + wide(name))).wstring();
            ::_wputenv_s(wide(name).c_str(), value.c_str()); // the C runtime's copy and the process's
        }
    }
    ~FolderVariableGuard() { remove_tree(long_path(decoy)); }
};
const FolderVariableGuard guard;

} // namespace

Sandbox::Sandbox() : m_root(make_temp_folder(L"lumivane-cleanup")) {}

Sandbox::~Sandbox() {
    // The long form is needed because deep_chain can leave paths beyond MAX_PATH under the root.
    remove_tree(long_path(m_root));
}

std::filesystem::path Sandbox::operator/(std::string_view relative) const {
    std::wstring native = wide(relative);
    std::replace(native.begin(), native.end(), L'/', L'\\');
    return m_root / native;
}

// Missing parent folders are made too, and they get the current time; call age_dirs_below
// afterwards if they must look old.
void Sandbox::file(std::string_view relative, std::size_t size, seconds age_ago) {
    const auto path = *this / relative;
    std::filesystem::create_directories(path.parent_path());
    make_file(path.wstring(), size);
    age(relative, age_ago);
}

void Sandbox::sparse_file(std::string_view relative, std::uint64_t size, std::size_t written,
                          seconds age_ago) {
    // Makes the parents and the real data first. With written 10 and size 1,000,000, the file then
    // grows so that bytes 10 to 999,999 read as zeros without being written.
    file(relative, written, age_ago);
    HANDLE h =
        ::CreateFileW((*this / relative).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        fail("CreateFileW");
    // Sparse where the file system allows it (Wine's files are sparse on the host in any case).
    DWORD returned = 0;
    ::DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    const bool ok = ::SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(h);
    ::CloseHandle(h);
    if (!ok)
        fail("SetEndOfFile");
    // Moving the end of the file refreshed its last-write time, so the age is set again.
    age(relative, age_ago);
}

void Sandbox::dir(std::string_view relative) {
    std::filesystem::create_directories(*this / relative);
}

// The new name comes first and the existing file second. The new name's folder must already exist.
void Sandbox::hard_link(std::string_view relative, std::string_view existing) {
    if (!::CreateHardLinkW((*this / relative).c_str(), (*this / existing).c_str(), nullptr))
        fail("CreateHardLinkW");
}

void Sandbox::make_read_only(std::string_view relative) {
    const auto path = (*this / relative).wstring();
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        !::SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_READONLY))
        fail("SetFileAttributesW");
}

void Sandbox::replace(std::string_view from, std::string_view to) {
    if (!::MoveFileExW((*this / from).c_str(), (*this / to).c_str(), MOVEFILE_REPLACE_EXISTING))
        fail("MoveFileExW");
}

void Sandbox::age(std::string_view relative, seconds age_ago) {
    set_time((*this / relative).wstring(), age_ago);
}

// Ages the folders at all depths below relative, but neither relative itself nor the files.
void Sandbox::age_dirs_below(std::string_view relative, seconds age_ago) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(*this / relative))
        if (entry.is_directory())
            set_time(entry.path().wstring(), age_ago);
}

bool Sandbox::exists(std::string_view relative) const {
    return ::GetFileAttributesW((*this / relative).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> Sandbox::names(std::string_view relative) const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(*this / relative))
        out.push_back(platform::path_to_utf8(entry.path().filename()));
    // The order of a directory listing is not specified, so sorting lets tests compare whole
    // lists.
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

std::optional<std::string> get_variable(const std::string& name) {
    const std::wstring wide_name = wide(name);
    // The size asked for here counts the terminator, so a variable set to empty text gives 1 and
    // stays distinct from an unset one, which gives 0. The second call returns the length without
    // the terminator.
    const DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0)
        return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
    value.resize(n);
    return platform::path_to_utf8(std::filesystem::path(value));
}

// A null value deletes the variable, so nullopt restores the unset state.
void set_variable(const std::string& name, const std::optional<std::string>& value) {
    ::SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
}

} // namespace

ScopedFolderEnv::ScopedFolderEnv(const std::map<std::string, std::string>& values) {
    // Folder variables that values leaves out are unset, so a test sees only what it names and not
    // the guard's decoys.
    for (const char* name : kFolderVariables) {
        m_saved[name] = get_variable(name);
        auto it = values.find(name);
        set_variable(name, it == values.end() ? std::nullopt : std::optional<std::string>(it->second));
    }
    // What remains are names outside kFolderVariables. Just three are accepted, so a misspelt
    // folder variable throws instead of being silently ignored.
    for (const auto& [name, value] : values) {
        if (m_saved.contains(name))
            continue;
        if (name != "HOME" && name != "USERPROFILE" && name != "SystemRoot")
            throw std::logic_error("not a folder variable: " + name);
        m_saved[name] = get_variable(name);
        set_variable(name, value);
    }
}

ScopedFolderEnv::~ScopedFolderEnv() {
    for (const auto& [name, value] : m_saved)
        set_variable(name, value);
}

// Every level but the deepest gets one empty file per prefix, numbered by level. Depth 3 with
// prefix "f" gives d\f1, d\d\f2 and an empty d\d\d. The base must exist and is not aged itself.
void deep_chain(const std::filesystem::path& base, std::size_t depth, const std::vector<std::string>& files,
                seconds age) {
    // Long paths rather than relative handles: the chain outgrows MAX_PATH after a hundred levels.
    std::wstring level_path = long_path(base);
    std::vector<std::wstring> levels;
    for (std::size_t level = 1; level <= depth; ++level) {
        level_path += L"\\d";
        if (!::CreateDirectoryW(level_path.c_str(), nullptr))
            fail("deep_chain: CreateDirectoryW");
        levels.push_back(level_path);
        if (level < depth) {
            for (const auto& prefix : files) {
                const std::wstring file = level_path + L"\\" + wide(prefix) + std::to_wstring(level);
                make_file(file, 0);
                set_time(file, age);
            }
        }
    }
    // Set once nothing more is created in each level.
    for (const auto& path : levels)
        set_time(path, age);
}

} // namespace lumivane::testing
