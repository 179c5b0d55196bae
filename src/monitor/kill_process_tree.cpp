#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "monitor/kill_reasons.hpp"
#include "monitor/monitor.hpp"
#include "monitor/process_family.hpp"

namespace lumivane::monitor {
namespace {

// How often the tree is listed again for members started since the previous listing. Each round
// holds the new members still, so a tree grows only as long as some member could not be held.
constexpr int kListingRounds = 8;

// One process of the tree, pinned by its start like any kill.
struct Member {
    std::uint32_t pid = 0;
    std::uint64_t start_time = 0;
    std::string name;
    std::size_t depth = 0;
    std::unique_ptr<platform::ProcessHandle> handle; // null: left alone, or gone before it was opened
    std::string skipped;                             // why it is left running, when it is
    bool suspended = false;
};

std::string own_ancestor_reason() {
    return "LumiVane runs as part of this tree, started by this process; it is left running so that "
           "LumiVane keeps running. Close LumiVane first to end it.";
}

std::string own_helper_reason() {
    return "it belongs to LumiVane, which is part of this tree and is left running.";
}

} // namespace

std::expected<KillTreeResult, std::string> kill_process_tree(SystemSnapshot& snapshot, std::uint32_t pid,
                                                             std::optional<std::uint64_t> start_time,
                                                             std::uint32_t own_pid,
                                                             const std::function<void(int round)>& listed) {
    auto reader = snapshot.lock();
    reader.refresh();
    const std::string number = std::to_string(pid);
    const platform::ProcessSample* root = nullptr;
    for (const auto& process : reader->processes())
        if (process.pid == pid)
            root = &process;
    if (root == nullptr)
        return std::unexpected("Process with PID " + number + " not found");
    if (start_time && root->start_time != *start_time)
        return std::unexpected(exited_text(pid));
    if (root->exited)
        return std::unexpected(
            exited_text(pid) +
            " and is only waiting for its parent program to collect it; there is nothing left to end");
    if (pid == own_pid)
        return std::unexpected(could_not_stop(pid, root->name, own_process_reason()));
    if (root->system_thread)
        return std::unexpected(could_not_stop(pid, root->name, system_thread_reason()));

    std::vector<Member> members;
    // Members by pid alone: a process is taken once even when two listings disagree on its start (Wine
    // has been seen to list one process with two creation times while it starts). A member holds its
    // pid while it is held still, so a newcomer with a member's pid is that member again.
    std::set<std::uint32_t> known;
    members.push_back({pid, root->start_time, root->name, 0, nullptr, {}, false});
    known.insert(pid);
    bool lumivane_inside = false;

    // Each round: find the members in the fresh table, take in their children not seen before, and hold
    // each newcomer still. A member's children stay linked to it while it is held, so a round that
    // finds nothing new has seen the whole tree.
    for (int round = 0; round < kListingRounds; ++round) {
        if (round > 0)
            reader.refresh();
        const ProcessFamily family(reader->processes());
        std::vector<std::size_t> fresh;
        if (round == 0)
            fresh.push_back(0);
        // Breadth first, so that parents come before their children and a depth is known.
        for (std::size_t i = 0; i < members.size(); ++i) {
            const auto* entry = family.find(members[i].pid);
            if (entry == nullptr || entry->start_time != members[i].start_time)
                continue;
            for (const auto* child : family.children(*entry)) {
                if (child->exited || child->system_thread || !known.insert(child->pid).second)
                    continue;
                members.push_back(
                    {child->pid, child->start_time, child->name, members[i].depth + 1, nullptr, {}, false});
                fresh.push_back(members.size() - 1);
                if (child->pid == own_pid)
                    lumivane_inside = true;
            }
        }
        if (fresh.empty() && round > 0)
            break;
        if (listed)
            listed(round);
        // LumiVane inside the tree: it, what it started and what runs above it stay. Those are decided
        // once LumiVane is found; until then, members are held like any other.
        if (lumivane_inside) {
            const auto* own = family.find(own_pid);
            for (auto& member : members) {
                if (!member.skipped.empty())
                    continue;
                const auto* entry = family.find(member.pid);
                if (entry == nullptr || entry->start_time != member.start_time || own == nullptr)
                    continue;
                if (member.pid == own_pid)
                    member.skipped = own_process_reason();
                else if (family.descends_from(*own, member.pid))
                    member.skipped = own_ancestor_reason();
                else if (family.descends_from(*entry, own_pid))
                    member.skipped = own_helper_reason();
                if (!member.skipped.empty() && member.handle) {
                    if (member.suspended)
                        member.handle->resume();
                    member.handle.reset();
                    member.suspended = false;
                }
            }
        }
        for (auto index : fresh) {
            auto& member = members[index];
            if (!member.skipped.empty())
                continue;
            // The handle pins the process that was listed; null when it ended or its pid moved on.
            member.handle = reader->open_process(member.pid);
            if (member.handle)
                member.suspended = member.handle->suspend();
        }
    }

    // Deepest first: a process never outlives the end of the one that started it.
    std::vector<Member*> order;
    for (auto& member : members)
        order.push_back(&member);
    std::ranges::stable_sort(order, [](const Member* a, const Member* b) { return a->depth > b->depth; });
    KillTreeResult result;
    for (auto* member : order) {
        if (!member->skipped.empty()) {
            result.failed.push_back({member->pid, member->name, member->skipped});
            continue;
        }
        if (!member->handle)
            continue; // ended on its own before it was reached
        auto outcome = member->handle->kill();
        if (outcome) {
            result.ended_pids.push_back(member->pid);
            continue;
        }
        if (outcome.outcome == platform::KillOutcome::gone)
            continue;
        if (member->suspended)
            member->handle->resume();
        result.failed.push_back({member->pid, member->name, kill_reason(outcome)});
    }
    result.ended = static_cast<std::uint32_t>(result.ended_pids.size());
    return result;
}

} // namespace lumivane::monitor
