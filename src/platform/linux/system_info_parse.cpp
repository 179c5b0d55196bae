/*
 * Reads proc files into a caller's buffer and turns their text into figures, keeping no state
 * between calls. The parsers take views of text such as read_file_at delivers; next_field cuts a
 * line into words, and parse_u64 turns a word into a number. Names are returned as views into the
 * input, so its buffer must stay alive and unchanged while they are in use. Unusable stat text
 * yields nothing, while parse_meminfo leaves zeros.
 */
#include "platform/linux/system_info_parse.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <limits>

namespace lumivane::platform::proc {

bool read_file_at(int dir_fd, const char* path, std::string& out, bool one_line) {
    UniqueHandle fd(::openat(dir_fd, path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid())
        return false;
    out.clear();
    std::size_t used = 0;
    for (;;) {
        // Each read gets at least 512 free bytes: the cleared string starts at 1024 and doubles to
        // 2048 once more than 512 are used.
        if (out.size() - used < 512)
            out.resize(std::max<std::size_t>(1024, out.size() * 2));
        ssize_t n = ::read(fd.get(), out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
        // A one-line proc file (a pid's stat) arrives whole in the first read; stopping at its
        // newline saves the read that would only report the end.
        if (one_line && out[used - 1] == '\n')
            break;
    }
    // Cuts off the unused tail, which resize had filled with zero bytes.
    out.resize(used);
    return true;
}

namespace {

// from_chars stops at the first non-digit, so the end check is what rejects "12kB"; empty text and
// a minus sign fail in from_chars itself.
bool parse_u64(std::string_view text, std::uint64_t& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Splits off the next field separated by single or repeated spaces.
std::string_view next_field(std::string_view& rest) {
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    auto end = rest.find_first_of(" \n");
    auto field = rest.substr(0, end);
    // The newline stays at the front of the rest, so further calls return empty fields instead of
    // running on into the next line.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return field;
}

} // namespace

std::optional<PidStat> parse_pid_stat(std::string_view line) {
    // First '(' and last ')': "7 (a) b) S 1" gives the name "a) b" and leaves " S 1" for the field
    // loop.
    auto open = line.find('(');
    auto close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    PidStat stat;
    stat.comm = line.substr(open + 1, close - open - 1);
    std::string_view rest = line.substr(close + 1);
    // Fields after the name, counted from 0: state, ppid 1, ... flags 6, ... utime 11, stime 12,
    // starttime 19, vsize 20, rss 21 (the kernel's documentation counts them from 3).
    constexpr int kPpid = 1, kFlags = 6, kUtime = 11, kStime = 12, kStartTime = 19, kRss = 21;
    std::uint64_t ppid = 0;
    for (int index = 0; index <= kRss; ++index) {
        auto field = next_field(rest);
        if (field.empty())
            return std::nullopt;
        if (index == 0)
            stat.state = field.front();
        // Fields without a target are stepped over unparsed, so a negative number in one of them
        // does not reject the line.
        std::uint64_t* target = index == kPpid        ? &ppid
                                : index == kFlags     ? &stat.flags
                                : index == kUtime     ? &stat.utime
                                : index == kStime     ? &stat.stime
                                : index == kStartTime ? &stat.start_time
                                : index == kRss       ? &stat.rss_pages
                                                      : nullptr;
        if (target != nullptr && !parse_u64(field, *target))
            return std::nullopt;
    }
    if (ppid > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    stat.ppid = static_cast<std::uint32_t>(ppid);
    return stat;
}

bool is_kernel_thread(std::uint32_t pid, const PidStat& stat) {
    // kthreadd itself is known by its place too: pid 2 without a parent. A pid namespace's own pid 2
    // has a parent (its init) and is an ordinary process.
    return (stat.flags & kKernelThreadFlag) != 0 || (pid == kKthreaddPid && stat.ppid == 0);
}

std::optional<CpuTicks> parse_cpu_ticks(std::string_view proc_stat) {
    // The space matters: it tells the machine's summary line from the per-processor lines such as
    // "cpu0".
    if (!proc_stat.starts_with("cpu "))
        return std::nullopt;
    std::string_view rest = proc_stat.substr(4, proc_stat.find('\n') - 4);
    // user nice system idle iowait irq softirq steal; guest time is already counted in user.
    std::array<std::uint64_t, 8> ticks{};
    std::size_t count = 0;
    for (; count < ticks.size(); ++count) {
        auto field = next_field(rest);
        if (field.empty())
            break;
        if (!parse_u64(field, ticks[count]))
            return std::nullopt;
    }
    // The first four figures reach up to idle, which the busy share needs; later ones may be
    // absent and then count as 0.
    if (count < 4)
        return std::nullopt;
    CpuTicks result;
    for (auto t : ticks)
        result.total += t;
    // Waiting for I/O counts as idle: "cpu 10 0 20 60 10" gives total 100, idle 70 and busy 30.
    std::uint64_t idle = ticks[3] + ticks[4];
    result.busy = result.total - idle;
    return result;
}

float cpu_percent_between(const CpuTicks& before, const CpuTicks& after) {
    // Idle-with-iowait may step back slightly between readings; such noise must not underflow.
    if (after.total <= before.total || after.busy <= before.busy)
        return 0.0f;
    // The unsigned differences are taken before the conversion, which the check above keeps from
    // wrapping. From busy 30 of 100 to busy 80 of 300, this is 50 / 200, or 25 percent.
    auto total = static_cast<double>(after.total - before.total);
    auto busy = static_cast<double>(after.busy - before.busy);
    return static_cast<float>(std::min(100.0, busy / total * 100.0));
}

MemoryFigures parse_meminfo(std::string_view meminfo) {
    MemoryFigures figures;
    while (!meminfo.empty()) {
        auto end = meminfo.find('\n');
        auto line = meminfo.substr(0, end);
        meminfo.remove_prefix(end == std::string_view::npos ? meminfo.size() : end + 1);
        std::uint64_t* target = line.starts_with("MemTotal:")       ? &figures.total
                                : line.starts_with("MemAvailable:") ? &figures.available
                                                                    : nullptr;
        if (target == nullptr)
            continue;
        std::string_view rest = line.substr(line.find(':') + 1);
        std::uint64_t kib = 0;
        // The number ends at the space before its unit: "MemTotal:  2048 kB" yields 2048, stored
        // as 2097152 bytes.
        if (parse_u64(next_field(rest), kib))
            *target = kib * 1024;
    }
    return figures;
}

std::string_view exe_base_name(std::string_view link_target) {
    constexpr std::string_view kDeleted = " (deleted)";
    if (link_target.ends_with(kDeleted))
        link_target.remove_suffix(kDeleted.size());
    // "/opt/a/tool (deleted)" has become "/opt/a/tool" by now and gives "tool"; a target without a
    // slash is returned whole.
    auto slash = link_target.rfind('/');
    return slash == std::string_view::npos ? link_target : link_target.substr(slash + 1);
}

std::string_view cmdline_base_name(std::string_view cmdline) {
    // NUL bytes separate the arguments; an empty cmdline gives an empty name, which completes_comm
    // turns down.
    auto first = cmdline.substr(0, cmdline.find('\0'));
    auto slash = first.rfind('/');
    return slash == std::string_view::npos ? first : first.substr(slash + 1);
}

bool completes_comm(std::string_view comm, std::string_view candidate) {
    // The candidate must be strictly longer: one equal to a 15-byte comm would add nothing to it.
    return comm.size() == kCommLimit && candidate.size() > comm.size() && candidate.starts_with(comm);
}

} // namespace lumivane::platform::proc
