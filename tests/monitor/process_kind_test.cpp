// What kind each process of a table is: the LumiVane process, what it started, kernel threads.
#include <map>

#include <gtest/gtest.h>

#include "monitor/monitor.hpp"
#include "monitor/process_family.hpp"
#include "scripted_system_info.hpp"

using namespace lumivane;
using lumivane::scripted::ScriptedMonitor;

namespace {

// The pid passed as LumiVane's own, so that the results do not depend on the test's real pid.
constexpr std::uint32_t kOwn = 500;

// Parent and kernel flag are set by name after the positional fields; memory and CPU stay 0
// because kind does not depend on them here.
platform::ProcessSample sample(std::uint32_t pid, std::uint32_t parent, std::uint64_t start,
                               bool kernel = false) {
    platform::ProcessSample s{pid, "p" + std::to_string(pid), 0, 0.0f, start};
    s.parent_pid = parent;
    s.system_thread = kernel;
    return s;
}

TEST(ProcessKind, EachProcessOfATableIsToldApart) {
    struct Row {
        platform::ProcessSample process;
        std::string kind;
        const char* why;
    };
    // A parent link counts only if the parent started no later than the child: 501 passes at 100
    // against 100, 503 fails at 95, and 504 below it loses the link to LumiVane too. 600 and 601
    // started together, so that rule does not break their loop and the search must end by other
    // means.
    const std::vector<Row> rows = {
        {sample(1, 0, 10), "process", "init"},
        {sample(2, 0, 10, true), "system_thread", "kthreadd"},
        {sample(3, 2, 11, true), "system_thread", "a kernel worker"},
        {sample(4, 2, 12), "system_thread", "started by kthreadd, its flag not shown"},
        {sample(400, 1, 90), "process", "the shell LumiVane runs under"},
        {sample(kOwn, 400, 100), "lumivane", "LumiVane"},
        {sample(501, kOwn, 100), "lumivane_helper", "its web view, started in the same tick"},
        {sample(502, 501, 130), "lumivane_helper", "started by the web view"},
        {sample(503, kOwn, 95), "process", "names LumiVane's pid as parent but started before it"},
        {sample(504, 503, 140), "process", "under that older process"},
        {sample(600, 601, 200), "process", "a loop in a damaged table"},
        {sample(601, 600, 200), "process", "the other end of the loop"},
        {sample(700, 4242, 300), "process", "parent not listed"},
        {sample(701, 701, 300), "process", "its own parent"},
    };
    // The table is complete before any kind is asked for, since the answer for one row can depend
    // on its ancestors.
    std::vector<platform::ProcessSample> table;
    for (const auto& row : rows)
        table.push_back(row.process);
    for (const auto& row : rows)
        EXPECT_EQ(monitor::process_kind(row.process, table, kOwn), row.kind) << row.why;
    // The family links only a parent that started no later than its child.
    monitor::ProcessFamily family(table);
    EXPECT_EQ(family.parent(*family.find(503)), nullptr);
    std::vector<std::uint32_t> children;
    for (const auto* child : family.children(*family.find(kOwn)))
        children.push_back(child->pid);
    // Children are direct ones only: 502 belongs to 501, and 503 is left out because it is older
    // than its named parent.
    EXPECT_EQ(children, std::vector<std::uint32_t>{501});
}

TEST(ProcessKind, TheListCarriesParentAndKind) {
    ScriptedMonitor m;
    m.script.table = {sample(1, 0, 10), sample(2, 0, 10, true), sample(kOwn, 1, 50), sample(501, kOwn, 60),
                      sample(900, 1, 70)};
    std::map<std::uint32_t, std::pair<std::uint32_t, std::string>> seen;
    for (const auto& p : monitor::get_processes(m.snapshot, kOwn))
        seen[p.pid] = {p.parent_pid, p.kind};
    // Indexing a pid the list left out would insert an empty entry, whose blank kind then fails
    // the comparison.
    EXPECT_EQ(seen[1], std::make_pair(0u, std::string("process")));
    EXPECT_EQ(seen[2], std::make_pair(0u, std::string("system_thread")));
    EXPECT_EQ(seen[kOwn], std::make_pair(1u, std::string("lumivane")));
    EXPECT_EQ(seen[501], std::make_pair(kOwn, std::string("lumivane_helper")));
    EXPECT_EQ(seen[900], std::make_pair(1u, std::string("process")));
}

} // namespace
