#include "platform/process_details.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <ctime>
#include <initializer_list>
#include <string_view>

#include "platform/linux/system_info_parse.hpp"
#include "platform/native_handle.hpp"
#include "platform/os_error.hpp"
#include "text/text.hpp"

namespace lumivane::platform {
namespace {

bool parse_number(std::string_view text, std::uint64_t& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The value of the line "<key>:\t..." of a status file, up to its newline.
std::string_view status_value(std::string_view status, std::string_view key) {
    for (std::size_t at = 0; at < status.size();) {
        auto end = status.find('\n', at);
        auto line = status.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == ':') {
            line.remove_prefix(key.size() + 1);
            while (!line.empty() && (line.front() == '\t' || line.front() == ' '))
                line.remove_prefix(1);
            return line;
        }
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
    return {};
}

// The second of the Uid line's four ids (real, effective, saved, file system): the user whose
// rights the process has, as ps and top show it.
std::optional<std::uint64_t> effective_uid(std::string_view status) {
    auto ids = status_value(status, "Uid");
    auto first_end = ids.find('\t');
    if (first_end == std::string_view::npos)
        return std::nullopt;
    ids.remove_prefix(first_end + 1);
    std::uint64_t uid = 0;
    if (!parse_number(ids.substr(0, ids.find('\t')), uid))
        return std::nullopt;
    return uid;
}

std::string user_name(std::uint64_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::string buffer(1024, '\0');
    for (;;) {
        int error = ::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1U << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        break;
    }
    // A user without an entry in the user database is known by number, as ps shows it.
    return found != nullptr ? text::repair_utf8(found->pw_name) : std::to_string(uid);
}

// Seconds since 1970 at which the machine booted, from the btime line of /proc/stat.
std::optional<std::int64_t> boot_time(int proc_fd) {
    std::string content;
    if (!proc::read_file_at(proc_fd, "stat", content))
        return std::nullopt;
    auto at = content.find("\nbtime ");
    if (at == std::string::npos)
        return std::nullopt;
    auto value = std::string_view(content).substr(at + 7);
    std::uint64_t seconds = 0;
    if (!parse_number(value.substr(0, value.find('\n')), seconds))
        return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

LocalTime local_time(std::int64_t unix_seconds) {
    auto moment = static_cast<std::time_t>(unix_seconds);
    std::tm local{};
    LocalTime result{unix_seconds, 0};
    if (::localtime_r(&moment, &local) != nullptr)
        result.utc_offset_seconds = static_cast<std::int32_t>(local.tm_gmtoff);
    return result;
}

std::vector<std::string> split_cmdline(std::string_view content) {
    // Arguments end with a NUL each; a process that rewrote its arguments may leave the last one
    // without it.
    std::vector<std::string> arguments;
    while (!content.empty()) {
        auto end = content.find('\0');
        arguments.push_back(text::repair_utf8(content.substr(0, end)));
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    }
    return arguments;
}

// The start of the process behind `dir_fd` while it runs; nothing once it has ended, also when it
// waits for its parent to collect it.
std::optional<std::uint64_t> running_start(int dir_fd) {
    std::string line;
    if (!proc::read_file_at(dir_fd, "stat", line, true))
        return std::nullopt;
    auto stat = proc::parse_pid_stat(line);
    if (!stat || stat->state == 'Z' || stat->state == 'X')
        return std::nullopt;
    return stat->start_time;
}

class Reader {
public:
    Reader(ProcessFacts& facts, std::optional<std::uint64_t> uid) : m_facts(facts), m_uid(uid) {}

    // Why the read of `fields` failed with `error`; false when the error means the process ended.
    bool note(std::initializer_list<const char*> fields, int error) {
        if (error == ENOENT || error == ESRCH)
            return false;
        std::string reason;
        if (error == EACCES || error == EPERM)
            reason = m_uid && *m_uid != ::geteuid() ? "access denied (another user's process)"
                                                    : "access denied (a protected process)";
        else
            reason = "could not be read: " + os_error_text(std::error_code(error, std::system_category()));
        for (const char* field : fields)
            m_facts.unreadable.push_back({field, reason});
        return true;
    }

private:
    ProcessFacts& m_facts;
    std::optional<std::uint64_t> m_uid;
};

} // namespace

std::optional<ProcessFacts> read_process_facts(std::uint32_t pid, std::optional<std::uint64_t> start_time) {
    UniqueHandle proc_fd(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!proc_fd.valid())
        return std::nullopt;
    // Everything below is read relative to this directory, which stays bound to the process it was
    // opened for: once that process has ended, reads through it fail even when its pid is reused.
    const std::string pid_text = std::to_string(pid);
    UniqueHandle dir(::openat(proc_fd.get(), pid_text.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (pid == 0 || !dir.valid())
        return std::nullopt;
    const auto start = running_start(dir.get());
    if (!start || (start_time && *start != *start_time))
        return std::nullopt;

    ProcessFacts facts;
    facts.pid = pid;
    facts.start_time = *start;

    std::string content;
    std::optional<std::uint64_t> uid;
    const bool have_status = proc::read_file_at(dir.get(), "status", content);
    const int status_error = errno;
    if (have_status) {
        uid = effective_uid(content);
        if (uid)
            facts.user = user_name(*uid);
        std::uint64_t value = 0;
        if (parse_number(status_value(content, "PPid"), value) && value != 0)
            facts.parent_pid = static_cast<std::uint32_t>(value);
        if (parse_number(status_value(content, "Threads"), value))
            facts.threads = static_cast<std::uint32_t>(value);
    }
    Reader reader(facts, uid);
    if (!have_status && !reader.note({"user", "parent", "threads"}, status_error))
        return std::nullopt;

    char link[4096];
    ssize_t length = ::readlinkat(dir.get(), "exe", link, sizeof link);
    if (length >= 0) {
        facts.path = text::repair_utf8({link, static_cast<std::size_t>(length)});
    } else if (errno != ENOENT) {
        // ENOENT: a kernel thread, which runs no program file (an ended process fails the check below).
        if (!reader.note({"path"}, errno))
            return std::nullopt;
    }

    if (proc::read_file_at(dir.get(), "cmdline", content))
        facts.command_line = split_cmdline(content);
    else if (!reader.note({"command line"}, errno))
        return std::nullopt;

    if (auto booted = boot_time(proc_fd.get())) {
        long ticks_per_second = ::sysconf(_SC_CLK_TCK);
        if (ticks_per_second > 0)
            facts.started = local_time(
                *booted + static_cast<std::int64_t>(*start / static_cast<std::uint64_t>(ticks_per_second)));
    }
    if (!facts.started)
        facts.unreadable.push_back({"start time", "the boot time could not be read"});

    if (facts.parent_pid) {
        // The parent of a running process runs too (an orphan is handed to a new parent), so its
        // name is read now; should it end this very moment, the name is left out.
        auto parent_dir = std::to_string(*facts.parent_pid) + "/comm";
        if (proc::read_file_at(proc_fd.get(), parent_dir.c_str(), content, true)) {
            if (content.ends_with('\n'))
                content.pop_back();
            facts.parent_name = text::repair_utf8(content);
        }
    }

    // Still the same process, still running: what was read belongs to it.
    const auto again = running_start(dir.get());
    if (!again || *again != *start)
        return std::nullopt;
    return facts;
}

} // namespace lumivane::platform
