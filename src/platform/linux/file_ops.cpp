#include "platform/file_ops.hpp"
#include "platform/linux/mount_probes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <stdio.h> // renameat2
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "platform/random.hpp"

namespace lumivane::platform::files {

namespace {

constexpr int kOpenDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr unsigned kWantedMetadata = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_INO |
                                     STATX_SIZE | STATX_BLOCKS | STATX_MTIME | STATX_ATIME | STATX_CTIME;

Error last_error() {
    return {errno, std::system_category()};
}
Error error_of(int code) {
    return {code, std::system_category()};
}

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
    if (S_ISREG(mode))
        return EntryKind::file;
    if (S_ISDIR(mode))
        return EntryKind::directory;
    if (S_ISLNK(mode))
        return EntryKind::link;
    return EntryKind::special;
}

EntryKind kind_of_dirent(unsigned char type) {
    switch (type) {
    case DT_REG:
        return EntryKind::file;
    case DT_DIR:
        return EntryKind::directory;
    case DT_LNK:
        return EntryKind::link;
    case DT_UNKNOWN:
        return EntryKind::unknown;
    default:
        return EntryKind::special;
    }
}

// Nanosecond time points hold about 292 years either side of 1970; a file may claim any time.
std::chrono::system_clock::time_point time_of(const struct timespec& ts) {
    using namespace std::chrono;
    using Point = system_clock::time_point;
    constexpr auto kMaxSeconds = duration_cast<seconds>(Point::duration::max()).count() - 1;
    if (ts.tv_sec > kMaxSeconds)
        return Point::max();
    if (ts.tv_sec < -kMaxSeconds)
        return Point::min();
    return Point(duration_cast<Point::duration>(seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec)));
}

Metadata metadata_of(const struct stat& st) {
    Metadata meta;
    meta.kind = kind_of_mode(st.st_mode);
    meta.id = id_of(st);
    meta.size = static_cast<std::uint64_t>(st.st_size);
    meta.allocated = static_cast<std::uint64_t>(st.st_blocks) * 512;
    meta.links = static_cast<std::uint64_t>(st.st_nlink);
    meta.modified = time_of(st.st_mtim);
    meta.accessed = time_of(st.st_atim);
    meta.status_changed = time_of(st.st_ctim);
    meta.owner = static_cast<std::uint32_t>(st.st_uid);
    meta.sticky = (st.st_mode & S_ISVTX) != 0;
    return meta;
}

struct timespec timespec_of(const struct statx_timestamp& t) {
    return {static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)};
}

Metadata metadata_of(const struct statx& stx) {
    Metadata meta;
    meta.kind = kind_of_mode(stx.stx_mode);
    meta.id = {static_cast<std::uint64_t>(makedev(stx.stx_dev_major, stx.stx_dev_minor)), stx.stx_ino};
    meta.size = stx.stx_size;
    // Without a block count (some network file systems) the size is all there is to go by.
    meta.allocated = (stx.stx_mask & STATX_BLOCKS) != 0 ? stx.stx_blocks * 512 : stx.stx_size;
    meta.links = stx.stx_nlink;
    meta.modified = time_of(timespec_of(stx.stx_mtime));
    meta.accessed = time_of(timespec_of(stx.stx_atime));
    meta.status_changed = time_of(timespec_of(stx.stx_ctime));
    meta.owner = stx.stx_uid;
    meta.sticky = (stx.stx_mode & S_ISVTX) != 0;
    return meta;
}

std::atomic<std::uint32_t> g_disabled_probes{0};

bool probe(MountProbe which) {
    return (g_disabled_probes.load(std::memory_order_relaxed) & which) == 0;
}

unsigned mount_id_mask() {
    return probe(kProbeStatxMountId) ? STATX_MNT_ID : 0u;
}

