/*
 * Finds the autostart folders, reads the entry files in them, looks up programs, and replaces,
 * creates or removes an entry file. Reading ends in a FileRead whose kind separates content from a
 * missing file, a folder, a refused file and a failed read. Writing fills a temporary file beside
 * the target and renames it into place. Replacing and removing first compare the file with the
 * bytes the caller read earlier, so a caller must pass those bytes on unaltered.
 */
#include "startup/linux/autostart_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "platform/environment.hpp"
#include "platform/native_handle.hpp"
#include "platform/os_error.hpp"
#include "platform/random.hpp"
#include "platform/rename.hpp"

namespace lumivane::autostart {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int code) {
    return platform::os_error_text({code, std::system_category()});
}

// Unset, empty and relative values all count as absent, so a relative XDG_CONFIG_HOME makes
// autostart_folders fall back to HOME.
std::optional<std::string> absolute_variable(const char* name) {
    auto value = platform::env::get(name);
    if (!value || value->empty() || value->front() != '/')
        return std::nullopt;
    return *value;
}

using Fd = platform::UniqueHandle;

std::string kind_of(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a regular file";
}

// The target is read only for the message; when that fails, the text leaves it out.
std::string link_problem(const fs::path& path) {
    std::error_code error;
    auto target = fs::read_symlink(path, error);
    return "It is a link" + (error ? std::string() : " to " + target.string()) +
           "; links are neither followed nor changed";
}

// write may take fewer bytes than offered: if 4096 of 5000 are taken, the next round offers the
// other 904. After false, errno is still that of the failed write, and write_entry_file reports
// it.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The name lies in the target's own folder because a rename cannot cross file systems. Six random
// bytes give twelve hex digits, such as ".app.desktop.lumivane-0a1b2c3d4e5f".
std::expected<fs::path, std::string> temporary_beside(const fs::path& path) {
    std::array<unsigned char, 6> random{};
    if (auto filled = platform::fill_random(random); !filled)
        return std::unexpected(filled.error());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string suffix;
    for (unsigned char byte : random)
        suffix += {kHex[byte >> 4], kHex[byte & 0xF]};
    // A dot name without the ".desktop" ending: never listed as an entry, even if it were left.
    return path.parent_path() / ("." + path.filename().string() + ".lumivane-" + suffix);
}

// The file at `path` must still hold `expected`: another program may have changed it meanwhile.
std::expected<void, std::string> still_holds(const fs::path& path, std::string_view expected) {
    // Going through read_entry_file means that a file that vanished, became a link or can no
    // longer be read counts as changed too. Only the bytes are compared, not the mode.
    FileRead now = read_entry_file(path);
    if (now.kind != FileRead::Kind::read || now.bytes != expected)
        return std::unexpected(std::string("The file ") + path.string() +
                               " was changed by another program meanwhile; nothing was changed");
    return {};
}

} // namespace

// The order is part of the result: the user's folder comes first when there is one, and
// set_autostart_item_enabled relies on that. The system folders follow in the order of
// XDG_CONFIG_DIRS, and entry_files takes the first that has the file.
std::vector<AutostartFolder> autostart_folders() {
    std::vector<AutostartFolder> folders;
    if (auto config = absolute_variable("XDG_CONFIG_HOME"))
        folders.push_back({fs::path(*config) / "autostart", true});
    else if (auto home = absolute_variable("HOME"))
        folders.push_back({fs::path(*home) / ".config" / "autostart", true});

    std::string dirs = platform::env::get("XDG_CONFIG_DIRS").value_or("");
    // The default replaces only an unset or empty list; one holding nothing but relative entries
    // gives no system folder.
    if (dirs.empty())
        dirs = "/etc/xdg";
    std::string_view rest = dirs;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        // Relative entries in XDG_CONFIG_DIRS are ignored, as desktops ignore them.
        if (!dir.empty() && dir.front() == '/')
            folders.push_back({fs::path(std::string(dir)) / "autostart", false});
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return folders;
}

// A folder that cannot be opened gives an empty list, just as one without entries does. The type
// of each name is not checked here; entry_files drops folders once it has tried to read them.
std::vector<std::string> desktop_file_names(const fs::path& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        // The size test leaves out a file called just ".desktop", a name file_name_of_id refuses
        // as well.
        if (name.size() > 8 && name.ends_with(".desktop"))
            names.emplace_back(name);
    }
    ::closedir(dir);
    // readdir promises no order, so sorting makes the list the same each time.
    std::sort(names.begin(), names.end());
    return names;
}

