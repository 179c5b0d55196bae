// The runner with real child processes.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "runner/tool_runner.hpp"
#include "temp_dir.hpp"

using namespace lumivane;

namespace {

ToolRun sh(const std::string& script, std::vector<std::string> extra = {}) {
    ProcessToolRunner runner("");
    std::vector<std::string> arguments{"-c", script, "sh"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return runner.run_tool_captured("sh", arguments);
}

TEST(ToolRunner, CapturesStandardOutputAndExitCode) {
    auto ok = sh("printf 'one\\r\\ntwo'; echo ignored >&2");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->exit_code, 0u);
    EXPECT_TRUE(ok->succeeded());
    EXPECT_EQ(ok->output, "one\r\ntwo");

    auto failed = sh("echo partial; exit 3");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->exit_code, 3u);
    EXPECT_FALSE(failed->succeeded());
    EXPECT_EQ(failed->output, "partial\n");

    auto killed = sh("kill -9 $$");
    ASSERT_TRUE(killed);
    EXPECT_FALSE(killed->succeeded());
}

TEST(ToolRunner, EachArgumentArrivesWhole) {
    std::vector<std::string> arguments{"two words", "\"quoted\"", "$HOME", "*", "a\\b", "", "semi;colon"};
    auto run = sh("for a in \"$@\"; do printf '[%s]' \"$a\"; done", arguments);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->output, "[two words][\"quoted\"][$HOME][*][a\\b][][semi;colon]");
}

TEST(ToolRunner, InputIsEmptyAndBothPipesAreDrained) {
    // cat ends at once on an empty input.
    auto input = sh("cat; echo end");
    ASSERT_TRUE(input);
    EXPECT_EQ(input->output, "end\n");

    // Far more than a pipe buffer on both streams, stderr first: a runner that reads one pipe only
    // would hang here.
    auto flood = sh("head -c 3000000 /dev/zero >&2; head -c 2000000 /dev/zero | tr '\\0' x; head -c 3000000 "
                    "/dev/zero >&2");
    ASSERT_TRUE(flood);
    EXPECT_EQ(flood->exit_code, 0u);
    EXPECT_EQ(flood->output.size(), 2000000u);
    EXPECT_EQ(flood->output.find_first_not_of('x'), std::string::npos);
}

TEST(ToolRunner, ToolThatCannotStart) {
    ProcessToolRunner runner("");
    auto captured = runner.run_tool_captured("lumivane-no-such-tool", {"query"});
    ASSERT_FALSE(captured);
    EXPECT_EQ(captured.error(), "No such file or directory (os error 2)");
    auto waited = runner.run_tool_waited("lumivane-no-such-tool", {});
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error(), "No such file or directory (os error 2)");
}

TEST(ToolRunner, WaitedRunReportsTheExitCodeOnly) {
    ProcessToolRunner runner("");
    auto run = runner.run_tool_waited("sh", {"-c", "echo noise; echo noise >&2; exit 4"});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exit_code, 4u);
    EXPECT_EQ(run->output, "");
}

TEST(ToolRunner, ToolFolderComesBeforeTheSearchPath) {
    testkit::TempDir dir;
    auto write_tool = [](const std::filesystem::path& path, const std::string& body, bool executable) {
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), executable ? 0755 : 0644);
    };
    // A folder's own `sh` wins over /bin/sh.
    write_tool(dir.path() / "sh", "echo folder \"$@\"", true);
    ProcessToolRunner runner(dir.path().string());
    auto own = runner.run_tool_captured("sh", {"-c", "x"});
    ASSERT_TRUE(own);
    EXPECT_EQ(own->output, "folder -c x\n");

    // A file there that may not run, or a program the folder lacks, comes from the search path.
    write_tool(dir.path() / "env", "echo folder", false);
    auto fallback = runner.run_tool_captured("env", {"-u", "X", "sh", "-c", "echo path"});
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->output, "path\n");
    auto missing = runner.run_tool_captured("true", {});
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->exit_code, 0u);
}

TEST(ToolRunner, WorksInAProcessWithoutStandardStreams) {
    // As a window started from a desktop launcher may be: descriptors 0 to 2 closed, so new pipes
    // would land on them.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(0);
        ::close(1);
        ::close(2);
        ProcessToolRunner runner("");
        auto run = runner.run_tool_captured("sh", {"-c", "read line; echo \"out$line\"; echo err >&2"});
        ::_exit(run && run->exit_code == 0 && run->output == "out\n" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
