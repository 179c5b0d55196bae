/*
 * Reads and switches the power scheme by running powercfg through the caller's ToolRunner. Reading
 * looks for a known scheme identifier in the tool's output. Setting maps the mode word to an
 * alias, runs the tool and then reads again, so the reply shows what the system reports and not
 * what was asked.
 */
#include "power/performance_mode.hpp"

#include <array>

#include "runner/tool_output.hpp"
#include "text/text.hpp"

namespace lumivane {

namespace {

constexpr std::string_view kPowercfg = "powercfg";

struct Mode {
    std::string_view name;
    std::string_view scheme; ///< the scheme's published identifier, searched for in the output
    std::string_view alias;  ///< what `powercfg /setactive` is given
};

// Searched in this order; the first identifier found in the output names the mode.
constexpr std::array<Mode, 3> kModes{{
    {"performance", "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c", "SCHEME_MIN"},
    {"balanced", "381b4222-f694-41f0-9685-ff5bb260df2e", "SCHEME_BALANCED"},
    {"quiet", "a1841308-3541-4fab-bc81-f71556f20b4a", "SCHEME_MAX"},
}};

std::unexpected<std::string> fail(std::string message) {
    return std::unexpected(std::move(message));
}

} // namespace

std::optional<std::string_view> mode_word(std::string_view argument) {
    std::string wanted = text::to_lower(argument);
    for (std::string_view name : kModeNames) {
        // The view returned points into kModeNames, so it outlives the lower-cased local copy.
        if (name == wanted)
            return name;
    }
    return std::nullopt;
}

std::string unsupported_mode_message(std::string_view mode) {
    return "Unsupported mode '" + std::string(mode) + "'. Use performance, balanced, or quiet.";
}

std::vector<ModeAvailability> every_mode_available() {
    std::vector<ModeAvailability> modes;
    for (std::string_view name : kModeNames)
        modes.push_back({std::string(name), true, ""});
    return modes;
}

std::expected<PerformanceModeInfo, std::string> get_performance_mode(ToolRunner& runner) {
    auto run = runner.run_tool_captured(kPowercfg, {"/getactivescheme"});
    if (!run)
        return fail("Failed to run powercfg: " + run.error());
    if (!run->succeeded())
        return fail("powercfg returned an error while reading active scheme");

    std::string output = decode_tool_output(run->output);
    // The identifiers in kModes are lower case, so output printed in capitals matches only after
    // this step.
    std::string lower = text::to_lower(output);
    // A scheme outside the table is no error: mode stays "unknown" and raw_scheme carries the
    // trimmed output in its own letter case.
    PerformanceModeInfo info{"unknown", std::string(text::trim_white_space(output)), "powercfg",
                             every_mode_available(), ""};
    for (const auto& mode : kModes) {
        if (lower.find(mode.scheme) != std::string::npos) {
            info.mode = mode.name;
            break;
        }
    }
    return info;
}

std::expected<PerformanceModeInfo, std::string> set_performance_mode(ToolRunner& runner,
                                                                     std::string_view mode) {
    auto wanted = mode_word(mode);
    const Mode* chosen = nullptr;
    for (const auto& candidate : kModes) {
        if (wanted && candidate.name == *wanted)
            chosen = &candidate;
    }
    // A word that mode_word rejects leaves chosen null, so powercfg is not started for it.
    if (chosen == nullptr)
        return fail(unsupported_mode_message(mode));

    auto run = runner.run_tool_waited(kPowercfg, {"/setactive", std::string(chosen->alias)});
    if (!run)
        return fail("Failed to run powercfg: " + run.error());
    if (!run->succeeded())
        return fail("powercfg failed to set mode '" + std::string(mode) +
                    "'. Try running LumiVane as administrator.");
    // If this read fails, the call returns an error although the scheme has already been switched.
    return get_performance_mode(runner);
}

} // namespace lumivane
