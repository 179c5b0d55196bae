#include "platform/linux/system_info.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <numeric>

#include "platform/os_error.hpp"
#include "text/text.hpp"

namespace lumivane::platform {
namespace {

using namespace std::chrono_literals;

// glibc 2.36 declares these without C linkage for C++, so they are called as system calls.
int open_pidfd(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U));
}
int send_signal(int pidfd, int signal) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0U));
}

class PidfdHandle final : public ProcessHandle {
public:
    PidfdHandle(UniqueHandle pidfd, ProcSystemInfo::KillOptions options)
        : m_pidfd(std::move(pidfd)), m_options(options) {}

    KillResult kill() override {
        if (!m_pidfd.valid())
            return {KillOutcome::failed, "this table was not read from the running system"};
        if (send_signal(m_pidfd.get(), m_options.signal) != 0) {
            int error = errno;
            if (error == EPERM || error == EACCES)
                return {KillOutcome::denied, {}};
            if (error == ESRCH)
                return {KillOutcome::gone, {}};
            return {KillOutcome::failed, os_error_text(std::error_code(error, std::system_category()))};
        }
        // The pidfd turns readable once the process has ended, whoever reaps it.
        auto deadline = std::chrono::steady_clock::now() + m_options.wait;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() < 0)
                return {KillOutcome::timed_out, {}};
            pollfd waiter{m_pidfd.get(), POLLIN, 0};
            int ready = ::poll(&waiter, 1, static_cast<int>(left.count()));
            if (ready > 0)
                return {KillOutcome::ended, {}};
            if (ready == 0)
                return {KillOutcome::timed_out, {}};
            if (errno != EINTR)
                return {KillOutcome::failed, os_error_text(last_os_error())};
        }
    }

    bool suspend() override { return m_pidfd.valid() && send_signal(m_pidfd.get(), SIGSTOP) == 0; }
    void resume() override {
        if (m_pidfd.valid())
            send_signal(m_pidfd.get(), SIGCONT);
    }

private:
    UniqueHandle m_pidfd;
    ProcSystemInfo::KillOptions m_options;
};

// A process that could not even be opened: its kill says why.
class FailedHandle final : public ProcessHandle {
public:
    explicit FailedHandle(std::string detail) : m_detail(std::move(detail)) {}
    KillResult kill() override { return {KillOutcome::failed, m_detail}; }

private:
    std::string m_detail;
};

std::chrono::nanoseconds steady_now() {
    return std::chrono::steady_clock::now().time_since_epoch();
}

bool parse_pid(const char* name, std::uint32_t& pid) {
    auto length = std::strlen(name);
    auto [end, ec] = std::from_chars(name, name + length, pid);
    return ec == std::errc() && end == name + length && length > 0 && name[0] != '0';
}

} // namespace

