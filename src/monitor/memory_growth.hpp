#pragma once
// The memory-growth tracker: each process's working set over the last status scans, and the
// processes whose memory has grown markedly.
#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/system_info.hpp"

namespace lumivane::monitor {

class MemoryHistory {
public:
    /// The history of the run, created empty on first use and kept until exit.
    static MemoryHistory& shared();

private:
    friend std::vector<std::string> check_memory_growth(MemoryHistory&,
                                                        std::span<const platform::ProcessSample>,
                                                        std::span<const std::string>);

    // The last samples of one process in whole MB, oldest first.
    struct Samples {
        static constexpr std::size_t kCapacity = 6;
        std::array<std::uint64_t, kCapacity> mb{};
        std::size_t count = 0;

        void push(std::uint64_t sample);
    };

    std::mutex m_mutex;
    std::unordered_map<std::uint32_t, Samples> m_samples;
};

/// Adds one sample per process of a fresh refresh to `history` and returns up to three lines
/// "<name> memory usage is growing (+<growth> MB ~<percent>%)", in byte order. Processes missing
/// from `processes` lose their history.
std::vector<std::string> check_memory_growth(MemoryHistory& history,
                                             std::span<const platform::ProcessSample> processes);

/// The same, with each process's name already lower-cased: `lower_names[i]` is the full Unicode
/// lower-case form of `processes[i].name`.
std::vector<std::string> check_memory_growth(MemoryHistory& history,
                                             std::span<const platform::ProcessSample> processes,
                                             std::span<const std::string> lower_names);

} // namespace lumivane::monitor
