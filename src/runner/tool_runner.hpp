#pragma once
// The one place that starts the Windows command-line tools (`reg`, `powercfg`) as child processes.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.hpp"

namespace lumivane {

/// A run that started and finished.
struct ToolExit {
    std::uint32_t exit_code = 0;
    std::string output; ///< standard output as raw bytes; empty for a waited run

    bool succeeded() const { return exit_code == 0; }
};

/// The outcome of one run: how it finished, or the OS error text of a start that failed
/// ("<system message> (os error <code>)").
using ToolRun = std::expected<ToolExit, std::string>;

/// Starts a tool by bare name with an exact argument list; no shell is involved.
class ToolRunner {
public:
    virtual ~ToolRunner() = default;
    /// Runs with standard output captured (standard input empty, standard error read and dropped).
    virtual ToolRun run_tool_captured(std::string_view program,
                                      const std::vector<std::string>& arguments) = 0;
    /// Runs and only waits; nothing the tool prints reaches our own streams.
    virtual ToolRun run_tool_waited(std::string_view program, const std::vector<std::string>& arguments) = 0;
};

/// Runs the tools as real child processes, looking in `tool_dir` first (when not empty) and then along
/// the search path. A run that takes longer than `time_limit` is ended and fails with
/// "it did not finish within N s and was ended".
class ProcessToolRunner final : public ToolRunner {
public:
    explicit ProcessToolRunner(std::string tool_dir,
                               std::chrono::milliseconds time_limit = platform::kChildTimeLimit)
        : m_tool_dir(std::move(tool_dir)), m_time_limit(time_limit) {}
    ToolRun run_tool_captured(std::string_view program, const std::vector<std::string>& arguments) override;
    ToolRun run_tool_waited(std::string_view program, const std::vector<std::string>& arguments) override;

private:
    std::string m_tool_dir;
    std::chrono::milliseconds m_time_limit;
};

/// The runner the commands use: where the tools are stand-ins shipped with the application (any
/// host but Windows), the executable's own folder comes before the search path. Its time limit is
/// platform::kChildTimeLimit, or LUMIVANE_TOOL_TIME_LIMIT_MS milliseconds when that is set (tests).
ToolRunner& default_tool_runner();

} // namespace lumivane