// What the statx mount-root attribute says, when the kernel gives it.
std::optional<bool> mount_root_attribute(const struct statx& stx) {
    if (!probe(kProbeStatxMountRoot) || (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0)
        return std::nullopt;
    return (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

std::optional<std::uint64_t> statx_mount_id(const struct statx& stx) {
    if (!probe(kProbeStatxMountId) || (stx.stx_mask & STATX_MNT_ID) == 0)
        return std::nullopt;
    return stx.stx_mnt_id;
}

// The id of the mount that holds `name` relative to `dir_fd` (or `dir_fd` itself with an empty
// name), from name_to_handle_at; a handle too large for the buffer still brings the mount id.
std::optional<std::uint64_t> handle_mount_id(int dir_fd, const char* name) {
    if (!probe(kProbeHandleMountId))
        return std::nullopt;
    // struct file_handle ends in a flexible array: room for the largest handle after it.
    alignas(struct file_handle) unsigned char buffer[sizeof(struct file_handle) + MAX_HANDLE_SZ] = {};
    auto* handle = reinterpret_cast<struct file_handle*>(buffer);
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mount_id = 0;
    const int flags = name[0] == '\0' ? AT_EMPTY_PATH : 0;
    if (::name_to_handle_at(dir_fd, name, handle, &mount_id, flags) != 0 && errno != EOVERFLOW)
        return std::nullopt;
    return static_cast<std::uint64_t>(mount_id);
}

// The mnt_id line of /proc/self/fdinfo/<fd>.
std::optional<std::uint64_t> fdinfo_mount_id(int fd) {
    if (!probe(kProbeFdinfoMountId))
        return std::nullopt;
    const std::string path = "/proc/self/fdinfo/" + std::to_string(fd);
    UniqueHandle info(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!info)
        return std::nullopt;
    char text[1024];
    const ssize_t n = ::read(info.get(), text, sizeof text - 1);
    if (n <= 0)
        return std::nullopt;
    std::string_view view(text, static_cast<std::size_t>(n));
    const std::size_t at = view.find("mnt_id:");
    if (at == std::string_view::npos)
        return std::nullopt;
    view.remove_prefix(at + 7);
    while (!view.empty() && (view.front() == ' ' || view.front() == '\t'))
        view.remove_prefix(1);
    std::uint64_t id = 0;
    auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), id);
    if (ec != std::errc{} || end == view.data())
        return std::nullopt;
    return id;
}

// The mount id of an open file, by whichever probe answers.
std::optional<std::uint64_t> mount_id_of_fd(int fd) {
    if (probe(kProbeStatxMountId)) {
        struct statx stx {};
        if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &stx) == 0) {
            if (auto id = statx_mount_id(stx))
                return id;
        }
    }
    if (auto id = handle_mount_id(fd, ""))
        return id;
    return fdinfo_mount_id(fd);
}

// The mount id of the entry `name` of `dir_fd`, whose statx is `stx`; the entry is opened only
// for the last probe, as a path, never followed.
std::optional<std::uint64_t> mount_id_of_entry(int dir_fd, const char* name, const struct statx& stx) {
    if (auto id = statx_mount_id(stx))
        return id;
    if (auto id = handle_mount_id(dir_fd, name))
        return id;
    if (!probe(kProbeFdinfoMountId))
        return std::nullopt;
    UniqueHandle entry(::openat(dir_fd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry)
        return std::nullopt;
    return fdinfo_mount_id(entry.get());
}

// Whether the entry (or opened directory) is where another mount begins, bind mounts of the same
// file system included: by the mount-root attribute, else by comparing mount ids with its
// directory's. Nothing when no probe can tell.
template <typename EntryMountId>
std::optional<bool> is_mount_point(const struct statx& stx, int dir_fd, EntryMountId entry_mount_id) {
    if (auto root = mount_root_attribute(stx))
        return root;
    auto entry = entry_mount_id();
    if (!entry)
        return std::nullopt;
    auto parent = mount_id_of_fd(dir_fd);
    if (!parent)
        return std::nullopt;
    return *entry != *parent;
}

// Opens the subdirectory `name` of `dir_fd` without following a link and, with openat2, without
// entering another mount, bind mounts of the same file system included; `contained` then says so.
// Kernels (or sandboxes) without openat2 fall back to openat, and the caller checks for a mount.
int open_child_dir_with(int dir_fd, const char* name, int extra_flags, bool& contained) {
    contained = false;
    if (probe(kProbeOpenat2)) {
        struct open_how how {};
        how.flags = static_cast<std::uint64_t>(kOpenDirFlags | O_NOFOLLOW | extra_flags);
        how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, dir_fd, name, &how, sizeof how);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) {
            contained = fd >= 0;
            return static_cast<int>(fd);
        }
    }
    return ::openat(dir_fd, name, kOpenDirFlags | O_NOFOLLOW | extra_flags);
}

