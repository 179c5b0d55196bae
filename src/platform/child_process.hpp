#pragma once
// Child processes started by bare program name with an argument list, never through a shell.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane::platform {

/// What the child's standard streams are connected to.
enum class ChildStreams {
    captured, ///< stdin from the null device, stdout and stderr piped and read to their end
    silent    ///< all three on the null device: nothing the child prints reaches our own streams
};

/// How a started child ended.
struct ChildExit {
    std::uint32_t exit_code = 0; ///< the exit status; 128 + signal number when a signal ended it
    std::string output;          ///< standard output as raw bytes (captured runs only)
};

/// How long a child may run unless told otherwise: far longer than any tool run should take.
inline constexpr std::chrono::milliseconds kChildTimeLimit{60000};

/// Starts `program` with `arguments` (each one reaches the child as exactly one argument), waits for
/// it to end and reports how it ended. `program` is looked up in `preferred_dir` first (when not
/// empty), then along the search path. A start that fails gives "<system message> (os error <code>)".
/// A child still running (or still holding its output open) after `limit` is ended, together with the
/// processes it started where the system can tell them (its process group; its job object), and the
/// run fails with `time_limit_text(limit)`.
std::expected<ChildExit, std::string> run_child(std::string_view program,
                                                const std::vector<std::string>& arguments,
                                                ChildStreams streams, const std::string& preferred_dir,
                                                std::chrono::milliseconds limit = kChildTimeLimit);

/// The error of a run that went past its time limit.
inline std::string time_limit_text(std::chrono::milliseconds limit) {
    auto tenths = (limit.count() + 50) / 100;
    std::string seconds = std::to_string(tenths / 10);
    if (tenths % 10 != 0)
        seconds += "." + std::to_string(tenths % 10);
    return "it did not finish within " + seconds + " s and was ended";
}

/// A console tool's output as UTF-8 text. Windows tools write in the console's OEM code page (437 or
/// 850 and the like), so their bytes are converted from it there; elsewhere tools write UTF-8 and the
/// bytes are returned as they are. Invalid UTF-8 is left for the caller to repair.
std::string console_output_to_utf8(std::string_view bytes);

/// The folder in which this host keeps the child tools that ship with the application: the
/// executable's own folder where the tools are stand-ins built with it, empty where the system
/// provides the tools itself.
std::string bundled_tool_dir();

} // namespace lumivane::platform
