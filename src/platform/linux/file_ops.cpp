#include "platform/file_ops.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace lumivane::platform::files {

namespace {

constexpr int kOpenDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

Error last_error() { return {errno, std::system_category()}; }
Error error_of(int code) { return {code, std::system_category()}; }

// A name of one entry of a directory: never empty, ".", ".." or anything with a separator, so an
// operation relative to a directory can only ever reach that directory's own entries.
bool is_entry_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

FileId id_of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

EntryKind kind_of_mode(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::file;
    if (S_ISDIR(mode)) return EntryKind::directory;
    if (S_ISLNK(mode)) return EntryKind::link;
    return EntryKind::special;
}

EntryKind kind_of_dirent(unsigned char type) {
    switch (type) {
    case DT_REG: return EntryKind::file;
    case DT_DIR: return EntryKind::directory;
    case DT_LNK: return EntryKind::link;
    case DT_UNKNOWN: return EntryKind::unknown;
    default: return EntryKind::special;
    }
}

// Nanosecond time points hold about 292 years either side of 1970; a file may claim any time.
std::chrono::system_clock::time_point time_of(const struct timespec& ts) {
    using namespace std::chrono;
    using Point = system_clock::time_point;
    constexpr auto kMaxSeconds = duration_cast<seconds>(Point::duration::max()).count() - 1;
    if (ts.tv_sec > kMaxSeconds) return Point::max();
    if (ts.tv_sec < -kMaxSeconds) return Point::min();
    return Point(duration_cast<Point::duration>(seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec)));
}

Metadata metadata_of(const struct stat& st) {
    return {kind_of_mode(st.st_mode), id_of(st), static_cast<std::uint64_t>(st.st_size), time_of(st.st_mtim)};
}

} // namespace

bool is_not_found(const Error& error) { return error == std::errc::no_such_file_or_directory; }

std::expected<Directory, Error> Directory::adopt(UniqueHandle handle, const FileId* expected) {
    if (!handle) return std::unexpected(last_error());
    struct stat st {};
    if (::fstat(handle.get(), &st) != 0) return std::unexpected(last_error());
    Directory dir(std::move(handle), id_of(st));
    if (expected != nullptr && dir.m_id != *expected) {
        // Another object now stands where the expected one was seen.
        return std::unexpected(error_of(dir.m_id.device != expected->device ? EXDEV : ESTALE));
    }
    return dir;
}

std::expected<Directory, Error> Directory::open(const std::filesystem::path& path) {
    return adopt(UniqueHandle(::open(path.c_str(), kOpenDirFlags)), nullptr);
}

std::expected<Directory, Error> Directory::open_child(std::string_view name, const FileId& expected) const {
    if (!is_entry_name(name)) return std::unexpected(error_of(EINVAL));
    std::string z(name);
    // O_NOFOLLOW refuses a link in the last step; O_DIRECTORY refuses anything but a directory
    // before a pipe or device could be opened; the identity check refuses a swapped directory.
    auto child = adopt(UniqueHandle(::openat(m_handle.get(), z.c_str(), kOpenDirFlags | O_NOFOLLOW)), &expected);
    if (child && child->m_id.device != m_id.device) return std::unexpected(error_of(EXDEV)); // a mount point
    return child;
}

std::expected<Directory, Error> Directory::open_parent(const FileId& expected) const {
    return adopt(UniqueHandle(::openat(m_handle.get(), "..", kOpenDirFlags | O_NOFOLLOW)), &expected);
}

std::expected<std::vector<DirEntry>, Error> Directory::list() const {
    if (::lseek(m_handle.get(), 0, SEEK_SET) != 0) return std::unexpected(last_error());
    std::vector<DirEntry> entries;
    alignas(dirent64) char buffer[32 * 1024];
    while (true) {
        const ssize_t n = ::getdents64(m_handle.get(), buffer, sizeof buffer);
        if (n < 0) return std::unexpected(last_error());
        if (n == 0) break;
        for (ssize_t pos = 0; pos < n;) {
            dirent64 entry;
            // Records are packed; copy the fixed part out instead of reading through a cast.
            std::memcpy(&entry, buffer + pos, offsetof(dirent64, d_name));
            const char* name = buffer + pos + offsetof(dirent64, d_name);
            pos += entry.d_reclen;
            std::string_view view(name, ::strnlen(name, static_cast<std::size_t>(n - (name - buffer))));
            if (view == "." || view == "..") continue;
            entries.push_back({std::string(view), kind_of_dirent(entry.d_type)});
        }
    }
    return entries;
}

std::expected<Metadata, Error> Directory::stat_child(std::string_view name) const {
    if (!is_entry_name(name)) return std::unexpected(error_of(EINVAL));
    std::string z(name);
    struct stat st {};
    if (::fstatat(m_handle.get(), z.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(last_error());
    auto meta = metadata_of(st);
    if (meta.id.device != m_id.device) meta.kind = EntryKind::link; // a mount point is left alone
    return meta;
}

std::expected<Metadata, Error> Directory::stat() const {
    struct stat st {};
    if (::fstat(m_handle.get(), &st) != 0) return std::unexpected(last_error());
    return metadata_of(st);
}

std::expected<void, Error> Directory::remove_file(std::string_view name) const {
    if (!is_entry_name(name)) return std::unexpected(error_of(EINVAL));
    std::string z(name);
    // A file's own read-only mode does not matter here: removal needs write access to the directory.
    if (::unlinkat(m_handle.get(), z.c_str(), 0) != 0) return std::unexpected(last_error());
    return {};
}

std::expected<void, Error> Directory::remove_empty_dir(std::string_view name) const {
    if (!is_entry_name(name)) return std::unexpected(error_of(EINVAL));
    std::string z(name);
    if (::unlinkat(m_handle.get(), z.c_str(), AT_REMOVEDIR) != 0) return std::unexpected(last_error());
    return {};
}

std::expected<Metadata, Error> stat_path(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(last_error());
    return metadata_of(st);
}

} // namespace lumivane::platform::files