// Listing a directory would set its access time, which a cleanup that goes by the newest of a
// folder's times would then take for a sign of use: the walk's own listing would keep every folder
// it looks into. O_NOATIME is allowed on what we own (which is all a walk by owner enters); elsewhere
// the open is made without it.
int open_child_dir(int dir_fd, const char* name, bool& contained) {
    const int fd = open_child_dir_with(dir_fd, name, O_NOATIME, contained);
    if (fd >= 0 || errno != EPERM)
        return fd;
    return open_child_dir_with(dir_fd, name, 0, contained);
}

// Whether the entry `name` of `dir_fd` (or `dir_fd` itself for an empty name) is immutable or
// append-only: from statx's attributes, or where the file system does not report them there, from
// its inode flags (a regular file or directory only, opened without following and without
// blocking; one that cannot be opened is taken as it is).
bool is_frozen(int dir_fd, const char* name) {
    constexpr std::uint64_t kFrozen = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    struct statx stx {};
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
    if (::statx(dir_fd, name, flags, STATX_TYPE, &stx) != 0)
        return false;
    if ((stx.stx_attributes_mask & kFrozen) == kFrozen)
        return (stx.stx_attributes & kFrozen) != 0;
    if (!S_ISREG(stx.stx_mode) && !S_ISDIR(stx.stx_mode))
        return false;
    UniqueHandle fd(name[0] == '\0'
                        ? ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                        : ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    int inode_flags = 0;
    if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &inode_flags) != 0)
        return false;
    return (inode_flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

// A name in a directory that no other program uses: where the walker holds a file between taking it
// and removing it. One random part per run, a counter for each file.
std::string private_name() {
    static const std::string run = [] {
        unsigned char bytes[8] = {};
        (void)platform::fill_random(bytes);
        std::string hex;
        for (unsigned char b : bytes) {
            constexpr char kDigits[] = "0123456789abcdef";
            hex += kDigits[b >> 4];
            hex += kDigits[b & 15];
        }
        return hex;
    }();
    static std::atomic<std::uint64_t> counter{0};
    return ".lumivane-removing-" + run + "-" + std::to_string(counter.fetch_add(1));
}

} // namespace

void set_disabled_mount_probes(std::uint32_t mask) {
    g_disabled_probes.store(mask, std::memory_order_relaxed);
}

bool is_not_found(const Error& error) {
    return error == std::errc::no_such_file_or_directory;
}

bool is_changed(const Error& error) {
    return error == std::error_code(ESTALE, std::system_category());
}

bool is_refused(const Error& error) {
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
           error == std::errc::device_or_resource_busy || error == std::errc::text_file_busy ||
           error == std::errc::read_only_file_system;
}

