#pragma once
// Why a process could not be ended, in the words the user reads: what happened and what to do.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system_info.hpp"

namespace lumivane::monitor {

/// "Process <pid> has exited": the process the caller meant is gone.
std::string exited_text(std::uint32_t pid);

/// Why a kill that came back `result` left the process running, to follow "<pid> (<name>): ".
std::string kill_reason(const platform::KillResult& result);
/// Why LumiVane's own process is not ended.
std::string own_process_reason();
/// Why a kernel thread is not ended.
std::string system_thread_reason();

/// The whole refusal: "LumiVane could not stop process <pid> (<name>): <reason>".
std::string could_not_stop(std::uint32_t pid, std::string_view name, std::string_view reason);

} // namespace lumivane::monitor
