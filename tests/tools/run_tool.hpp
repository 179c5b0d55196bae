/*
 * Launches a program from the build folder with its three standard streams tied to files in the
 * caller's scratch folder, then turns its end into an exit code and two strings. run_tool starts
 * and waits in one go; a test that wants several processes at once calls start_tool and wait_tool
 * itself. Wait once for each started tool, while the scratch folder still exists, since the output
 * is read only then.
 */
#pragma once
// Runs a stand-in tool built beside the tests and keeps both of its output streams apart.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../startup/temp_dir.hpp"

extern char** environ;

namespace lumivane::testkit {

struct ToolResult {
    // Stays -1 when the spawn failed or a signal ended the tool, so a crash cannot pass for an
    // expected exit code 1.
    int exit_code = -1;
    std::string out, err;
};

struct ToolOptions {
    std::string input;      ///< what the tool reads on standard input
    bool as_nobody = false; ///< run as an unprivileged user (through setpriv when we are root)
};

// A file that cannot be opened yields an empty string.
inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Starts the tool without waiting; `wait_tool` collects it.
struct StartedTool {
    pid_t pid = -1;
    std::filesystem::path out, err;
};

inline StartedTool start_tool(const TempDir& scratch, const std::string& tool,
                              const std::vector<std::string>& arguments, const ToolOptions& options = {}) {
    // Gives every run its own in, out and err files, even within one scratch folder.
    static int counter = 0;
    std::string tag = std::to_string(counter++);
    StartedTool started{-1, scratch.path() / ("out" + tag), scratch.path() / ("err" + tag)};
    auto input = scratch.path() / ("in" + tag);
    // The temporary stream closes at the end of this statement, so the input is on file before the
    // child opens it.
    std::ofstream(input, std::ios::binary) << options.input;

    std::vector<std::string> words;
    if (options.as_nobody && ::geteuid() == 0)
        words = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    words.push_back(std::string(LUMIVANE_BINARY_DIR) + "/" + tool);
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The pointers refer into `words`, which must not change from here on.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, started.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, started.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failed spawn leaves the pid unspecified, hence the reset.
    if (posix_spawn(&started.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        started.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

inline ToolResult wait_tool(const StartedTool& started) {
    ToolResult result;
    int status = 0;
    // The check for a positive pid matters: waitpid with -1 would collect any child.
    if (started.pid > 0 && ::waitpid(started.pid, &status, 0) == started.pid && WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    result.out = slurp(started.out);
    result.err = slurp(started.err);
    return result;
}

inline ToolResult run_tool(const TempDir& scratch, const std::string& tool,
                           const std::vector<std::string>& arguments, const ToolOptions& options = {}) {
    return wait_tool(start_tool(scratch, tool, arguments, options));
}

} // namespace lumivane::testkit