std::expected<Directory, Error> Directory::adopt(UniqueHandle handle, const FileId* expected) {
    if (!handle)
        return std::unexpected(last_error());
    struct stat st {};
    if (::fstat(handle.get(), &st) != 0)
        return std::unexpected(last_error());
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
    if (!is_entry_name(name))
        return std::unexpected(error_of(EINVAL));
    std::string z(name);
    // O_NOFOLLOW refuses a link in the last step; O_DIRECTORY refuses anything but a directory
    // before a pipe or device could be opened; the identity check refuses a swapped directory.
    bool contained = false;
    auto child = adopt(UniqueHandle(open_child_dir(m_handle.get(), z.c_str(), contained)), &expected);
    if (!child || contained)
        return child;
    if (child->m_id.device != m_id.device)
        return std::unexpected(error_of(EXDEV)); // a mount point
    // Opened without openat2: a bind mount keeps the device, so ask whether this is another mount,
    // and where nothing can tell, do not go in.
    const int fd = child->m_handle.get();
    struct statx stx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_TYPE | mount_id_mask(), &stx) != 0)
        stx = {};
    const auto mounted = is_mount_point(stx, m_handle.get(), [&] { return mount_id_of_fd(fd); });
    if (!mounted || *mounted)
        return std::unexpected(error_of(EXDEV));
    return child;
}

std::expected<Directory, Error> Directory::open_parent(const FileId& expected) const {
    return adopt(UniqueHandle(::openat(m_handle.get(), "..", kOpenDirFlags | O_NOFOLLOW)), &expected);
}

std::expected<std::vector<DirEntry>, Error> Directory::list() const {
    if (::lseek(m_handle.get(), 0, SEEK_SET) != 0)
        return std::unexpected(last_error());
    std::vector<DirEntry> entries;
    alignas(dirent64) char buffer[32 * 1024];
    while (true) {
        const ssize_t n = ::getdents64(m_handle.get(), buffer, sizeof buffer);
        if (n < 0)
            return std::unexpected(last_error());
        if (n == 0)
            break;
        for (ssize_t pos = 0; pos < n;) {
            dirent64 entry;
            // Records are packed; copy the fixed part out instead of reading through a cast.
            std::memcpy(&entry, buffer + pos, offsetof(dirent64, d_name));
            const char* name = buffer + pos + offsetof(dirent64, d_name);
            pos += entry.d_reclen;
            std::string_view view(name, ::strnlen(name, static_cast<std::size_t>(n - (name - buffer))));
            if (view == "." || view == "..")
                continue;
            entries.push_back({std::string(view), kind_of_dirent(entry.d_type)});
        }
    }
    return entries;
}

std::expected<Metadata, Error> Directory::stat_child(std::string_view name) const {
    if (!is_entry_name(name))
        return std::unexpected(error_of(EINVAL));
    std::string z(name);
    struct statx stx {};
    if (::statx(m_handle.get(), z.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                kWantedMetadata | mount_id_mask(), &stx) != 0)
        return std::unexpected(last_error());
    auto meta = metadata_of(stx);
    // A mount point is left alone: one on another device, and equally a bind mount of this one.
    if (meta.id.device != m_id.device) {
        meta.kind = EntryKind::link;
        return meta;
    }
    const auto mounted = is_mount_point(stx, m_handle.get(),
                                        [&] { return mount_id_of_entry(m_handle.get(), z.c_str(), stx); });
    // Where nothing tells, a directory is not entered. A file is safe either way: a mount point
    // cannot be renamed or removed.
    if (mounted ? *mounted : meta.kind == EntryKind::directory)
        meta.kind = EntryKind::link;
    return meta;
}

std::expected<Metadata, Error> Directory::stat() const {
    struct stat st {};
    if (::fstat(m_handle.get(), &st) != 0)
        return std::unexpected(last_error());
    return metadata_of(st);
}

std::expected<void, Error> Directory::remove_file(std::string_view name) const {
    if (!is_entry_name(name))
        return std::unexpected(error_of(EINVAL));
    std::string z(name);
    // A file's own read-only mode does not matter here: removal needs write access to the directory.
    if (::unlinkat(m_handle.get(), z.c_str(), 0) != 0)
        return std::unexpected(last_error());
    return {};
}

