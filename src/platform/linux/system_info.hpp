#pragma once
// The Linux system-information reader over the proc file system.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>

#include "platform/linux/system_info_parse.hpp"
#include "platform/system_info.hpp"

namespace lumivane::platform {

/// How the reader's kill ends a process. Tests send a signal the process survives, with a short wait,
/// to see the kill give up.
struct ProcKillOptions {
    int signal = SIGKILL;
    std::chrono::milliseconds wait = kKillWait;
};

class ProcSystemInfo final : public SystemInfo {
public:
    /// Monotonic time; the reader measures CPU intervals with it.
    using Clock = std::function<std::chrono::nanoseconds()>;

    using KillOptions = ProcKillOptions;

    /// Reads the proc file system mounted at `root` and refreshes once. Without a clock the
    /// steady clock is used.
    explicit ProcSystemInfo(const std::filesystem::path& root = "/proc", Clock clock = {},
                            KillOptions kill_options = {});

    void refresh() override;
    float global_cpu() const override { return m_global_cpu; }
    std::uint64_t total_memory() const override { return m_memory.total; }
    std::uint64_t available_memory() const override { return m_memory.available; }
    std::span<const ProcessSample> processes() const override { return m_samples; }
    std::unique_ptr<ProcessHandle> open_process(std::uint32_t pid) override;

    /// The kernel counts CPU time in whole ticks. Over an interval much shorter than this, one tick
    /// more or less swings a reading between 0 and several hundred percent, so CPU is never measured
    /// over less: when the previous refresh is that recent, the one before it is the base.
    static constexpr std::chrono::nanoseconds kShortestCpuInterval = std::chrono::milliseconds(200);

private:
    // Two readings of a CPU-time counter to measure from: the latest kept one, and the one before
    // it, at least the shortest interval older. A reading closer than that to the latest is not kept.
    template <class T> struct CounterReadings {
        struct Reading {
            T value{};
            std::chrono::nanoseconds at{};
        };
        std::optional<Reading> older, latest;

        // The reading to measure from at `now`, if any is far enough back.
        const Reading* base(std::chrono::nanoseconds now) const {
            if (latest && now - latest->at >= kShortestCpuInterval)
                return &*latest;
            return older ? &*older : nullptr;
        }
        void record(const T& value, std::chrono::nanoseconds now) {
            if (latest && now - latest->at < kShortestCpuInterval)
                return;
            older = latest;
            latest = Reading{value, now};
        }
    };

    // What the next refresh needs to know about a process besides its sample.
    struct Tracking {
        std::uint64_t start_time = 0;
        CounterReadings<std::uint64_t> cpu; // user and system CPU time, in ticks
        std::string comm;
    };
    struct DirCloser {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };

    // Machine CPU load and memory.
    void read_machine(std::chrono::nanoseconds now);
    // Ticks since boot, for a process's average over its whole life; 0 when unknown.
    double read_boot_ticks();
    // The sample and tracking of the process `pid`, or nothing when it cannot be read (it ended).
    std::optional<std::pair<ProcessSample, Tracking>> read_process(const char* pid_text, std::uint32_t pid,
                                                                   double boot_ticks);
    // Makes the new table the current one, sorted by pid.
    void keep_in_pid_order(std::vector<ProcessSample> samples, std::vector<Tracking> tracking);
    // The name a user recognises for the process `pid_text` whose stat line was `stat`.
    std::string resolve_name(const char* pid_text, const proc::PidStat& stat);
    // Index of `pid` in the current table, or -1.
    std::ptrdiff_t find(std::uint32_t pid) const;

    UniqueHandle m_root;
    std::unique_ptr<DIR, DirCloser> m_listing;
    Clock m_clock;
    KillOptions m_kill_options;
    double m_ns_per_tick;
    std::uint64_t m_page_size;
    bool m_is_proc = false; // only the live proc file system names processes that can be killed

    bool m_refreshed = false;
    std::chrono::nanoseconds m_last_refresh{};
    CounterReadings<proc::CpuTicks> m_machine_cpu;
    float m_global_cpu = 0.0f;
    proc::MemoryFigures m_memory;
    // The table, sorted by pid; m_tracking[i] belongs to m_samples[i].
    std::vector<ProcessSample> m_samples;
    std::vector<Tracking> m_tracking;
    std::string m_buffer;
};

} // namespace lumivane::platform