FileRead read_entry_file(const fs::path& path) {
    FileRead result;
    // O_NOFOLLOW makes a link in the last path component fail with ELOOP; links among the parent
    // folders are still followed. O_NONBLOCK keeps the open from waiting on a FIFO that has no
    // writer, and O_NOCTTY keeps a terminal from becoming the controlling one.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        const int error = errno;
        // An absent file is an ordinary outcome here, so the result goes back as constructed.
        if (error == ENOENT)
            return result;
        result.kind = error == ELOOP ? FileRead::Kind::refused : FileRead::Kind::unreadable;
        result.problem = error == ELOOP ? link_problem(path) : "It could not be read: " + errno_text(error);
        return result;
    }
    struct stat st {};
    // Asks the open descriptor, not the path, so the checks below concern the very file that is
    // read.
    if (::fstat(fd.get(), &st) != 0) {
        result.kind = FileRead::Kind::unreadable;
        result.problem = "It could not be read: " + errno_text(errno);
        return result;
    }
    if (S_ISDIR(st.st_mode)) {
        result.kind = FileRead::Kind::folder;
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.kind = FileRead::Kind::refused;
        result.problem = "It is " + kind_of(st.st_mode) + ", not a desktop entry file; it is not read";
        return result;
    }
    const std::string too_large = "It is larger than " + std::to_string(kMaxEntryBytes / 1024) +
                                  " KiB, too large for a desktop entry; it is not read";
    // A file of exactly kMaxEntryBytes passes, here and in the loop below.
    if (static_cast<std::uint64_t>(st.st_size) > kMaxEntryBytes) {
        result.kind = FileRead::Kind::refused;
        result.problem = too_large;
        return result;
    }
    std::string bytes;
    std::array<char, 16384> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.kind = FileRead::Kind::unreadable;
            result.problem = "It could not be read: " + errno_text(errno);
            return result;
        }
        if (got == 0)
            break;
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
        if (bytes.size() > kMaxEntryBytes) { // grew while being read
            result.kind = FileRead::Kind::refused;
            result.problem = too_large;
            return result;
        }
    }
    result.kind = FileRead::Kind::read;
    result.bytes = std::move(bytes);
    // The mask drops the file type and keeps the permission bits, 0100644 becoming 0644, so that
    // write_entry_file can give the replacement the same mode.
    result.mode = st.st_mode & 07777;
    return result;
}

// stat follows links, so a linked program counts, unlike a linked entry file. The regular-file
// test is needed because folders usually pass X_OK too. A name with a slash is taken as a path and
// not searched for.
bool program_exists(std::string_view program) {
    auto usable = [](const fs::path& candidate) {
        struct stat st {};
        return ::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
               ::access(candidate.c_str(), X_OK) == 0;
    };
    if (program.empty())
        return false;
    if (program.find('/') != std::string_view::npos)
        return usable(fs::path(std::string(program)));
    std::string search = platform::env::get("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    std::string_view rest = search;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        // Empty parts are skipped, although a shell would take them as the current folder.
        if (!dir.empty() && usable(fs::path(std::string(dir)) / std::string(program)))
            return true;
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

// expected_old chooses the operation: with a value the file must still hold those bytes and is
// replaced; without one the file must not exist yet. mode applies only to a replacement, while a
// new file gets 0644 less the umask.
std::expected<void, std::string> write_entry_file(const fs::path& path, std::string_view bytes,
                                                  const std::optional<std::string>& expected_old,
                                                  mode_t mode) {
    auto temporary = temporary_beside(path);
    if (!temporary)
        return std::unexpected("Could not name a temporary file: " + temporary.error());
    Fd fd(::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.valid())
        return std::unexpected("Could not write in " + path.parent_path().string() + ": " +
                               errno_text(errno));
    // The message is built before this body runs, so its errno text describes the failed call and
    // not the unlink.
    auto discard = [&temporary](std::string message) {
        ::unlink(temporary->c_str());
        return std::unexpected(std::move(message));
    };
    // fchmod ignores the umask, which the mode given to open does not.
    if (expected_old && ::fchmod(fd.get(), mode) != 0)
        return discard("Could not write " + temporary->string() + ": " + errno_text(errno));
    // The data must be on disk before the rename, or a crash could leave the entry's name on an
    // empty or partial file.
    if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0)
        return discard("Could not write " + temporary->string() + ": " + errno_text(errno));
    // Closed by hand because close can still report a failed write; release keeps the destructor
    // from closing the descriptor again.
    if (::close(fd.release()) != 0)
        return discard("Could not write " + temporary->string() + ": " + errno_text(errno));

    if (expected_old) {
        // Compared only now, after the slow writing and syncing, to keep the time between check
        // and rename short.
        if (auto same = still_holds(path, *expected_old); !same)
            return discard(same.error());
        if (::rename(temporary->c_str(), path.c_str()) != 0)
            return discard("Could not replace " + path.string() + ": " + errno_text(errno));
        return {};
    }
    // A new file: never over one that appeared meanwhile.
    if (auto renamed = platform::rename_no_replace(*temporary, path); !renamed) {
        if (renamed.error().target_exists)
            return discard("The file " + path.string() + " appeared meanwhile; nothing was changed");
        return discard("Could not create " + path.string() + ": " + renamed.error().message);
    }
    return {};
}

// A file that is already gone is reported as changed, not as removed.
std::expected<void, std::string> remove_entry_file(const fs::path& path, std::string_view expected) {
    if (auto same = still_holds(path, expected); !same)
        return same;
    if (::unlink(path.c_str()) != 0)
        return std::unexpected("Could not remove " + path.string() + ": " + errno_text(errno));
    return {};
}

} // namespace lumivane::autostart
