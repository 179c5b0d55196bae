// A process's details against this machine's own processes: a child started with known arguments,
// a kernel thread, a process the reader may not fully read, and processes that are gone.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lib/command_table.hpp"
#include "monitor/monitor.hpp"
#include "monitor/process_details_text.hpp"

using namespace lumivane;
using namespace std::chrono_literals;

// POSIX leaves this declaration to the program; it hands the test's own environment on to the
// children.
extern char** environ;

namespace {

// A program started with exactly `argv`, ended and reaped when the test is done with it.
class Spawned {
public:
    // Returns once /proc shows the new program, or after 500 tries of 10 ms, about 5 seconds.
    // Tests can then read the child without seeing the state before its exec.
    Spawned(const std::string& program, const std::vector<std::string>& argv) {
        // The pointers borrow the strings of `argv`, which outlive the spawn call. The cast is
        // needed because posix_spawn takes non-const char pointers.
        std::vector<char*> pointers;
        for (const auto& argument : argv)
            pointers.push_back(const_cast<char*>(argument.c_str()));
        // The argument array has no length of its own; this null marks its end.
        pointers.push_back(nullptr);
        if (::posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, pointers.data(), environ) != 0)
            m_pid = -1;
        // Until the exec is done the child is a copy of this test. The exe link turns to the new
        // program first, its arguments arrive a moment later.
        for (int tries = 0; tries < 500 && m_pid > 0; ++tries) {
            const auto dir = "/proc/" + std::to_string(m_pid);
            std::error_code error;
            auto exe = std::filesystem::read_symlink(dir + "/exe", error);
            std::ifstream cmdline(dir + "/cmdline");
            std::string first;
            std::getline(cmdline, first, '\0');
            // Both signs are required, since either can lag behind the other. Only file names are
            // compared for the link, but argv[0] must match in full.
            if (!error && exe.filename() == std::filesystem::path(program).filename() &&
                first == argv.front())
                break;
            std::this_thread::sleep_for(10ms);
        }
    }
    ~Spawned() { end(); }
    // A copy would hold the same pid, and both destructors would try to kill and reap it.
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;

    std::uint32_t id() const { return static_cast<std::uint32_t>(m_pid); }
    // Kills and reaps the child, so that its pid leaves /proc before this returns. A second call,
    // such as the destructor's after an explicit one, finds m_pid at -1 and does nothing.
    void end() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            // A signal can interrupt the wait; without the retry the child could remain a zombie.
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            // Keeps the pid so that a test can still ask about the process after its end, when
            // id() no longer gives it.
            m_ended = m_pid;
            m_pid = -1;
        }
    }
    std::uint32_t ended_id() const { return static_cast<std::uint32_t>(m_ended); }

private:
    pid_t m_pid = -1;
    pid_t m_ended = -1;
};

// Uses the platform's real reader, so these tests see the machine's actual process table.
monitor::SystemSnapshot live_snapshot() {
    return monitor::SystemSnapshot(platform::make_system_info);
}

// The effective user is the one a spawned child runs as. An account without a passwd entry is
// expected as its number in text.
std::string own_user() {
    passwd* entry = ::getpwuid(::geteuid());
    return entry != nullptr ? entry->pw_name : std::to_string(::geteuid());
}

// Seconds since 1970 of an ISO 8601 local time with offset ("2026-12-14T19:12:12+01:00").
std::optional<std::int64_t> parse_iso(const std::string& text) {
    // The result is nothing unless the text has exactly 25 characters and all nine parts convert.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, oh = 0, om = 0;
    char sign = 0;
    if (text.size() != 25 || std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%2d:%2d", &y, &mo, &d, &h,
                                         &mi, &s, &sign, &oh, &om) != 9)
        return std::nullopt;
    using namespace std::chrono;
    const sys_days date = year(y) / month(static_cast<unsigned>(mo)) / day(static_cast<unsigned>(d));
    const auto local = date.time_since_epoch() + hours(h) + minutes(mi) + seconds(s);
    // The sign applies to hours and minutes alike. Subtracting the offset gives UTC:
    // 19:12:12+01:00 becomes 18:12:12, and 14:42:12-03:30 becomes the same instant.
    const auto offset = (sign == '-' ? -1 : 1) * (hours(oh) + minutes(om));
    return duration_cast<seconds>(local - offset).count();
}

