// The Linux desktop's power modes against the real power-profiles-daemon, on a private system bus
// with polkitd (scripts/ppd-bus), never the machine's own. The daemon owns its bus name only as root;
// where root or the daemon is missing these tests fail, so that a run that cannot check them says so.
// LUMIVANE_SKIP_DAEMON_TESTS=1 skips them explicitly, for a developer's unprivileged run.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "../../startup/standin_env.hpp"
#include "platform/layout.hpp"
#include "power/linux/power_profiles.hpp"
#include "power/mode_source.hpp"
#include "records/json_writer.hpp"

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

const std::string kScript = LUMIVANE_FIXTURES "/../../scripts/ppd-bus";
const std::string kNotRunning =
    "Power modes are not available on this system: power-profiles-daemon is not running.";

/// A private system bus with polkitd and (unless asked otherwise) the daemon, stopped at the end.
class PrivateBus {
public:
    explicit PrivateBus(std::vector<std::string> options = {}) {
        std::vector<std::string> arguments{kScript, "start", m_dir.path().string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        auto run = m_runner.run_tool_captured("bash", arguments);
        m_started = run && run->succeeded();
        EXPECT_TRUE(m_started) << "scripts/ppd-bus start failed: " << (run ? log() : run.error());
        m_env.set("DBUS_SYSTEM_BUS_ADDRESS",
                  "unix:path=" + (m_dir.path() / "bus" / "system_bus_socket").string());
        m_env.unset(platform::kLayoutVariable);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus() {
        auto run = m_runner.run_tool_captured("bash", {kScript, "stop", m_dir.path().string()});
        EXPECT_TRUE(run && run->succeeded()) << "scripts/ppd-bus stop left processes behind";
    }

    bool started() const { return m_started; }
    const std::filesystem::path& dir() const { return m_dir.path(); }
    ScopedEnv& env() { return m_env; }

    /// The daemon's and polkitd's logs, for a failure message.
    std::string log() const {
        std::string all;
        for (const char* name : {"bus.log", "polkitd.log", "ppd.log"}) {
            std::ifstream in(m_dir.path() / name);
            all += std::string("--- ") + name + "\n" + std::string(std::istreambuf_iterator<char>(in), {});
        }
        return all;
    }

private:
    TempDir m_dir;
    ProcessToolRunner m_runner{""};
    ScopedEnv m_env;
    bool m_started = false;
};

class PowerProfiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* skip = std::getenv("LUMIVANE_SKIP_DAEMON_TESTS"); skip && std::string(skip) == "1")
            GTEST_SKIP() << "LUMIVANE_SKIP_DAEMON_TESTS=1";
        ASSERT_EQ(::geteuid(), 0u) << "these tests start power-profiles-daemon, which needs root";
        ASSERT_TRUE(std::filesystem::exists("/usr/libexec/power-profiles-daemon"))
            << "power-profiles-daemon is not installed (scripts/setup installs it)";
    }
};

std::string available_modes(const PerformanceModeInfo& info) {
    std::string out;
    for (const auto& mode : info.modes)
        out += (out.empty() ? "" : ",") + mode.mode + (mode.available ? "" : "(no)");
    return out;
}

struct Invoked {
    std::uint32_t exit_code;
    std::string output;
};

/// `lumivane invoke`, as root or, given a user, as that user (polkit answers for the caller).
Invoked invoke(const std::vector<std::string>& arguments, const std::string& user = "") {
    const char* exe = std::getenv("LUMIVANE_EXE");
    std::vector<std::string> all;
    if (!user.empty())
        all = {"--reuid=" + user, "--regid=nogroup", "--clear-groups"};
    all.push_back(exe ? exe : LUMIVANE_BINARY_DIR "/lumivane");
    all.push_back("invoke");
    all.insert(all.end(), arguments.begin(), arguments.end());
    ProcessToolRunner runner("");
    auto run = user.empty() ? runner.run_tool_captured(all[0], {all.begin() + 1, all.end()})
                            : runner.run_tool_captured("setpriv", all);
    EXPECT_TRUE(run) << run.error();
    return run ? Invoked{run->exit_code, run->output} : Invoked{999, ""};
}

