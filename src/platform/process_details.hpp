#pragma once
// What the system tells about one running process beyond the process table: its program file,
// command line, user, start, parent and threads. Every field is read through one view of that very
// process, so a pid handed on to another process meanwhile never mixes in its data.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumivane::platform {

/// A moment as seconds since 1970-01-01 UTC together with the local clock's offset from UTC then.
struct LocalTime {
    std::int64_t unix_seconds = 0;
    std::int32_t utc_offset_seconds = 0;
};

/// One field that could not be read, and why, in words for the user ("access denied (another
/// user's process)").
struct Unreadable {
    std::string field; ///< "path", "command line", "user", "start time", "parent" or "threads"
    std::string reason;
};

/// A process's own facts. A field left empty (nullopt) either does not exist for this process (a
/// kernel thread has no program file, the first process has no parent) or could not be read, in
/// which case `unreadable` names it.
struct ProcessFacts {
    std::uint32_t pid = 0;
    /// The start in the same count as `ProcessSample::start_time`; it pins the process.
    std::uint64_t start_time = 0;
    /// The program file, valid UTF-8. Linux keeps the kernel's " (deleted)" mark of a program file
    /// that was removed or replaced after the process started.
    std::optional<std::string> path;
    /// The arguments, the program's own name first; empty for a process that has none (a kernel thread).
    std::optional<std::vector<std::string>> command_line;
    std::optional<std::string> user; ///< Linux: the user name (digits without one); Windows: DOMAIN\user
    std::optional<LocalTime> started;
    std::optional<std::uint32_t> parent_pid;
    /// The parent's name as the system keeps it (Linux: comm, at most 15 bytes), when the parent
    /// still runs; the table's name is better where the caller has one.
    std::optional<std::string> parent_name;
    std::optional<std::uint32_t> threads;
    std::vector<Unreadable> unreadable;
};

/// The facts of the running process `pid`; with `start_time`, only while the pid still names the
/// process that started then. Nothing when no such process runs (it never existed, has ended, or
/// only waits for its parent to collect it).
std::optional<ProcessFacts> read_process_facts(std::uint32_t pid,
                                               std::optional<std::uint64_t> start_time = std::nullopt);

} // namespace lumivane::platform
