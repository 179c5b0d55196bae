// The real executable's command-line front, run as a user would run it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "lib/app_config.hpp"

namespace {

struct Run {
    int code;
    std::string out, err;
};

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
    auto dir = std::filesystem::temp_directory_path() / ("lumivane-cli-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string cmd =
        "'" + path + "' " + args + " >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
    int status = std::system(cmd.c_str());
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

} // namespace
