/*
 * Indexes one process table by pid and by parent, and derives from those links what kind each
 * process is. The constructor must fill the pid index before it links children, because parent()
 * looks pids up there. The object holds only a view of the table, and the pointers it returns
 * point into it, so the table must outlive both and stay unchanged.
 */
#include "monitor/process_family.hpp"

#include <algorithm>

namespace lumivane::monitor {

ProcessFamily::ProcessFamily(std::span<const platform::ProcessSample> table) : m_table(table) {
    m_index.reserve(table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        m_index.emplace(table[i].pid, i);
    for (std::size_t i = 0; i < table.size(); ++i)
        if (const auto* up = parent(table[i]))
            m_children.emplace(up->pid, i);
}

const platform::ProcessSample* ProcessFamily::find(std::uint32_t pid) const {
    auto it = m_index.find(pid);
    return it == m_index.end() ? nullptr : &m_table[it->second];
}

const platform::ProcessSample* ProcessFamily::parent(const platform::ProcessSample& process) const {
    // Parent id 0 counts as no parent, and a process that names itself would be its own ancestor.
    if (process.parent_pid == 0 || process.parent_pid == process.pid)
        return nullptr;
    const auto* up = find(process.parent_pid);
    // A child started at 100 whose parent id now names a process started at 250 gets null.
    return up != nullptr && up->start_time <= process.start_time ? up : nullptr;
}

std::vector<const platform::ProcessSample*>
ProcessFamily::children(const platform::ProcessSample& process) const {
    std::vector<const platform::ProcessSample*> result;
    // The multimap narrows the search by pid, then addresses are compared. `process` must
    // therefore be an element of the table itself: a copy of it gets an empty result.
    auto [first, last] = m_children.equal_range(process.pid);
    for (auto it = first; it != last; ++it)
        if (&m_table[it->second] != &process && parent(m_table[it->second]) == &process)
            result.push_back(&m_table[it->second]);
    // Oldest first, as they were started.
    std::ranges::sort(result, [](const platform::ProcessSample* a, const platform::ProcessSample* b) {
        // The pid breaks ties, so children with equal start times come in a fixed order.
        return a->start_time != b->start_time ? a->start_time < b->start_time : a->pid < b->pid;
    });
    return result;
}

bool ProcessFamily::descends_from(const platform::ProcessSample& process, std::uint32_t ancestor) const {
    // Start times never rise going up, but equal ones could still close a loop in a damaged table:
    // the walk is bounded by the table's size.
    const auto* at = &process;
    for (std::size_t steps = 0; steps < m_table.size(); ++steps) {
        at = parent(*at);
        if (at == nullptr)
            return false;
        if (at->pid == ancestor)
            return true;
    }
    return false;
}

std::string process_kind(const platform::ProcessSample& process, const ProcessFamily& family,
                         std::uint32_t own_pid) {
    if (process.pid == own_pid)
        return kind::lumivane;
    const auto* up = family.parent(process);
    // An unflagged process still counts as a system thread when its parent is a flagged one at the
    // top of the tree, with parent id 0.
    if (process.system_thread || (up != nullptr && up->system_thread && up->parent_pid == 0))
        return kind::system_thread;
    if (family.descends_from(process, own_pid))
        return kind::lumivane_helper;
    return kind::process;
}

std::string process_kind(const platform::ProcessSample& process,
                         std::span<const platform::ProcessSample> table, std::uint32_t own_pid) {
    // Builds the whole index for a single answer; to classify many processes, make one
    // ProcessFamily and use the other overload.
    return process_kind(process, ProcessFamily(table), own_pid);
}

} // namespace lumivane::monitor
