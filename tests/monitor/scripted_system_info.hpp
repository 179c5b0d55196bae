#pragma once
// A system-information reader driven by the test: what the script holds when refresh() runs is
// what the monitor reads afterwards.
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "monitor/memory_growth.hpp"
#include "monitor/system_snapshot.hpp"
#include "platform/system_info.hpp"

namespace lumivane::scripted {

constexpr std::uint64_t kMb = 1024 * 1024;

struct Script {
    float cpu = 0.0f;
    std::uint64_t total = 0;
    std::uint64_t available = 0;
    std::vector<platform::ProcessSample> table;
    bool kill_succeeds = true;
    /// How a failed kill went.
    platform::KillResult failure{platform::KillOutcome::denied, {}};
    /// How the kill of one particular pid goes, over the two above.
    std::map<std::uint32_t, platform::KillResult> outcomes;

    // What the monitor did with the reader.
    int readers_made = 0;
    int refreshes = 0;
    std::vector<std::uint32_t> kills;
};

class ScriptedSystemInfo final : public platform::SystemInfo {
public:
    // Made loaded, as every reader is: the constructor reads once.
    explicit ScriptedSystemInfo(Script& script) : m_script(script) {
        ++m_script.readers_made;
        refresh();
    }

    void refresh() override {
        ++m_script.refreshes;
        m_cpu = m_script.cpu;
        m_total = m_script.total;
        m_available = m_script.available;
        m_table = m_script.table;
    }
    float global_cpu() const override { return m_cpu; }
    std::uint64_t total_memory() const override { return m_total; }
    std::uint64_t available_memory() const override { return m_available; }
    std::span<const platform::ProcessSample> processes() const override { return m_table; }

    std::unique_ptr<platform::ProcessHandle> open_process(std::uint32_t pid) override {
        if (std::ranges::none_of(m_table, [&](const auto& p) { return p.pid == pid; }))
            return nullptr;
        return std::make_unique<Handle>(m_script, pid);
    }

private:
    struct Handle final : platform::ProcessHandle {
        Handle(Script& script, std::uint32_t pid) : m_script(script), m_pid(pid) {}
        platform::KillResult kill() override {
            m_script.kills.push_back(m_pid);
            if (auto it = m_script.outcomes.find(m_pid); it != m_script.outcomes.end())
                return it->second;
            if (m_script.kill_succeeds)
                return {platform::KillOutcome::ended, {}};
            return m_script.failure;
        }
        Script& m_script;
        std::uint32_t m_pid;
    };

    Script& m_script;
    float m_cpu = 0.0f;
    std::uint64_t m_total = 0;
    std::uint64_t m_available = 0;
    std::vector<platform::ProcessSample> m_table;
};

/// A snapshot and a memory history of their own, over a scripted reader.
struct ScriptedMonitor {
    Script script;
    monitor::SystemSnapshot snapshot{[this] { return std::make_unique<ScriptedSystemInfo>(script); }};
    monitor::MemoryHistory history;
};

} // namespace lumivane::scripted
