#pragma once
// Reading and parsing the proc files behind the system-information reader. Kept apart from the
// reader so the text rules can be tested on their own.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/native_handle.hpp"

namespace lumivane::platform::proc {

/// Reads the whole file `path` below the directory `dir_fd` into `out` (replacing its content).
/// False when it cannot be opened or read, for example because the process has ended. With
/// `one_line`, reading stops at the first newline that ends a read.
bool read_file_at(int dir_fd, const char* path, std::string& out, bool one_line = false);

/// The figures of one `<pid>/stat` line that the reader uses.
struct PidStat {
    std::string_view comm;   ///< the raw name between the first '(' and the last ')'
    char state = '?';        ///< R, S, D, Z (ended, not yet collected by its parent), X, ...
    std::uint32_t ppid = 0;  ///< the parent's pid; 0 for the two roots (init and kthreadd)
    std::uint64_t flags = 0; ///< the kernel's PF_* flags of the process
    std::uint64_t utime = 0;
    std::uint64_t stime = 0;
    std::uint64_t start_time = 0; ///< clock ticks after boot; tells a reused pid apart
    std::uint64_t rss_pages = 0;
};

/// PF_KTHREAD: the process is a kernel thread.
inline constexpr std::uint64_t kKernelThreadFlag = 0x00200000;
/// The pid of kthreadd, the kernel thread every other kernel thread descends from.
inline constexpr std::uint32_t kKthreaddPid = 2;

/// True for a thread of the kernel itself: flagged so by the kernel, or kthreadd (pid 2 with no
/// parent). In a pid namespace of its own, pid 2 is an ordinary process and has a parent.
bool is_kernel_thread(std::uint32_t pid, const PidStat& stat);

/// Parses a `<pid>/stat` line. The name may hold spaces and parentheses, so the fields are read
/// after the last ')'. Nothing when the line is cut short or a number does not parse.
std::optional<PidStat> parse_pid_stat(std::string_view line);

/// Busy and total clock ticks of the whole machine, from the "cpu" line of `stat`.
struct CpuTicks {
    std::uint64_t busy = 0;
    std::uint64_t total = 0;
};
std::optional<CpuTicks> parse_cpu_ticks(std::string_view proc_stat);

/// Busy share of the ticks between two readings in percent, 0 to 100; 0 when no time passed.
float cpu_percent_between(const CpuTicks& before, const CpuTicks& after);

/// `MemTotal` and `MemAvailable` of `meminfo`, in bytes; a missing field reads 0.
struct MemoryFigures {
    std::uint64_t total = 0;
    std::uint64_t available = 0;
};
MemoryFigures parse_meminfo(std::string_view meminfo);

/// The kernel keeps at most this many bytes of a process name in `comm`.
inline constexpr std::size_t kCommLimit = 15;

/// The file name of an `exe` link target, without the " (deleted)" mark of a replaced binary.
std::string_view exe_base_name(std::string_view link_target);
/// The file name of the first word (argv[0]) of a `cmdline` file.
std::string_view cmdline_base_name(std::string_view cmdline);

/// True when `comm` was cut by the kernel and `candidate` is the full name it was cut from.
bool completes_comm(std::string_view comm, std::string_view candidate);

} // namespace lumivane::platform::proc
