/*
 * Builds the texts that tell the user why a process was not ended. The reason functions return a
 * clause that starts in lower case and ends with a full stop, and could_not_stop sets it after the
 * pid and the name, so the pieces read as one sentence. No state is kept here.
 */
#include "monitor/kill_reasons.hpp"

namespace lumivane::monitor {

std::string exited_text(std::uint32_t pid) {
    return "Process " + std::to_string(pid) + " has exited";
}

std::string kill_reason(const platform::KillResult& result) {
    using platform::KillOutcome;
    switch (result.outcome) {
    case KillOutcome::denied:
        return "it belongs to another user or is protected. Run LumiVane as " +
               std::string(platform::privileged_account()) + " to end it.";
    case KillOutcome::timed_out:
        return "it did not end within " + std::to_string(platform::kKillWait.count()) +
               " seconds. It may be waiting for a device or a network drive; try again in a moment.";
    case KillOutcome::gone:
        return "it had already exited.";
    case KillOutcome::ended:
        return "it has ended.";
    case KillOutcome::failed:
        break;
    }
    // Reached through the break of failed, and by an outcome value that matches no case. A detail
    // of "busy" gives "the system refused: busy."
    return "the system refused: " + (result.detail.empty() ? std::string("no reason given") : result.detail) +
           ".";
}

std::string own_process_reason() {
    return "that is LumiVane itself; close its window to end it.";
}

std::string system_thread_reason() {
    return "it is a thread of the system's kernel, which cannot be ended.";
}

std::string could_not_stop(std::uint32_t pid, std::string_view name, std::string_view reason) {
    std::string text = "LumiVane could not stop process " + std::to_string(pid) + " (";
    text += name;
    text += "): ";
    text += reason;
    return text;
}

} // namespace lumivane::monitor