TEST_F(PowerProfiles, PlaceholderDriverOffersTwoModesAndTheThirdIsRefused) {
    PrivateBus bus;
    ASSERT_TRUE(bus.started());
    auto fresh = current_performance_mode();
    ASSERT_TRUE(fresh) << fresh.error();
    EXPECT_EQ(fresh->mode, "balanced");
    EXPECT_EQ(fresh->raw_scheme, "balanced");
    EXPECT_EQ(fresh->source, "power-profiles-daemon");
    EXPECT_EQ(fresh->degraded, "");
    EXPECT_EQ(fresh->modes,
              (std::vector<ModeAvailability>{
                  {"performance", false,
                   "power-profiles-daemon does not offer the performance profile on this system"},
                  {"balanced", true, ""},
                  {"quiet", true, ""}}));

    struct Case {
        std::string argument, mode, profile;
    } cases[] = {
        {"quiet", "quiet", "power-saver"},
        {"BALANCED", "balanced", "balanced"},
        {"Quiet", "quiet", "power-saver"},
        {"quiet", "quiet", "power-saver"}, // the active one, set again
    };
    for (const auto& c : cases) {
        auto set = change_performance_mode(c.argument);
        ASSERT_TRUE(set) << c.argument << ": " << set.error();
        EXPECT_EQ(set->mode, c.mode);
        EXPECT_EQ(set->raw_scheme, c.profile);
        auto read = current_performance_mode();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->raw_scheme, c.profile);
    }

    // The placeholder driver would take "performance" if it were sent; it is not sent.
    auto refused = change_performance_mode("Performance");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Performance mode is not available on this system: power-profiles-daemon does "
                               "not offer the performance profile.");
    auto after = current_performance_mode();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->raw_scheme, "power-saver");

    for (std::string argument : {"turbo", "", " quiet", "power-saver"}) {
        auto set = change_performance_mode(argument);
        ASSERT_FALSE(set);
        EXPECT_EQ(set.error(), "Unsupported mode '" + argument + "'. Use performance, balanced, or quiet.");
    }

    // The daemon kept its state in the scratch folder, never in the machine's.
    std::ifstream state(bus.dir() / "state" / "ppd_test_conf.ini");
    std::string text(std::istreambuf_iterator<char>(state), {});
    EXPECT_NE(text.find("Profile=power-saver"), std::string::npos) << text;
}

TEST_F(PowerProfiles, AllThreeModesAndPerformanceDegradedAsTheDaemonReportsThem) {
    PrivateBus bus({"--fake-driver"});
    ASSERT_TRUE(bus.started());
    auto fresh = current_performance_mode();
    ASSERT_TRUE(fresh) << fresh.error();
    EXPECT_EQ(available_modes(*fresh), "performance,balanced,quiet");
    EXPECT_EQ(fresh->degraded, "");

    auto set = change_performance_mode("performance");
    ASSERT_TRUE(set) << set.error();
    EXPECT_EQ(set->mode, "performance");
    EXPECT_EQ(set->raw_scheme, "performance");

    // The test driver flips its degraded state on a key press.
    {
        std::ofstream keys(bus.dir() / "ppd.keys");
        keys << 'd';
    }
    std::string degraded;
    for (int tries = 0; tries < 50 && degraded.empty(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto read = current_performance_mode();
        ASSERT_TRUE(read) << read.error();
        degraded = read->degraded;
    }
    EXPECT_EQ(degraded, "lap-detected");

    // Through the command line, as the page gets it.
    auto cli = invoke({"get_performance_mode"});
    EXPECT_EQ(cli.exit_code, 0u);
    EXPECT_EQ(cli.output,
              R"({"mode":"performance","raw_scheme":"performance","source":"power-profiles-daemon",)"
              R"("modes":[{"mode":"performance","available":true,"reason":""},)"
              R"({"mode":"balanced","available":true,"reason":""},)"
              R"({"mode":"quiet","available":true,"reason":""}],"degraded":"lap-detected"})"
              "\n");
}

TEST_F(PowerProfiles, PolkitRefusalIsSaidAsSuchAndChangesNothing) {
    PrivateBus bus;
    ASSERT_TRUE(bus.started());
    // An unprivileged caller outside any active session: polkit says no.
    auto refused = invoke({"set_performance_mode", R"({"mode":"quiet"})"}, "nobody");
    EXPECT_EQ(refused.exit_code, 1u);
    EXPECT_TRUE(refused.output.starts_with("\"The system refused to change the power mode ("))
        << refused.output;
    // Reading needs no permission.
    auto read = invoke({"get_performance_mode"}, "nobody");
    EXPECT_EQ(read.exit_code, 0u);
    EXPECT_TRUE(read.output.starts_with(R"({"mode":"balanced","raw_scheme":"balanced",)")) << read.output;
    auto after = current_performance_mode();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->raw_scheme, "balanced");
}