std::int32_t local_offset_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // tm_gmtoff counts seconds east of UTC and includes daylight saving time when that is in force
    // now.
    return static_cast<std::int32_t>(local.tm_gmtoff);
}

TEST(ProcessDetailsText, StartInLocalTimeWithItsOffset) {
    // The first four rows are one instant, 18:12:12 UTC, seen from different offsets. The -03:30
    // row checks that a negative offset keeps its half hour, and the last two cover a local time
    // before 1970 and a leap day.
    struct Case {
        std::int64_t unix_seconds;
        std::int32_t offset;
        const char* text;
    } cases[] = {
        {1797271932, 3600, "2026-12-14T19:12:12+01:00"},
        {1797271932, 0, "2026-12-14T18:12:12+00:00"},
        {1797271932, -(3 * 3600 + 1800), "2026-12-14T14:42:12-03:30"},
        {1797271932, 14 * 3600, "2026-12-15T08:12:12+14:00"}, // the local date is the next day
        {0, -3600, "1969-12-31T23:00:00-01:00"},
        {951782400, 0, "2000-02-29T00:00:00+00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(monitor::iso8601_local({c.unix_seconds, c.offset}), c.text) << c.text;
}

TEST(ProcessDetailsText, RestrictedGroupsTheFieldsByReason) {
    EXPECT_EQ(monitor::restricted_text({}), "");
    EXPECT_EQ(monitor::restricted_text({{"path", "access denied (another user's process)"},
                                        {"command line", "access denied (another user's process)"}}),
              "path, command line: access denied (another user's process)");
    // path and user share a reason but are not adjacent. The group takes the place of its first
    // field, so user moves ahead of start time.
    EXPECT_EQ(monitor::restricted_text({{"path", "access denied (a protected process)"},
                                        {"start time", "the boot time could not be read"},
                                        {"user", "access denied (a protected process)"}}),
              "path, user: access denied (a protected process); start time: the boot time could not be read");
}

TEST(LiveProcessDetails, AChildStartedWithKnownArgumentsReadsBackExactly) {
    // The kernel's exe link names the resolved file, so the expected path must have its symbolic
    // links resolved too.
    const std::string program = std::filesystem::canonical("/usr/bin/sleep").string();
    // argv[0] deliberately differs from the program's file name and holds spaces and non-ASCII
    // bytes. The name and path expected below therefore cannot come from it, and the arguments
    // must come back byte for byte.
    const std::vector<std::string> argv{"lv sleeper \xC3\xA9t\xC3\xA9 \xCE\xA9", "30", "+0.5"};
    const auto before = std::chrono::system_clock::now();
    Spawned child(program, argv);
    ASSERT_GT(child.id(), 0u);
    auto snapshot = live_snapshot();
    auto details = monitor::get_process_details(snapshot, child.id());
    ASSERT_TRUE(details) << details.error();
    EXPECT_EQ(details->pid, child.id());
    EXPECT_EQ(details->name, "sleep");
    EXPECT_EQ(details->path, program);
    EXPECT_EQ(details->command_line, argv);
    EXPECT_EQ(details->user, own_user());
    EXPECT_EQ(details->parent_pid, static_cast<std::uint32_t>(::getpid()));
    // This is the name of the test executable itself; renaming the build target means changing it
    // here.
    EXPECT_EQ(details->parent_name, "test_monitor");
    EXPECT_EQ(details->threads, 1u);
    EXPECT_EQ(details->kind, "lumivane_helper") << "started by the process asking, as the list says";
    EXPECT_EQ(details->restricted, "");
    // The same pin as the list's: the start in clock ticks after boot.
    for (const auto& listed : monitor::get_processes(snapshot)) {
        if (listed.pid == child.id()) {
            EXPECT_EQ(details->start_time, listed.start_time);
        }
    }

    auto asking = monitor::get_process_details(snapshot, static_cast<std::uint32_t>(::getpid()));
    ASSERT_TRUE(asking) << asking.error();
    EXPECT_EQ(asking->kind, "lumivane");
    // The last argument is the pid taken as LumiVane's own. With one that names no running
    // process, the same child is no longer a helper.
    auto seen_from_elsewhere =
        monitor::get_process_details(snapshot, child.id(), std::nullopt, 4'294'967'295u);
    ASSERT_TRUE(seen_from_elsewhere);
    EXPECT_EQ(seen_from_elsewhere->kind, "process");

    ASSERT_TRUE(details->started_at);
    auto started = parse_iso(*details->started_at);
    ASSERT_TRUE(started) << *details->started_at;
    const auto now = std::chrono::system_clock::to_time_t(before);
    // The start is counted in ticks from a boot time given in whole seconds: a second either way.
    EXPECT_LE(std::abs(*started - now), 1) << *details->started_at;
    const auto offset = local_offset_now();
    // The date and time take 19 characters, so substr(19) leaves just the offset, such as +01:00.
    // The instant 0 only serves to print that offset.
    EXPECT_EQ(details->started_at->substr(19), monitor::iso8601_local({0, offset}).substr(19))
        << "the local clock's offset";
}

// Reads one child under two zones, changing TZ between the calls; the offset must follow the zone
// in force at each call, not one remembered from earlier.
TEST(LiveProcessDetails, TheStartFollowsTheLocalTimeZone) {
    Spawned child("/usr/bin/sleep", {"sleep", "30"});
    ASSERT_GT(child.id(), 0u);
    const char* saved = std::getenv("TZ");
    // setenv may invalidate the pointer getenv returned, so the text is copied first. Afterwards
    // the pointer is only compared with null.
    const std::string saved_zone = saved != nullptr ? saved : "";
    // POSIX zone strings count west as positive, so LVT-1 lies one hour east of UTC and LVT+3:30
    // lies west of it.
    std::vector<std::pair<const char*, std::string>> zones{{"LVT-1", "+01:00"}, {"LVT+3:30", "-03:30"}};
    auto snapshot = live_snapshot();
    for (const auto& [zone, offset] : zones) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        auto details = monitor::get_process_details(snapshot, child.id());
        ASSERT_TRUE(details && details->started_at);
        EXPECT_TRUE(details->started_at->ends_with(offset)) << zone << ": " << *details->started_at;
    }
    // An unset TZ and an empty one mean different things to the C library, so an unset one is
    // removed again, not set to an empty string.
    if (saved != nullptr)
        ::setenv("TZ", saved_zone.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(LiveProcessDetails, AProgramFileDeletedSinceTheStartKeepsTheKernelsMark) {
    // The pid in the directory name keeps test runs at the same time from sharing it.
    auto scratch =
        std::filesystem::temp_directory_path() / ("lumivane-details-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    auto copy = scratch / "lv-sleep-copy";
    std::filesystem::copy_file("/usr/bin/sleep", copy);
    Spawned child(copy.string(), {"lv-sleep-copy", "30"});
    // The file may go only after the constructor has seen the exec. Earlier, the program might not
    // start, or its link would already end in the kernel's mark and not match the awaited name.
    std::filesystem::remove_all(scratch);
    ASSERT_GT(child.id(), 0u);
    auto snapshot = live_snapshot();
    auto details = monitor::get_process_details(snapshot, child.id());
    ASSERT_TRUE(details) << details.error();
    EXPECT_EQ(details->path, copy.string() + " (deleted)");
    EXPECT_EQ(details->restricted, "");
}

TEST(LiveProcessDetails, AKernelThreadHasNoProgramFileAndNoArguments) {
    // Pid 2 is kthreadd on an ordinary system, but inside a container it can be any process or
    // none, so its name is checked first.
    std::ifstream comm("/proc/2/comm");
    std::string name;
    if (!std::getline(comm, name) || name != "kthreadd")
        GTEST_SKIP() << "no kernel threads are visible here";
    auto snapshot = live_snapshot();
    auto kthreadd = monitor::get_process_details(snapshot, 2);
    ASSERT_TRUE(kthreadd) << kthreadd.error();
    // Path is absent while the command line is an empty list: the arguments were read and there
    // were none.
    EXPECT_EQ(kthreadd->path, std::nullopt);
    EXPECT_EQ(kthreadd->command_line, std::vector<std::string>{});
    EXPECT_EQ(kthreadd->parent_pid, std::nullopt) << "started by the kernel itself";
    EXPECT_EQ(kthreadd->user, "root");
    EXPECT_EQ(kthreadd->kind, "system_thread");
    EXPECT_EQ(kthreadd->restricted, "") << "nothing was withheld: there is nothing to read";
    // Its children are kernel threads too.
    for (const auto& listed : monitor::get_processes(snapshot)) {
        auto details = monitor::get_process_details(snapshot, listed.pid);
        // A process may end between the listing and this read, so a failed read is passed over.
        // One child of kthreadd is enough, and the loop stops there.
        if (!details || details->parent_pid != 2u)
            continue;
        EXPECT_EQ(details->path, std::nullopt) << listed.pid;
        EXPECT_EQ(details->kind, "system_thread") << listed.pid;
        EXPECT_EQ(details->parent_name, "kthreadd") << listed.pid;
        break;
    }
}

// Reads the details of `pid` through the command table in a child that runs as the user nobody,
// and gives the answer's JSON.
std::string details_as_nobody(std::uint32_t pid) {
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe";
    // The identity change happens in a forked child because it cannot be undone there. The child's
    // alarm ends it after 20 seconds, which closes its end of the pipe and lets the parent's read
    // finish.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        ::alarm(20);
        std::string out = "could not become nobody";
        // The group goes first: once the user is nobody, the process may no longer change its
        // group.
        if (::setresgid(65534, 65534, 65534) == 0 && ::setresuid(65534, 65534, 65534) == 0) {
            auto answer = command_table().handle("get_process_details", nlohmann::json{{"pid", pid}});
            out = answer ? answer->json : "not handled";
        }
        // The child leaves through _exit, so it does not run the exit handlers or flush the
        // buffered output it inherited from the test program.
        if (::write(fds[1], out.data(), out.size()) < 0)
            ::_exit(2);
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent closed its own write end above; otherwise read would never report the end of the
    // data.
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    return out;
}

TEST(LiveProcessDetails, AnotherUsersProcessNamesWhatCouldNotBeRead) {
    nlohmann::json answer;
    std::uint32_t target = 0;
    if (::geteuid() == 0) {
        // Root may read everything; a reader that dropped to nobody looks at this root-owned test.
        target = static_cast<std::uint32_t>(::getpid());
        // With exceptions off, text that is not JSON, such as the helper's failure messages, gives
        // a discarded value, which the is_object check below then reports.
        answer = nlohmann::json::parse(details_as_nobody(target), nullptr, false);
    } else {
        // The first process belongs to another user wherever tests run unprivileged.
        struct stat info {};
        // The owner of the /proc/1 directory tells whose process it is; if it is the user running
        // the test, nothing would be refused.
        if (::stat("/proc/1", &info) != 0 || info.st_uid == ::geteuid())
            GTEST_SKIP() << "no process of another user to look at";
        target = 1;
        auto result = command_table().handle("get_process_details", nlohmann::json{{"pid", 1}});
        ASSERT_TRUE(result);
        answer = nlohmann::json::parse(result->json, nullptr, false);
    }
    ASSERT_TRUE(answer.is_object()) << answer.dump();
    EXPECT_EQ(answer["pid"], target);
    EXPECT_TRUE(answer["path"].is_null()) << answer.dump();
    // Linux guards the exe link more strictly than stat, status and cmdline, which is why path is
    // the only field named.
    EXPECT_EQ(answer["restricted"], "path: access denied (another user's process)");
    // What the system shows every user is still there.
    EXPECT_FALSE(answer["user"].is_null());
    EXPECT_FALSE(answer["threads"].is_null());
    EXPECT_FALSE(answer["started_at"].is_null());
    EXPECT_TRUE(answer["command_line"].is_array());
}

TEST(LiveProcessDetails, AGoneProcessAndAnotherStartAreNoLongerRunning) {
    Spawned child("/usr/bin/sleep", {"sleep", "30"});
    ASSERT_GT(child.id(), 0u);
    auto snapshot = live_snapshot();
    auto details = monitor::get_process_details(snapshot, child.id());
    ASSERT_TRUE(details) << details.error();
    const std::string pid = std::to_string(child.id());
    const std::string gone = "Process " + pid + " is no longer running";

    // The listed start pins it; any other start names another process.
    auto pinned = command_table().handle(
        "get_process_details", nlohmann::json{{"pid", child.id()}, {"start_time", details->start_time}});
    ASSERT_TRUE(pinned);
    EXPECT_EQ(pinned->kind, Answer::Kind::success) << pinned->json;
    // One tick more than the real start is enough to name a different process.
    const auto other_start = std::to_string(std::stoull(details->start_time) + 1);
    auto wrong = command_table().handle("get_process_details",
                                        nlohmann::json{{"pid", child.id()}, {"start_time", other_start}});
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->kind, Answer::Kind::error);
    // An error answer is a JSON string, hence the quotes around the message.
    EXPECT_EQ(wrong->json, "\"" + gone + "\"");

    // The child must be reaped here, not just killed. After that the answer is the same with or
    // without its correct start time.
    child.end();
    for (auto start :
         {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>(std::stoull(details->start_time))}) {
        auto ended = monitor::get_process_details(snapshot, child.ended_id(), start);
        ASSERT_FALSE(ended);
        EXPECT_EQ(ended.error(), gone);
    }
    // The largest 32-bit value lies far above any pid Linux hands out.
    auto never = monitor::get_process_details(snapshot, 4'294'967'295u);
    ASSERT_FALSE(never);
    EXPECT_EQ(never.error(), "Process 4294967295 is no longer running");
}

TEST(LiveProcessDetails, AProcessWaitingForItsParentIsNoLongerRunning) {
    const pid_t zombie = ::fork();
    if (zombie == 0)
        ::_exit(0);
    // Not collected yet: it stays a zombie until the end of this test.
    std::string state;
    for (int tries = 0; tries < 500 && state != "Z"; ++tries) {
        std::ifstream stat("/proc/" + std::to_string(zombie) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The state letter stands two places after the last parenthesis: in "7 (x) Z" that is
        // index 4 + 2. For an empty line rfind gives npos, npos + 2 wraps to 1, and the size check
        // yields an empty state.
        state = line.size() > line.rfind(')') + 2 ? line.substr(line.rfind(')') + 2, 1) : "";
        if (state != "Z")
            std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(state, "Z");
    auto snapshot = live_snapshot();
    // A zombie still has its /proc directory and a readable stat, so finding the pid is not enough
    // to call it running.
    auto details = monitor::get_process_details(snapshot, static_cast<std::uint32_t>(zombie));
    ASSERT_FALSE(details);
    EXPECT_EQ(details.error(), "Process " + std::to_string(zombie) + " is no longer running");
    ::waitpid(zombie, nullptr, 0);
}

} // namespace
