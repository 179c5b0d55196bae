// Switches of one registry item started at the same moment from separate `lumivane invoke`
// processes, as the window, browser mode and the command line may do: the item must survive every
// round exactly once, in one of its two keys, with its data.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "standin_env.hpp"

extern char** environ;

using namespace lumivane::testkit;

namespace {

std::string executable() {
    const char* exe = std::getenv("LUMIVANE_EXE");
    return exe != nullptr ? exe : LUMIVANE_BINARY_DIR "/lumivane";
}

pid_t start_switch(bool enabled) {
    std::vector<std::string> words = {executable(), "invoke", "set_startup_item_enabled",
                                      std::string(R"({"request":{"id":"reg|hkcu|Racer","enabled":)") +
                                          (enabled ? "true" : "false") + "}}"};
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

TEST(SwitchRace, OppositeSwitchesFromManyProcessesLoseNothing) {
    constexpr int kRounds = 25;
    constexpr int kPerSide = 10;
    const std::string data = "C:\\Race\\racer.exe --flag  two";
    StandinMachine machine;
    machine.reg_add(kUserRun, "Racer", data);

    int successes = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<pid_t> started;
        for (int i = 0; i < kPerSide; ++i) {
            started.push_back(start_switch(true));
            started.push_back(start_switch(false));
        }
        for (pid_t pid : started) {
            ASSERT_GT(pid, 0);
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            // 0: switched; 1: the command's own error (already in the state asked for).
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "round " << round;
            successes += WEXITSTATUS(status) == 0;
        }
        auto in_run = machine.reg_query(kUserRun, "Racer");
        auto in_store = machine.reg_query(kUserStore, "Racer");
        ASSERT_NE(in_run.has_value(), in_store.has_value()) << "round " << round;
        const std::string& listing = in_run ? *in_run : *in_store;
        ASSERT_NE(listing.find("    Racer    REG_SZ    " + data + "\r\n"), std::string::npos) << listing;
    }
    // Every round has at least one switch that found the item where it was.
    EXPECT_GE(successes, kRounds);
}

} // namespace
