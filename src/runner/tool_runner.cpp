/*
 * Turns both kinds of tool run into one call of the platform's child-process starter; they differ
 * only in the stream mode passed, so folder lookup, time limit and error handling stay the same
 * for both.
 */
#include "runner/tool_runner.hpp"

#include "platform/child_process.hpp"
#include "platform/environment.hpp"

namespace lumivane {

namespace {

ToolRun run(std::string_view program, const std::vector<std::string>& arguments,
            platform::ChildStreams streams, const std::string& tool_dir, std::chrono::milliseconds limit) {
    auto child = platform::run_child(program, arguments, streams, tool_dir, limit);
    if (!child)
        return std::unexpected(std::move(child.error()));
    // A non-zero exit code still comes back as a value, not an error: a tool ending with 1 gives a
    // ToolExit whose succeeded() is false, so callers check both.
    return ToolExit{child->exit_code, std::move(child->output)};
}

} // namespace

ToolRun ProcessToolRunner::run_tool_captured(std::string_view program,
                                             const std::vector<std::string>& arguments) {
    return run(program, arguments, platform::ChildStreams::captured, m_tool_dir, m_time_limit);
}

ToolRun ProcessToolRunner::run_tool_waited(std::string_view program,
                                           const std::vector<std::string>& arguments) {
    return run(program, arguments, platform::ChildStreams::silent, m_tool_dir, m_time_limit);
}

ToolRunner& default_tool_runner() {
    // Built on the first call and kept until the process ends, so a time limit set in the
    // environment after that call has no effect.
    static ProcessToolRunner runner(
        platform::bundled_tool_dir(),
        platform::env::milliseconds("LUMIVANE_TOOL_TIME_LIMIT_MS", platform::kChildTimeLimit));
    return runner;
}

} // namespace lumivane
