#pragma once
// The values that cross the command bridge. Field order here is the order of the JSON members.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumivane {

struct ProcessInfo {
    std::uint32_t pid = 0;
    std::string name;
    float cpu = 0.0f;            ///< percent of one logical processor; may exceed 100
    std::uint64_t memory_mb = 0; ///< working set in whole MB (1 MB = 1,048,576 bytes)
    /// When the process started, in the system's own count as decimal digits (Linux: clock ticks after
    /// boot; Windows: 100-ns units since 1601). The page hands it back with a kill, which then ends
    /// the process only while its pid still belongs to it. Text, since a Windows figure lies beyond
    /// the integers a page's numbers hold exactly.
    std::string start_time;
    std::uint32_t parent_pid = 0; ///< the process that started it; 0 when none is known
    /// "process", "system_thread" (a Linux kernel thread), "lumivane" (the process answering) or
    /// "lumivane_helper" (a process it started, directly or not).
    std::string kind = "process";
};

/// A process an end-of-tree could not end, and why.
struct KillTreeFailure {
    std::uint32_t pid = 0;
    std::string name;
    std::string reason;
};

/// What ending a process tree did.
struct KillTreeResult {
    std::uint32_t ended = 0;               ///< how many processes it ended
    std::vector<std::uint32_t> ended_pids; ///< those processes, in the order they were ended
    std::vector<KillTreeFailure> failed;   ///< the processes of the tree left running
};

/// The `start_time` a caller of `kill_process` saw in the list, read back to the system's count.
struct ProcessStart {
    std::uint64_t value = 0;
};

/// Points the health score lost, and what for.
struct ScoreDeduction {
    std::uint32_t points = 0;
    std::string reason;
    friend bool operator==(const ScoreDeduction&, const ScoreDeduction&) = default;
};

/// One process looked at closely. A member that is null could not be read (`restricted` says which
/// and why) or does not exist for this process: a kernel thread has no program file, the first
/// process no parent.
struct ProcessDetails {
    std::uint32_t pid = 0;
    std::string name; ///< as the process list shows it
    std::optional<std::string> path;
    std::optional<std::vector<std::string>> command_line; ///< the arguments, the program first
    std::optional<std::string> user;
    std::optional<std::string> started_at; ///< ISO 8601 in local time with its offset, to the second
    std::string start_time;                ///< as `ProcessInfo::start_time`
    std::optional<std::uint32_t> parent_pid;
    std::optional<std::string> parent_name;
    std::optional<std::uint32_t> threads;
    float cpu = 0.0f;            ///< as the process list gives it
    std::uint64_t memory_mb = 0; ///< as the process list gives it
    std::string kind;            ///< as `ProcessInfo::kind`
    std::string restricted;      ///< the fields that could not be read and why; empty when none
};

struct StatusReport {
    std::string backend_msg;
    float cpu = 0.0f;
    float ram_used = 0.0f;
    float ram_total = 0.0f;
    float ram_percent = 0.0f;
    std::uint32_t score = 0;
    std::vector<std::string> top_processes;
    std::vector<std::string> analysis;
    /// In the order the score takes them; they add up to 100 - score.
    std::vector<ScoreDeduction> deductions;
};

struct StartupItem {
    std::string id;
    std::string name;
    std::string command;
    std::string source;
    bool enabled = false;
    std::string scope; ///< "user" or "machine"
    // Added with the Linux desktop's autostart entries; every route fills them.
    std::string origin;   ///< "registry", "folder" or "autostart"
    std::string location; ///< the registry key or file the entry lives in
    std::string state;    ///< "enabled", "disabled", "off_in_windows", "inactive", "unreadable", "malformed"
    std::string note;     ///< why the state is what it is, for the user; often empty
    bool program_missing = false; ///< the program it starts was looked for and not found
    /// Windows' own startup setting (Settings > Apps > Startup, Task Manager) keeps the entry from
    /// starting, whatever our switch says; LumiVane reads that setting and never writes it.
    bool off_in_windows = false;
};

struct StartupToggleRequest {
    std::string id;
    bool enabled = false;
};

struct StartupToggleResult {
    bool success = false;
    std::string message;
};

/// Whether one of the three modes can be chosen here, and why not when it cannot.
struct ModeAvailability {
    std::string mode; ///< "performance", "balanced" or "quiet"
    bool available = false;
    std::string reason; ///< empty when available
    friend bool operator==(const ModeAvailability&, const ModeAvailability&) = default;
};

struct PerformanceModeInfo {
    std::string mode;
    std::string raw_scheme;
    std::string source;                  ///< "powercfg" or "power-profiles-daemon"
    std::vector<ModeAvailability> modes; ///< the three modes, in the order performance, balanced, quiet
    std::string degraded; ///< why performance is held back now (the daemon's word); empty when not
};

struct CleanupTargetResult {
    std::string label;
    std::string path;
    std::uint64_t deleted_files = 0;
    std::uint64_t deleted_dirs = 0;
    std::uint64_t skipped_entries = 0;
    std::uint64_t freed_bytes = 0;
};

struct CleanupResult {
    bool success = false;
    std::string summary;
    std::uint64_t deleted_files = 0;
    std::uint64_t deleted_dirs = 0;
    std::uint64_t skipped_entries = 0;
    std::uint64_t freed_bytes = 0;
    double freed_mb = 0.0;
    std::vector<CleanupTargetResult> targets;
    std::vector<std::string> warnings;
};

/// Entries a cleanup leaves, by reason; they add up to the skipped count beside them.
struct SkipReasons {
    std::uint64_t too_recent = 0; ///< written less than ten minutes ago
    std::uint64_t in_use = 0;     ///< in use or protected
    std::uint64_t link = 0;       ///< links and mount points
    std::uint64_t other = 0;
    friend bool operator==(const SkipReasons&, const SkipReasons&) = default;
};

/// What a cleanup would do now in one folder, found without removing anything.
struct CleanupTargetPreview {
    std::string label;
    std::string path;
    std::uint64_t files = 0;
    std::uint64_t dirs = 0;
    std::uint64_t bytes = 0;
    std::uint64_t skipped_entries = 0;
    SkipReasons skipped_because;
};

struct CleanupPreview {
    bool success = false; ///< false when there was no folder to look at
    std::string summary;
    std::uint64_t files = 0;
    std::uint64_t dirs = 0;
    std::uint64_t bytes = 0;
    std::uint64_t skipped_entries = 0;
    SkipReasons skipped_because;
    std::vector<CleanupTargetPreview> targets;
    std::vector<std::string> warnings;
};

/// Which system's cleanups run here and the folders each would look at now, for the page to name.
struct CleanupScope {
    std::string system; ///< "linux" or "windows": the layout the cleanups act on
    std::vector<std::string> safe_folders;
    std::vector<std::string> thumbnail_folders;
};

/// Free and total space of a drive the user depends on.
struct DriveSpace {
    std::string role; ///< "system": the drive holding the system; "home": the user's home, on another drive
    std::string path; ///< the folder asked about: "/", "C:\\", the home folder
    std::uint64_t total_bytes = 0;
    std::uint64_t free_bytes = 0; ///< what the user may still write
    std::string warning;          ///< a finding-style line while less than 10 % is free; empty otherwise
};

} // namespace lumivane
