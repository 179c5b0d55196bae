#include <algorithm>

#include "monitor/monitor.hpp"
#include "monitor/process_details_text.hpp"
#include "monitor/process_family.hpp"
#include "platform/process_details.hpp"

namespace lumivane::monitor {
namespace {

const platform::ProcessSample* find_listed(std::span<const platform::ProcessSample> table, std::uint32_t pid,
                                           std::uint64_t start_time) {
    auto listed = std::ranges::find_if(
        table, [&](const platform::ProcessSample& p) { return p.pid == pid && p.start_time == start_time; });
    return listed == table.end() ? nullptr : &*listed;
}

} // namespace

std::expected<ProcessDetails, std::string> get_process_details(SystemSnapshot& snapshot, std::uint32_t pid,
                                                               std::optional<std::uint64_t> start_time,
                                                               std::uint32_t own_pid) {
    const std::string gone = "Process " + std::to_string(pid) + " is no longer running";
    auto reader = snapshot.lock();
    auto facts = platform::read_process_facts(pid, start_time);
    if (!facts)
        return std::unexpected(gone);
    // CPU and memory as the list showed them; a process the latest table does not hold yet (started
    // since) brings it up to date.
    const auto* listed = find_listed(reader->processes(), pid, facts->start_time);
    if (listed == nullptr) {
        reader.refresh();
        listed = find_listed(reader->processes(), pid, facts->start_time);
    }
    if (listed == nullptr || listed->exited)
        return std::unexpected(gone);

    ProcessDetails details;
    details.pid = pid;
    details.name = listed->name;
    details.path = std::move(facts->path);
    details.command_line = std::move(facts->command_line);
    details.user = std::move(facts->user);
    if (facts->started)
        details.started_at = iso8601_local(*facts->started);
    details.start_time = std::to_string(facts->start_time);
    details.parent_pid = facts->parent_pid;
    details.parent_name = std::move(facts->parent_name);
    if (details.parent_pid) {
        // The table's name is the one the list shows, uncut; a process there that started after this
        // one cannot be its parent but only holds its pid now.
        for (const auto& process : reader->processes())
            if (process.pid == *details.parent_pid && process.start_time <= facts->start_time)
                details.parent_name = process.name;
    }
    details.threads = facts->threads;
    details.cpu = listed->cpu;
    details.memory_mb = listed->working_set / (1024 * 1024);
    details.kind = process_kind(*listed, reader->processes(), own_pid);
    details.restricted = restricted_text(facts->unreadable);
    return details;
}

} // namespace lumivane::monitor