TEST_F(PowerProfiles, NoDaemonAndNoBus) {
    PrivateBus bus({"--no-daemon"});
    ASSERT_TRUE(bus.started());
    const std::string no_bus_prefix = "Power modes are not available on this system: there is no system bus "
                                      "to reach power-profiles-daemon. ";
    struct Case {
        std::string address, reason;
    } cases[] = {
        {"unix:path=" + (bus.dir() / "bus" / "system_bus_socket").string(), kNotRunning},
        {"unix:path=" + (bus.dir() / "no-bus-here").string(),
         no_bus_prefix + "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        bus.env().set("DBUS_SYSTEM_BUS_ADDRESS", c.address);
        // Reading says that no mode is available and why; it is the state of this system, not a failure.
        auto info = current_performance_mode();
        ASSERT_TRUE(info) << info.error();
        EXPECT_EQ(info->mode, "unknown");
        EXPECT_EQ(info->raw_scheme, "");
        EXPECT_EQ(info->source, "power-profiles-daemon");
        ASSERT_EQ(info->modes.size(), 3u);
        for (const auto& mode : info->modes) {
            EXPECT_FALSE(mode.available) << mode.mode;
            EXPECT_EQ(mode.reason, c.reason) << mode.mode;
        }
        // Setting is a failure, in the same words.
        auto set = change_performance_mode("balanced");
        ASSERT_FALSE(set);
        EXPECT_EQ(set.error(), c.reason);
        auto cli = invoke({"set_performance_mode", R"({"mode":"quiet"})"});
        EXPECT_EQ(cli.exit_code, 1u);
        EXPECT_EQ(cli.output, json::quote(c.reason) + "\n");
    }
}

// The words for each kind of answer; the bus produces the first, third and last kinds in the tests
// above, the others come from daemons and buses that cannot be staged here.
TEST(PowerProfileAnswers, EachFailureInTheUsersWords) {
    using power_profiles::BusFailure;
    struct Case {
        BusFailure failure;
        std::string text;
    } cases[] = {
        {{"org.freedesktop.DBus.Error.ServiceUnknown", "The name was not provided by any .service files", 0},
         kNotRunning},
        {{"org.freedesktop.DBus.Error.NameHasNoOwner", "Could not get owner of name", 0}, kNotRunning},
        {{"org.freedesktop.DBus.Error.AccessDenied",
          "Not Authorized: net.hadess.PowerProfiles.switch-profile", 0},
         "The system refused to change the power mode (Not Authorized: "
         "net.hadess.PowerProfiles.switch-profile)."},
        {{"org.freedesktop.DBus.Error.InvalidArgs", "Invalid profile name 'x'", 0},
         "Invalid profile name 'x'"},
        {{"org.example.Odd", "", 0}, "org.example.Odd"},
        {{"", "", ECONNREFUSED},
         "Power modes are not available on this system: there is no system bus to reach "
         "power-profiles-daemon. "
         "Connection refused (os error 111)"},
        {{"", "libsystemd.so.0: cannot open shared object file: No such file or directory", ELIBACC},
         "Power modes are not available on this system: the system library that reaches "
         "power-profiles-daemon is "
         "missing (libsystemd.so.0: cannot open shared object file: No such file or directory)."},
        {{"", "", ETIMEDOUT}, "Could not talk to power-profiles-daemon: Connection timed out (os error 110)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(power_profiles::failure_text(c.failure), c.text)
            << c.failure.name << c.failure.error_number;

    // A profile the daemon reports that is none of the three is shown as it is, with mode unknown.
    auto info = power_profiles::info_from({"custom", {"custom", "balanced"}, ""});
    EXPECT_EQ(info.mode, "unknown");
    EXPECT_EQ(info.raw_scheme, "custom");
    EXPECT_EQ(available_modes(info), "performance(no),balanced,quiet(no)");
}

} // namespace
