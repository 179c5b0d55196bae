#pragma once
// Test support for everything that deletes: every tree lives in a fresh temporary folder, and the
// environment variables that name folders to clean never point anywhere else. The trees are made by
// the system's own calls (linux/sandbox.cpp, windows/sandbox.cpp). Under Wine a link of the host file
// system looks like the object it points to and removing it removes that object, so the Windows
// sandbox makes no links at all: the members marked "Linux" exist only there.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane::testing {

using std::chrono::seconds;
inline constexpr seconds kOld{7200};
inline constexpr seconds kYoung{60};

/// The variables through which the backend finds folders (all six are overridden for every test).
inline constexpr const char* kFolderVariables[] = {"APPDATA", "PROGRAMDATA",  "TEMP",
                                                   "TMP",     "LOCALAPPDATA", "WINDIR"};

/// A fresh folder, removed with everything in it when the test ends.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    /// The path of `relative` (UTF-8, "/" between folders) inside the sandbox.
    std::filesystem::path operator/(std::string_view relative) const;

    /// A file of `size` bytes, last written `age` ago (a negative age lies in the future). Missing
    /// parent folders are created.
    void file(std::string_view relative, std::size_t size, seconds age);
    /// A sparse file of `size` bytes whose first `written` bytes alone hold data, last written `age` ago.
    void sparse_file(std::string_view relative, std::uint64_t size, std::size_t written, seconds age);
    void dir(std::string_view relative);
    /// Linux: a symbolic link.
    void symlink(std::string_view relative, const std::filesystem::path& target);
    /// A second name `relative` for the existing file `existing`.
    void hard_link(std::string_view relative, std::string_view existing);
    /// Marks the file read-only (mode 0444, or the read-only attribute).
    void make_read_only(std::string_view relative);
    /// Renames the file `from` over `to`, in one step, as a program saving a file does.
    void replace(std::string_view from, std::string_view to);
    /// Sets the last-write time of the entry itself (a link is not followed).
    void age(std::string_view relative, seconds age);
    /// Sets every directory below `relative` (not itself, not through links) to `age`.
    void age_dirs_below(std::string_view relative, seconds age);
    /// Linux: hands the tree below `relative` (itself included) to the unprivileged user when running as
    /// root.
    void hand_over(std::string_view relative);
    bool exists(std::string_view relative) const;
    /// The entry names directly in `relative`, sorted.
    std::vector<std::string> names(std::string_view relative) const;

private:
    std::filesystem::path m_root;
};

/// Sets and unsets the six folder variables for one test, restoring them afterwards. Every variable
/// not given a value here is unset. HOME, USERPROFILE and SystemRoot are set when given and left
/// alone otherwise.
class ScopedFolderEnv {
public:
    explicit ScopedFolderEnv(const std::map<std::string, std::string>& values);
    ~ScopedFolderEnv();
    ScopedFolderEnv(const ScopedFolderEnv&) = delete;
    ScopedFolderEnv& operator=(const ScopedFolderEnv&) = delete;

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

/// Linux: runs `fn` with the rights of an ordinary user (in a child process as "nobody" when the tests run
/// as root, where permissions would not apply) and returns what it returned.
std::string as_unprivileged(const std::function<std::string()>& fn);

/// Builds a chain of `depth` directories named "d" below `base`, in ways that do not depend on the
/// system's path limit. Every level but the last also holds one file
/// for each of `files`, named it followed by the level's number (so that file systems that list in
/// name-hash order do not put them in the same place at every level); all is last written `age` ago.
void deep_chain(const std::filesystem::path& base, std::size_t depth, const std::vector<std::string>& files,
                seconds age);

} // namespace lumivane::testing