std::expected<Metadata, Error>
Directory::remove_file_checked(std::string_view name,
                               const std::function<bool(const Metadata&)>& check) const {
    if (!is_entry_name(name))
        return std::unexpected(error_of(EINVAL));
    const std::string z(name);
    const std::string taken = private_name();
    const int fd = m_handle.get();
    // Taking the entry away under a name only we use makes what is checked what is removed: a
    // program that saves by renaming a new file over this name from now on creates a new entry.
    if (::renameat2(fd, z.c_str(), fd, taken.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL)
            return std::unexpected(last_error());
        // A file system without RENAME_NOREPLACE; the private name is ours alone all the same.
        if (::renameat(fd, z.c_str(), fd, taken.c_str()) != 0)
            return std::unexpected(last_error());
    }
    struct statx stx {};
    const bool readable =
        ::statx(fd, taken.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kWantedMetadata, &stx) == 0;
    const Metadata meta = readable ? metadata_of(stx) : Metadata{};
    const bool passed = readable && meta.kind == EntryKind::file && check(meta);
    if (passed && ::unlinkat(fd, taken.c_str(), 0) == 0)
        return meta;
    const Error error = passed ? last_error() : readable ? error_of(ESTALE) : last_error();
    // Back under its own name, but never over a file saved there meanwhile: that one is newer. Where
    // the name is taken again the file stays under the private name, which loses nothing.
    if (::renameat2(fd, taken.c_str(), fd, z.c_str(), RENAME_NOREPLACE) != 0 && errno == EINVAL &&
        ::linkat(fd, taken.c_str(), fd, z.c_str(), 0) == 0)
        ::unlinkat(fd, taken.c_str(), 0);
    return std::unexpected(error);
}

std::expected<void, Error> Directory::remove_empty_dir(std::string_view name) const {
    if (!is_entry_name(name))
        return std::unexpected(error_of(EINVAL));
    std::string z(name);
    if (::unlinkat(m_handle.get(), z.c_str(), AT_REMOVEDIR) != 0)
        return std::unexpected(last_error());
    return {};
}

std::expected<void, Error> Directory::check_removable(std::string_view name) const {
    if (!is_entry_name(name))
        return std::unexpected(error_of(EINVAL));
    std::string z(name);
    struct stat entry {};
    if (::fstatat(m_handle.get(), z.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(last_error());
    // Removal writes the directory: it needs write and search access to it, with the effective ids
    // the removal itself would use (root passes, a read-only file system does not).
    if (::faccessat(m_handle.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        return std::unexpected(last_error());
    // In a sticky directory (a shared temp folder) only the owner of the entry or of the directory
    // may remove it; root may always.
    struct stat self {};
    if (::fstat(m_handle.get(), &self) != 0)
        return std::unexpected(last_error());
    const uid_t me = ::geteuid();
    if ((self.st_mode & S_ISVTX) != 0 && me != 0 && entry.st_uid != me && self.st_uid != me)
        return std::unexpected(error_of(EPERM));
    // An immutable or append-only entry cannot be removed, nor can anything in an immutable or
    // append-only directory, whoever asks.
    if (is_frozen(m_handle.get(), z.c_str()) || is_frozen(m_handle.get(), ""))
        return std::unexpected(error_of(EPERM));
    return {};
}

std::optional<std::uint32_t> effective_owner() {
    return static_cast<std::uint32_t>(::geteuid());
}

std::expected<Metadata, Error> stat_path(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::unexpected(last_error());
    return metadata_of(st);
}

std::expected<std::filesystem::path, Error> resolve_path(const std::filesystem::path& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return std::unexpected(last_error());
    std::filesystem::path result(resolved);
    std::free(resolved);
    return result;
}

} // namespace lumivane::platform::files
