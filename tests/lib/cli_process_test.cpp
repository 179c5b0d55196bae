// The real executable's command-line front, run as a user would run it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lib/app_config.hpp"

namespace {

// `code` is the exit status the shell passed on, or -1 when the shell itself did not exit
// normally.
struct Run {
    int code;
    std::string out, err;
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the executable with `args` (already quoted for the shell), capturing both streams.
Run run(const std::string& args) {
    const char* exe = std::getenv("LUMIVANE_EXE");
    std::string path = exe ? exe : LUMIVANE_BINARY_DIR "/lumivane";
    // The pid in the name keeps test processes running at the same time out of each other's files.
    // Calls within one process reuse the name, which works because the directory is removed before
    // each return.
    auto dir = std::filesystem::temp_directory_path() / ("lumivane-cli-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string cmd =
        "'" + path + "' " + args + " >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
    int status = std::system(cmd.c_str());
    // Both files have to be read before the directory is removed. WEXITSTATUS means something only
    // once WIFEXITED holds.
    Run r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir / "out"), slurp(dir / "err")};
    std::filesystem::remove_all(dir);
    return r;
}

TEST(CommandLineProcess, VersionHelpAndRefusals) {
    auto version = run("--version");
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "lumivane " + std::string(lumivane::config::kVersion) + "\n");

    auto help = run("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("lumivane invoke COMMAND"), std::string::npos);

    auto unknown = run("invoke no_such_command");
    EXPECT_EQ(unknown.code, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "command no_such_command not found\n");

    auto usage = run("invoke");
    EXPECT_EQ(usage.code, 2);
    EXPECT_NE(usage.err.find("usage"), std::string::npos);
}

TEST(CommandLineProcess, ProcessDetailsOfThisTest) {
    const auto self = std::to_string(::getpid());
    // The single quotes stop the shell from taking the JSON's double quotes for its own. The pid
    // is the test process's, which stays alive during the lookup.
    auto run_details = run("invoke get_process_details '{\"pid\":" + self + "}'");
    ASSERT_EQ(run_details.code, 0) << run_details.err;
    // ordered_json keeps members in the order they were written; plain json would sort them by key
    // and the order check below would fail.
    auto details = nlohmann::ordered_json::parse(run_details.out);
    std::vector<std::string> members;
    for (const auto& [member, value] : details.items())
        members.push_back(member);
    EXPECT_EQ(members, (std::vector<std::string>{"pid", "name", "path", "command_line", "user", "started_at",
                                                 "start_time", "parent_pid", "parent_name", "threads", "cpu",
                                                 "memory_mb", "kind", "restricted"}));
    EXPECT_EQ(details["pid"], ::getpid());
    EXPECT_EQ(details["name"], "test_lib");
    EXPECT_EQ(details["path"], std::filesystem::canonical("/proc/self/exe").string());
    EXPECT_EQ(details["parent_pid"], ::getppid());
    EXPECT_TRUE(details["command_line"].is_array() && !details["command_line"].empty());
    EXPECT_EQ(details["kind"], "process");
    EXPECT_EQ(details["restricted"], "");

    // Pinned to another start, and gone: the command's own error, exit code 1.
    auto other = run("invoke get_process_details '{\"pid\":" + self + ",\"start_time\":\"1\"}'");
    // This error is printed on standard output as a JSON string, hence the quotes in the expected
    // text. The missing pid below exits with 2 instead and is explained on standard error.
    EXPECT_EQ(other.code, 1);
    EXPECT_EQ(other.out, "\"Process " + self + " is no longer running\"\n");
    auto refused = run("invoke get_process_details '{}'");
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("pid"), std::string::npos) << refused.err;
}

} // namespace
