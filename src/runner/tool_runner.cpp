#include "runner/tool_runner.hpp"

#include "platform/child_process.hpp"

namespace lumivane {

namespace {

ToolRun run(std::string_view program, const std::vector<std::string>& arguments,
            platform::ChildStreams streams, const std::string& tool_dir) {
    auto child = platform::run_child(program, arguments, streams, tool_dir);
    if (!child)
        return std::unexpected(std::move(child.error()));
    return ToolExit{child->exit_code, std::move(child->output)};
}

} // namespace

ToolRun ProcessToolRunner::run_tool_captured(std::string_view program,
                                             const std::vector<std::string>& arguments) {
    return run(program, arguments, platform::ChildStreams::captured, m_tool_dir);
}

ToolRun ProcessToolRunner::run_tool_waited(std::string_view program,
                                           const std::vector<std::string>& arguments) {
    return run(program, arguments, platform::ChildStreams::silent, m_tool_dir);
}

ToolRunner& default_tool_runner() {
    static ProcessToolRunner runner(platform::bundled_tool_dir());
    return runner;
}

} // namespace lumivane
