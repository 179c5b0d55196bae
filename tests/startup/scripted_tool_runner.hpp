#pragma once
// A tool runner that starts nothing: it records every call and answers from a script, so tests can
// check exact argument lists and call order and steer each outcome.
#include <deque>
#include <string>
#include <vector>

#include "runner/tool_runner.hpp"

namespace lumivane::testkit {

struct ToolCall {
    std::string program;
    std::vector<std::string> arguments;
    bool captured = false;

    bool operator==(const ToolCall&) const = default;
};

class ScriptedToolRunner final : public ToolRunner {
public:
    /// Queues the outcome of the next unanswered call. Calls beyond the script fail to start.
    ScriptedToolRunner& then(ToolRun outcome) {
        m_script.push_back(std::move(outcome));
        return *this;
    }
    ScriptedToolRunner& then_exit(std::uint32_t code, std::string output = {}) {
        return then(ToolExit{code, std::move(output)});
    }
    ScriptedToolRunner& then_not_started(std::string error) {
        return then(std::unexpected(std::move(error)));
    }

    ToolRun run_tool_captured(std::string_view program, const std::vector<std::string>& arguments) override {
        return answer(program, arguments, true);
    }
    ToolRun run_tool_waited(std::string_view program, const std::vector<std::string>& arguments) override {
        return answer(program, arguments, false);
    }

    const std::vector<ToolCall>& calls() const { return m_calls; }

private:
    ToolRun answer(std::string_view program, const std::vector<std::string>& arguments, bool captured) {
        m_calls.push_back({std::string(program), arguments, captured});
        if (m_script.empty())
            return std::unexpected(std::string("unscripted call"));
        ToolRun outcome = std::move(m_script.front());
        m_script.pop_front();
        return outcome;
    }

    std::deque<ToolRun> m_script;
    std::vector<ToolCall> m_calls;
};

} // namespace lumivane::testkit
