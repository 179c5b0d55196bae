// How a start that cannot go ahead ends: one line on stderr and exit code 101 when the window or the
// server cannot be started, exit code 2 for a command line that makes no sense.
#include <algorithm>

#include <gtest/gtest.h>

#include "child.hpp"

using namespace shell_test;

namespace {

// One command line with its environment changes and the way it must end. stderr_start is only the
// beginning of the message, so a case can leave out the rest of the wording.
struct FailedStart {
    const char* label;
    std::vector<std::string> args;
    Env env;
    int code;
    std::string stderr_start;
};

TEST(StartFailure, EndsWithOneLineAndItsExitCode) {
    // Having no value removes both variables, so a display of the session that runs the tests does
    // not reach the child.
    const Env no_display = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
    // Two cases sit right at a limit: 65536 is one above the highest port a 16-bit number can
    // hold, and the token "abcdefghijklmno" has 15 characters where 16 are needed.
    const FailedStart cases[] = {
        {"the window without a display",
         {},
         no_display,
         101,
         "running the application failed: no display to open the window on"},
        {"automation without a display",
         {"--automation"},
         no_display,
         101,
         "running the application failed: no display to open the window on"},
        {"a display that is not there",
         {},
         {{"DISPLAY", ":4093"}, {"WAYLAND_DISPLAY", std::nullopt}},
         101,
         "running the application failed: cannot open the display :4093"},
        {"an empty fixed token",
         {"--serve", "--port", "0"},
         {{"LUMIVANE_SERVE_TOKEN", ""}},
         101,
         "running the application failed: LUMIVANE_SERVE_TOKEN is set but empty"},
        {"a fixed token with a space",
         {"--serve", "--port", "0"},
         {{"LUMIVANE_SERVE_TOKEN", "a b"}},
         101,
         "running the application failed: LUMIVANE_SERVE_TOKEN may hold only"},
        {"a fixed token one character too short",
         {"--serve", "--port", "0"},
         {{"LUMIVANE_SERVE_TOKEN", "abcdefghijklmno"}},
         101,
         "running the application failed: LUMIVANE_SERVE_TOKEN must be at least 16 characters long"},
        {"a port out of range", {"--serve", "--port", "65536"}, {}, 2, "lumivane: --port takes a number"},
        {"a port that is no number", {"--serve", "--port", "http"}, {}, 2, "lumivane: --port takes a number"},
        {"--port without a value", {"--serve", "--port"}, {}, 2, "lumivane: --serve takes only --port N"},
        {"an unknown option",
         {"--serve", "--host", "0.0.0.0"},
         {},
         2,
         "lumivane: --serve takes only --port N"},
        {"an unknown first argument", {"--window"}, {}, 2, "lumivane: unknown option '--window'"},
    };
    for (const auto& start : cases) {
        SCOPED_TRACE(start.label);
        // A start that wrongly goes ahead runs into the timeout of wait and gives no value, which
        // is unequal to any code; the child is then killed as run_to_end returns.
        auto run = run_to_end(start.args, start.env);
        EXPECT_EQ(run.code, start.code);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with(start.stderr_start)) << run.err;
        // Only the starts that end with 101 are held to a single line; for exit code 2 just the
        // beginning of the text is checked.
        if (start.code == 101) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
    }
}

} // namespace