ProcSystemInfo::ProcSystemInfo(const std::filesystem::path& root, Clock clock, KillOptions kill_options)
    : m_root(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      m_clock(clock ? std::move(clock) : Clock(steady_now)), m_kill_options(kill_options),
      m_ns_per_tick(1e9 / static_cast<double>(::sysconf(_SC_CLK_TCK))),
      m_page_size(static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE))) {
    if (m_root.valid()) {
        // The listing gets a descriptor of its own; fdopendir takes it over.
        int listing_fd = ::fcntl(m_root.get(), F_DUPFD_CLOEXEC, 0);
        if (listing_fd >= 0) {
            m_listing.reset(::fdopendir(listing_fd));
            if (!m_listing)
                ::close(listing_fd);
        }
        struct statfs info {};
        m_is_proc = ::fstatfs(m_root.get(), &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
    }
    refresh();
}

void ProcSystemInfo::refresh() {
    auto now = m_clock();
    read_machine(now);
    const double boot_ticks = read_boot_ticks();

    std::vector<ProcessSample> samples;
    std::vector<Tracking> tracking;
    samples.reserve(m_samples.size() + 32);
    tracking.reserve(m_samples.size() + 32);
    if (m_listing)
        ::rewinddir(m_listing.get());
    while (m_listing) {
        const dirent* entry = ::readdir(m_listing.get());
        if (entry == nullptr)
            break;
        std::uint32_t pid = 0;
        if (!parse_pid(entry->d_name, pid))
            continue;
        if (auto next = read_process(entry->d_name, pid, boot_ticks)) {
            samples.push_back(std::move(next->first));
            tracking.push_back(std::move(next->second));
        }
    }
    keep_in_pid_order(std::move(samples), std::move(tracking));
    m_last_refresh = now;
    m_refreshed = true;
}

void ProcSystemInfo::read_machine(std::chrono::nanoseconds now) {
    auto machine =
        proc::read_file_at(m_root.get(), "stat", m_buffer) ? proc::parse_cpu_ticks(m_buffer) : std::nullopt;
    if (!machine) {
        m_global_cpu = 0.0f;
    } else {
        // With no reading far enough back (the first refresh), the share since boot is the honest figure.
        const auto* base = m_machine_cpu.base(now);
        m_global_cpu = proc::cpu_percent_between(base ? base->value : proc::CpuTicks{}, *machine);
        m_machine_cpu.record(*machine, now);
    }
    m_memory = proc::read_file_at(m_root.get(), "meminfo", m_buffer) ? proc::parse_meminfo(m_buffer)
                                                                     : proc::MemoryFigures{};
}

double ProcSystemInfo::read_boot_ticks() {
    if (!proc::read_file_at(m_root.get(), "uptime", m_buffer, true))
        return 0.0;
    double seconds = 0.0;
    auto [end, ec] = std::from_chars(m_buffer.data(), m_buffer.data() + m_buffer.size(), seconds);
    return ec == std::errc() ? seconds * 1e9 / m_ns_per_tick : 0.0;
}

std::optional<std::pair<ProcessSample, ProcSystemInfo::Tracking>>
ProcSystemInfo::read_process(const char* pid_text, std::uint32_t pid, double boot_ticks) {
    // One file per process: stat holds the name, the CPU times and the resident size. A pid that
    // vanished since the listing is simply skipped.
    char path[32];
    auto length = std::strlen(pid_text);
    if (length + sizeof "/stat" > sizeof path)
        return std::nullopt;
    std::memcpy(path, pid_text, length);
    std::memcpy(path + length, "/stat", sizeof "/stat");
    if (!proc::read_file_at(m_root.get(), path, m_buffer, true))
        return std::nullopt;
    auto stat = proc::parse_pid_stat(m_buffer);
    if (!stat)
        return std::nullopt;

    // Each process's interval runs from its own reading to its own reading, so the time a refresh
    // takes to walk the table does not count for the processes it reaches last.
    auto read_at = m_clock();
    std::uint64_t ticks = stat->utime + stat->stime;
    ProcessSample sample{pid,
                         {},
                         stat->rss_pages * m_page_size,
                         0.0f,
                         stat->start_time,
                         stat->state == 'Z' || stat->state == 'X',
                         stat->ppid,
                         proc::is_kernel_thread(pid, *stat)};
    std::uint64_t spent = 0;
    std::chrono::nanoseconds interval{};
    bool named = false;
    Tracking next{stat->start_time, {}, std::string(stat->comm)};
    auto previous = find(pid);
    if (previous >= 0 && m_tracking[static_cast<std::size_t>(previous)].start_time == stat->start_time) {
        auto& before = m_tracking[static_cast<std::size_t>(previous)];
        if (const auto* base = before.cpu.base(read_at)) {
            spent = ticks >= base->value ? ticks - base->value : 0;
            interval = read_at - base->at;
        }
        next.cpu = before.cpu;
        if (before.comm == stat->comm) {
            sample.name = std::move(m_samples[static_cast<std::size_t>(previous)].name);
            named = true;
        }
    } else if (m_refreshed) {
        // Started since the previous refresh began: all its time falls into this interval.
        spent = ticks;
        interval = read_at - m_last_refresh;
    }
    if (!named)
        sample.name = resolve_name(pid_text, *stat);
    if (interval >= kShortestCpuInterval) {
        sample.cpu = static_cast<float>(static_cast<double>(spent) * m_ns_per_tick /
                                        static_cast<double>(interval.count()) * 100.0);
    } else {
        // No reading far enough back (the first refresh, or one right after another): the process's
        // average over its whole life.
        double life = boot_ticks - static_cast<double>(stat->start_time);
        sample.cpu = life > 0.0 ? static_cast<float>(static_cast<double>(ticks) / life * 100.0) : 0.0f;
    }
    next.cpu.record(ticks, read_at);
    return std::pair{std::move(sample), std::move(next)};
}

void ProcSystemInfo::keep_in_pid_order(std::vector<ProcessSample> samples, std::vector<Tracking> tracking) {
    // The kernel lists pids in ascending order; any other listing is put in order here.
    auto by_pid = [&](std::size_t a, std::size_t b) { return samples[a].pid < samples[b].pid; };
    std::vector<std::size_t> order(samples.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (std::is_sorted(order.begin(), order.end(), by_pid)) {
        m_samples = std::move(samples);
        m_tracking = std::move(tracking);
        return;
    }
    std::sort(order.begin(), order.end(), by_pid);
    m_samples.clear();
    m_tracking.clear();
    for (auto i : order) {
        m_samples.push_back(std::move(samples[i]));
        m_tracking.push_back(std::move(tracking[i]));
    }
}

std::string ProcSystemInfo::resolve_name(const char* pid_text, const proc::PidStat& stat) {
    // The kernel cuts comm at 15 bytes; the executable's file name or argv[0] holds the whole
    // name, accepted only when it really continues the comm.
    if (stat.comm.size() == proc::kCommLimit) {
        // These files are read through the pid's own directory, after checking that it still is the
        // process whose stat was read: a pid that ended and was reused meanwhile is not mixed in.
        UniqueHandle dir(::openat(m_root.get(), pid_text, O_PATH | O_DIRECTORY | O_CLOEXEC));
        std::string content;
        auto again = dir.valid() && proc::read_file_at(dir.get(), "stat", content, true)
                         ? proc::parse_pid_stat(content)
                         : std::nullopt;
        if (again && again->start_time == stat.start_time) {
            char link[4096];
            ssize_t length = ::readlinkat(dir.get(), "exe", link, sizeof link);
            if (length > 0) {
                auto base = proc::exe_base_name({link, static_cast<std::size_t>(length)});
                if (proc::completes_comm(stat.comm, base))
                    return text::repair_utf8(base);
            }
            if (proc::read_file_at(dir.get(), "cmdline", content)) {
                auto base = proc::cmdline_base_name(content);
                if (proc::completes_comm(stat.comm, base))
                    return text::repair_utf8(base);
            }
        }
    }
    return text::repair_utf8(stat.comm);
}

std::ptrdiff_t ProcSystemInfo::find(std::uint32_t pid) const {
    auto it = std::lower_bound(m_samples.begin(), m_samples.end(), pid,
                               [](const ProcessSample& s, std::uint32_t value) { return s.pid < value; });
    return it != m_samples.end() && it->pid == pid ? it - m_samples.begin() : -1;
}

std::unique_ptr<ProcessHandle> ProcSystemInfo::open_process(std::uint32_t pid) {
    auto index = find(pid);
    if (index < 0)
        return nullptr;
    // A table read from anything but the live proc file system names no real process.
    if (!m_is_proc)
        return std::make_unique<PidfdHandle>(UniqueHandle{}, m_kill_options);
    UniqueHandle pidfd(open_pidfd(static_cast<pid_t>(pid)));
    if (!pidfd.valid()) {
        if (errno == ESRCH)
            return nullptr;
        return std::make_unique<FailedHandle>(os_error_text(last_os_error()));
    }
    // The pidfd now pins whichever process holds the pid; make sure it is the one in the table and
    // not a newcomer that got the pid after the listed process ended.
    std::string path = std::to_string(pid) + "/stat";
    auto stat = proc::read_file_at(m_root.get(), path.c_str(), m_buffer, true)
                    ? proc::parse_pid_stat(m_buffer)
                    : std::nullopt;
    if (!stat || stat->start_time != m_tracking[static_cast<std::size_t>(index)].start_time)
        return nullptr;
    return std::make_unique<PidfdHandle>(std::move(pidfd), m_kill_options);
}

std::unique_ptr<SystemInfo> make_system_info() {
    return std::make_unique<ProcSystemInfo>();
}

std::uint32_t current_process_id() {
    return static_cast<std::uint32_t>(::getpid());
}

std::string_view privileged_account() {
    return "root";
}

} // namespace lumivane::platform
