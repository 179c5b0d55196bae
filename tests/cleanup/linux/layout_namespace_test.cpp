// Which folders the program itself cleans, started as a user starts it. Run as root in a private
// mount namespace whose /tmp and /var/tmp are fresh scratch file systems, so that neither start can
// reach the machine's own /tmp or /var/tmp, whatever it does.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../platform/child_output.hpp"

extern char** environ;

namespace {

std::string program() {
    const char* exe = std::getenv("LUMIVANE_EXE");
    return exe != nullptr && *exe != '\0' ? exe : LUMIVANE_BINARY_DIR "/lumivane";
}

// Runs the program with exactly `env` and returns what it printed.
std::string run(std::vector<std::string> args, std::vector<std::string> env) {
    int out[2];
    if (::pipe(out) != 0)
        return "pipe failed";
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    ::posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    if (spawned == 0)
        ::waitpid(pid, &status, 0);
    return text;
}

void old_file(const std::string& path) {
    std::ofstream(path) << "old";
    const timespec old{::time(nullptr) - 7200, 0};
    const timespec times[2] = {old, old};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// In the namespace: the two starts and what each left. Each line is one observation.
std::string starts_in_private_tmp() {
    if (::unshare(CLONE_NEWNS) != 0)
        return "skip: no private mount namespace";
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("lumivane-tmp", "/tmp", "tmpfs", 0, "mode=1777") != 0 ||
        ::mount("lumivane-var-tmp", "/var/tmp", "tmpfs", 0, "mode=1777") != 0)
        return "skip: no scratch /tmp";
    ::mkdir("/tmp/standin", 0755);
    old_file("/tmp/standin/old.tmp");
    old_file("/tmp/marker");
    old_file("/var/tmp/marker");
    std::string seen;
    // TEMP=/tmp as a shell might set it, with the Windows layout chosen: only TEMP is walked, by the
    // Windows rules (last-write time alone).
    const std::vector<std::string> windows_env = {"LUMIVANE_LAYOUT=windows", "TEMP=/tmp/standin",
                                                  "HOME=/root"};
    const std::string windows = run({program(), "invoke", "run_safe_cleanup"}, windows_env);
    seen +=
        windows.find("\"deleted_files\":1,") != std::string::npos ? "windows layout: removed one\n" : windows;
    seen +=
        windows.find("\"path\":\"/tmp/standin\"") != std::string::npos ? "windows layout: walked TEMP\n" : "";
    seen += exists("/tmp/standin/old.tmp") ? "windows layout: kept TEMP's old file\n" : "";
    seen += exists("/tmp/marker") && exists("/var/tmp/marker") ? "windows layout: /tmp untouched\n" : "";

    // A plain start with the same TEMP: the Linux rules on /tmp and /var/tmp, TEMP not looked at. Every
    // file here was made just now (its change time says so), so all is kept as too recent.
    old_file("/tmp/standin/old.tmp");
    const std::vector<std::string> linux_env = {"TEMP=/tmp/standin", "HOME=/root"};
    const std::string preview = run({program(), "invoke", "preview_safe_cleanup"}, linux_env);
    seen += preview.find(R"x("label":"System Temp (/tmp)","path":"/tmp")x") != std::string::npos &&
                    preview.find(R"x("label":"System Temp (/var/tmp)","path":"/var/tmp")x") !=
                        std::string::npos &&
                    preview.find("User Temp\"") == std::string::npos
                ? "plain start: /tmp and /var/tmp, not TEMP\n"
                : preview;
    seen += preview.find(R"("files":0,"dirs":0,"bytes":0,"skipped_entries":4,)"
                         R"("skipped_because":{"too_recent":4,"in_use":0,"link":0,"other":0})") !=
                    std::string::npos
                ? "plain start: four too recent\n"
                : preview;
    run({program(), "invoke", "run_safe_cleanup"}, linux_env);
    seen += exists("/tmp/standin/old.tmp") && exists("/tmp/marker") && exists("/var/tmp/marker")
                ? "plain start: kept them\n"
                : "plain start: removed something new\n";
    return seen;
}

TEST(LinuxLayout, APlainStartCleansTmpByLinuxRulesAndAWindowsStartOnlyItsTemp) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a private mount namespace";
    const std::string seen = lumivane::testing::output_of_child([&] { return starts_in_private_tmp(); }, 60);
    if (seen.starts_with("skip: "))
        GTEST_SKIP() << seen;
    EXPECT_EQ(seen, "windows layout: removed one\n"
                    "windows layout: walked TEMP\n"
                    "windows layout: /tmp untouched\n"
                    "plain start: /tmp and /var/tmp, not TEMP\n"
                    "plain start: four too recent\n"
                    "plain start: kept them\n");
}

} // namespace
