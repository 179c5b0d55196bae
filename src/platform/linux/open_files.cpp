#include "platform/open_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <charconv>
#include <string>
#include <string_view>

#include "platform/native_handle.hpp"

// One pass over /proc: for every process, the objects its descriptors name (each descriptor link
// followed by fstatat, which reads the object itself, deleted or not), its working and root folders,
// and the files its maps name (device and inode as the maps line gives them). The locks come from
// /proc/locks, which lists them whoever holds them. Processes we may not look into are counted and
// passed over.

namespace lumivane::platform {

namespace {

// The identity of the object a /proc link names. Only the device and inode are asked for, from
// what the kernel has at hand: a file on a network or FUSE mount that no longer answers must not
// stall the scan.
bool identity_of(int dir_fd, const char* name, files::FileId& id) {
    struct statx stx {};
    if (::statx(dir_fd, name, AT_STATX_DONT_SYNC, STATX_INO, &stx) != 0)
        return false;
    id = {static_cast<std::uint64_t>(makedev(stx.stx_dev_major, stx.stx_dev_minor)), stx.stx_ino};
    return true;
}

bool is_pid(const char* name) {
    if (*name == '\0')
        return false;
    for (const char* c = name; *c != '\0'; ++c)
        if (*c < '0' || *c > '9')
            return false;
    return true;
}

// The whole content of a small /proc file (they have no size to read ahead of time).
std::string read_all(int dir_fd, const char* name) {
    UniqueHandle fd(::openat(dir_fd, name, O_RDONLY | O_CLOEXEC));
    std::string out;
    if (!fd)
        return out;
    char buffer[16384];
    for (ssize_t n; (n = ::read(fd.get(), buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    return out;
}

template <class Fn> void for_each_line(std::string_view text, Fn&& fn) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        fn(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

// The next field of a line of space-separated fields, or empty at its end.
std::string_view next_field(std::string_view& line) {
    const auto start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    const auto end = line.find(' ');
    const std::string_view field = line.substr(0, end);
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    return field;
}

template <class T> bool parse(std::string_view text, T& value, int base) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc{} && end == text.data() + text.size() && !text.empty();
}

// "MAJ:MIN" in hex, as maps and locks write a device.
bool parse_device(std::string_view text, std::uint64_t& device) {
    const auto colon = text.find(':');
    unsigned major = 0, minor = 0;
    if (colon == std::string_view::npos || !parse(text.substr(0, colon), major, 16) ||
        !parse(text.substr(colon + 1), minor, 16))
        return false;
    device = static_cast<std::uint64_t>(makedev(major, minor));
    return true;
}

void add_maps(std::string_view maps, HeldFiles& held) {
    for_each_line(maps, [&](std::string_view line) {
        next_field(line); // address range
        next_field(line); // permissions
        next_field(line); // offset
        const std::string_view device = next_field(line);
        std::uint64_t inode = 0;
        files::FileId id;
        if (!parse(next_field(line), inode, 10) || inode == 0 || !parse_device(device, id.device))
            return; // anonymous memory, or a line we do not understand
        id.inode = inode;
        held.open.insert(id);
        held.mapped_inodes.insert(inode);
    });
}

void add_process(int proc_fd, const char* pid, HeldFiles& held) {
    UniqueHandle dir(::openat(proc_fd, pid, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return; // ended meanwhile
    files::FileId id;
    for (const char* folder : {"cwd", "root"})
        if (identity_of(dir.get(), folder, id))
            held.open.insert(id);
    const int fd_dir = ::openat(dir.get(), "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* fds = fd_dir >= 0 ? ::fdopendir(fd_dir) : nullptr;
    if (fds == nullptr) {
        if (fd_dir >= 0)
            ::close(fd_dir);
        ++held.unreadable_processes;
    } else {
        while (const dirent* entry = ::readdir(fds))
            if (entry->d_name[0] != '.' && identity_of(fd_dir, entry->d_name, id))
                held.open.insert(id);
        ::closedir(fds);
    }
    add_maps(read_all(dir.get(), "maps"), held);
}

void add_locks(std::string_view locks, HeldFiles& held) {
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF", a waiter with "->" after the number.
    for_each_line(locks, [&](std::string_view line) {
        for (std::string_view field = next_field(line); !field.empty(); field = next_field(line)) {
            const auto last = field.rfind(':');
            if (last == std::string_view::npos || field.find(':') == last)
                continue; // not MAJ:MIN:INODE
            files::FileId id;
            if (parse_device(field.substr(0, last), id.device) && parse(field.substr(last + 1), id.inode, 10))
                held.locked.insert(id);
        }
    });
}

} // namespace

HeldFiles scan_held_files(const std::filesystem::path& proc_root) {
    HeldFiles held;
    const int proc_fd = ::open(proc_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc_fd < 0)
        return held;
    add_locks(read_all(proc_fd, "locks"), held);
    if (DIR* procs = ::fdopendir(proc_fd)) {
        while (const dirent* entry = ::readdir(procs))
            if (is_pid(entry->d_name))
                add_process(proc_fd, entry->d_name, held);
        ::closedir(procs);
    } else {
        ::close(proc_fd);
    }
    return held;
}

} // namespace lumivane::platform
