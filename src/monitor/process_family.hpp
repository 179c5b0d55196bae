#pragma once
// Who started whom in one process table, and what kind of process each one is.
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/system_info.hpp"

namespace lumivane::monitor {

/// The kinds of process the list tells apart.
namespace kind {
inline constexpr const char* process = "process";
/// A thread of the Linux kernel: nothing a kill can end.
inline constexpr const char* system_thread = "system_thread";
/// The LumiVane process answering the call.
inline constexpr const char* lumivane = "lumivane";
/// A process LumiVane started, directly or through another one (its web view's processes, the
/// browser window it opened).
inline constexpr const char* lumivane_helper = "lumivane_helper";
} // namespace kind

/// The parent links of one table. A link counts only when the parent is listed and started no later
/// than the child: a parent id whose process ended may name a newer, unrelated process by now.
class ProcessFamily {
public:
    explicit ProcessFamily(std::span<const platform::ProcessSample> table);

    const platform::ProcessSample* find(std::uint32_t pid) const;
    /// The listed parent of `process`, or null.
    const platform::ProcessSample* parent(const platform::ProcessSample& process) const;
    /// The listed children of `process`, oldest first.
    std::vector<const platform::ProcessSample*> children(const platform::ProcessSample& process) const;
    /// True when `ancestor` started `process`, directly or through others.
    bool descends_from(const platform::ProcessSample& process, std::uint32_t ancestor) const;

private:
    std::span<const platform::ProcessSample> m_table;
    std::unordered_map<std::uint32_t, std::size_t> m_index;
    std::unordered_multimap<std::uint32_t, std::size_t> m_children;
};

/// The kind of `process` (one of the `kind` names) in `table`, seen from the LumiVane process `own_pid`.
std::string process_kind(const platform::ProcessSample& process, const ProcessFamily& family,
                         std::uint32_t own_pid);
std::string process_kind(const platform::ProcessSample& process,
                         std::span<const platform::ProcessSample> table, std::uint32_t own_pid);

} // namespace lumivane::monitor
