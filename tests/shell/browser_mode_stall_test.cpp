// Browser mode against what could stall it: a call that waits on a lock another process holds, a tool
// that never ends, a flood of idle connections and headers sent a byte at a time. Pages and refusals
// are answered meanwhile, and every wait ends with a clear answer.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "child.hpp"
#include "http_client.hpp"
#include "platform/process_lock.hpp"

using namespace shell_test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

struct Server {
    std::unique_ptr<Child> child;
    unsigned port = 0;
    std::string token;
    std::string cookie; // the session opened with the start's one-time secret
};

Server start_server(Env env) {
    env.emplace("LUMIVANE_SERVE_TOKEN", std::nullopt);
    Server server;
    server.child = std::make_unique<Child>(std::vector<std::string>{"--serve", "--port", "0"}, env);
    auto line = server.child->first_line().value_or("");
    static const std::regex kLine(R"(LumiVane is serving at http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]+))");
    std::smatch match;
    if (std::regex_match(line, match, kLine)) {
        server.port = static_cast<unsigned>(std::stoul(match[1]));
        server.token = match[2];
        server.cookie = open_session(server.port, server.token).value_or("none");
    }
    return server;
}

std::string host_line(const Server& server) {
    return "Host: 127.0.0.1:" + std::to_string(server.port) + "\r\n";
}

// Sends a call on a connection of its own and leaves the answer to be read later.
bool send_call(HttpConnection& connection, const Server& server, const std::string& name,
               const std::string& body) {
    return connection.open("127.0.0.1", server.port) &&
           connection.send("POST /invoke/" + name + " HTTP/1.1\r\n" + host_line(server) +
                           "Cookie: " + server.cookie + "\r\nX-LumiVane-Call: 1\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

// How long the page and a refusal take to be answered, each on a fresh connection.
struct Probe {
    bool page_ok = false;
    bool refusal_ok = false;
    Clock::duration took{};
};

Probe probe(const Server& server) {
    Probe result;
    auto start = Clock::now();
    auto page = http("127.0.0.1", server.port, {"GET", "/", {}, ""});
    result.page_ok = page && page->status == 200 && !page->body.empty();
    auto refused = http("127.0.0.1", server.port, {"POST", "/invoke/get_processes", {}, "{}"});
    result.refusal_ok = refused && refused->status == 403;
    result.took = Clock::now() - start;
    return result;
}

// Gone: no such process, or only its exit status is left (a zombie whose parent has not reaped it).
bool gone(pid_t pid) {
    if (::kill(pid, 0) != 0)
        return errno == ESRCH;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    return close != std::string::npos && text.size() > close + 2 && text[close + 2] == 'Z';
}

bool process_gone(pid_t pid, Clock::duration within) {
    auto deadline = Clock::now() + within;
    while (!gone(pid)) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::optional<pid_t> read_pid(const fs::path& file, Clock::duration within) {
    auto deadline = Clock::now() + within;
    while (Clock::now() < deadline) {
        std::ifstream in(file);
        long value = 0;
        if (in >> value && value > 0)
            return static_cast<pid_t>(value);
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

class BrowserModeStall : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("lumivane-stall-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        // Whatever a failed run left behind is ended here, not left to the machine.
        for (pid_t pid : m_started)
            ::kill(pid, SIGKILL);
        fs::remove_all(m_dir);
    }
    fs::path m_dir;
    std::vector<pid_t> m_started;
};

TEST_F(BrowserModeStall, ASwitchWaitingOnAHeldLockEndsWithAClearErrorWhilePagesAreAnswered) {
    if (under_wine())
        GTEST_SKIP() << "a host process cannot hold the lock of a Windows program";
    // This process holds the lock that switches take, as another LumiVane in the middle of a switch.
    ::setenv("LUMIVANE_STANDIN_DIR", m_dir.c_str(), 1);
    auto held = lumivane::platform::ProcessLock::acquire("startup-switch");
    ::unsetenv("LUMIVANE_STANDIN_DIR");
    ASSERT_TRUE(held) << held.error().text;

    auto server = start_server({{"LUMIVANE_STANDIN_DIR", m_dir.string()}, {"LUMIVANE_LAYOUT", "windows"}});
    ASSERT_NE(server.port, 0U);
    HttpConnection switching;
    auto start = Clock::now();
    ASSERT_TRUE(send_call(switching, server, "set_startup_item_enabled",
                          R"({"request":{"id":"reg|hkcu|Held","enabled":false}})"));
    std::this_thread::sleep_for(300ms); // the switch is waiting by now
    auto meanwhile = probe(server);
    EXPECT_TRUE(meanwhile.page_ok);
    EXPECT_TRUE(meanwhile.refusal_ok);
    EXPECT_LT(meanwhile.took, 2s) << "the page waited for the call";

    auto answer = switching.read_response();
    auto took = Clock::now() - start;
    ASSERT_TRUE(answer.has_value()) << "no answer to the switch";
    EXPECT_EQ(nlohmann::json::parse(answer->body),
              (nlohmann::json{{"ok", false},
                              {"error", "Another LumiVane is switching a startup item right now; try again "
                                        "in a moment"}}));
    EXPECT_GE(took, 4s);
    EXPECT_LT(took, 9s);
}

std::string file_text(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The host processes of a program under Wine that runs with `program` as its command line's first
// word and `marker` somewhere in its environment: the tool this test started, and nothing else.
std::vector<pid_t> wine_processes(const std::string& program, const std::string& marker) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        auto pid = static_cast<pid_t>(std::stol(name));
        if (file_text(entry.path() / "cmdline").starts_with(program + '\0') &&
            file_text(entry.path() / "environ").find(marker) != std::string::npos && !gone(pid))
            found.push_back(pid);
    }
    return found;
}

TEST_F(BrowserModeStall, AToolThatNeverEndsIsEndedAfterItsLimitWhilePagesAreAnswered) {
    // A powercfg that never ends, found before any other: on Linux a script (which also starts a
    // second process that would outlive it) beside a copy of the executable, which looks in its own
    // folder first; under Wine a Windows test program that can be told to hang, on WINEPATH.
    Env env{{"LUMIVANE_LAYOUT", "windows"}, {"LUMIVANE_STANDIN_DIR", m_dir.string()}};
    std::string limit_text;
    const std::string original = exe_path();
    if (under_wine()) {
        const char* hanging = std::getenv("LUMIVANE_WINDOWS_HANG_TOOL");
        if (hanging == nullptr)
            GTEST_SKIP() << "LUMIVANE_WINDOWS_HANG_TOOL names no Windows program that can hang";
        fs::copy_file(hanging, m_dir / "powercfg.exe");
        std::string windows_dir = "Z:" + m_dir.string();
        std::replace(windows_dir.begin(), windows_dir.end(), '/', '\\');
        env.insert({{"WINEPATH", windows_dir},
                    {"LUMIVANE_ECHO_ARGUMENTS", "1"},
                    {"LUMIVANE_ECHO_HANG", "1"},
                    {"LUMIVANE_TOOL_TIME_LIMIT_MS", "3000"}});
        limit_text = "3";
    } else {
        fs::copy_file(original, m_dir / "lumivane");
        fs::permissions(m_dir / "lumivane", fs::perms::owner_all);
        {
            std::ofstream tool(m_dir / "powercfg");
            tool << "#!/bin/sh\necho $$ > '" << (m_dir / "tool.pid").string() << "'\nsleep 300 &\necho $! > '"
                 << (m_dir / "started.pid").string() << "'\nwait\n";
        }
        fs::permissions(m_dir / "powercfg", fs::perms::owner_all);
        // The child started is the one LUMIVANE_EXE names: the copy, for this server only.
        ::setenv("LUMIVANE_EXE", (m_dir / "lumivane").c_str(), 1);
        env.emplace("LUMIVANE_TOOL_TIME_LIMIT_MS", "2000");
        limit_text = "2";
    }
    auto server = start_server(env);
    ::setenv("LUMIVANE_EXE", original.c_str(), 1);
    ASSERT_NE(server.port, 0U);

    HttpConnection reading;
    auto start = Clock::now();
    ASSERT_TRUE(send_call(reading, server, "get_performance_mode", "{}"));
    // Wait until the tool runs.
    const std::string folder_name = m_dir.filename().string();
    if (under_wine()) {
        while (wine_processes("powercfg", folder_name).empty() && Clock::now() - start < 10s)
            std::this_thread::sleep_for(20ms);
        m_started = wine_processes("powercfg", folder_name);
    } else {
        auto tool = read_pid(m_dir / "tool.pid", 5s);
        auto started = read_pid(m_dir / "started.pid", 5s);
        if (tool && started)
            m_started = {*started, *tool};
    }
    ASSERT_FALSE(m_started.empty()) << "the tool did not start";
    auto meanwhile = probe(server);
    EXPECT_TRUE(meanwhile.page_ok);
    EXPECT_TRUE(meanwhile.refusal_ok);
    EXPECT_LT(meanwhile.took, 1s) << "the page waited for the call";

    auto answer = reading.read_response();
    auto took = Clock::now() - start;
    ASSERT_TRUE(answer.has_value()) << "no answer to the call";
    EXPECT_EQ(nlohmann::json::parse(answer->body),
              (nlohmann::json{{"ok", false},
                              {"error", "Failed to run powercfg: it did not finish within " + limit_text +
                                            " s and was ended"}}));
    EXPECT_GE(took, std::chrono::seconds(std::stoi(limit_text)));
    EXPECT_LT(took, std::chrono::seconds(std::stoi(limit_text) + 5));
    for (pid_t pid : m_started)
        EXPECT_TRUE(process_gone(pid, 3s)) << "process " << pid << " of the tool still runs";

    // The next call runs as usual.
    HttpConnection next;
    ASSERT_TRUE(send_call(next, server, "get_processes", "{}"));
    auto next_answer = next.read_response();
    ASSERT_TRUE(next_answer.has_value());
    EXPECT_TRUE(next_answer->body.starts_with(R"({"ok":true)"));
}

TEST_F(BrowserModeStall, IdleConnectionsBeyondTheCapDoNotStallACall) {
    // More idle connections than a desktop session's descriptor limit allows the server; the test's
    // own limit is raised to hold them. Under Wine no descriptor limit applies and every accept is a
    // round trip to the Wine server: there a few more than the cap of 256 show that the oldest go.
    const rlim_t idle_count = under_wine() ? 320 : 1100;
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max != RLIM_INFINITY && own.rlim_max < idle_count + 64)
        GTEST_SKIP() << "this process may not open " << idle_count << " sockets";
    const rlimit saved = own;
    own.rlim_cur = own.rlim_max == RLIM_INFINITY ? idle_count + 256 : own.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);

    auto server = start_server({});
    ASSERT_NE(server.port, 0U);
    if (!under_wine()) {
        rlimit desktop{1024, 1024};
        ASSERT_EQ(::prlimit(server.child->pid(), RLIMIT_NOFILE, &desktop, nullptr), 0);
    }
    {
        std::vector<HttpConnection> idle(static_cast<std::size_t>(idle_count));
        for (std::size_t i = 0; i < idle.size(); ++i)
            ASSERT_TRUE(idle[i].open("127.0.0.1", server.port)) << "connection " << i;
        // Half of them have sent part of a request, as a slow or careless client would.
        for (std::size_t i = 0; i < idle.size(); i += 2)
            idle[i].send("GET / HTTP/1.1\r\n");

        auto start = Clock::now();
        HttpConnection call;
        ASSERT_TRUE(send_call(call, server, "get_processes", "{}"));
        auto answer = call.read_response();
        auto took = Clock::now() - start;
        ASSERT_TRUE(answer.has_value()) << "no answer while the idle connections were open";
        EXPECT_TRUE(answer->body.starts_with(R"({"ok":true)"));
        EXPECT_LT(took, under_wine() ? 8s : 3s);
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
}

TEST_F(BrowserModeStall, HeadersThatComeTooSlowlyEndTheConnection) {
    auto server = start_server({{"LUMIVANE_HEADER_TIMEOUT_MS", "800"}});
    ASSERT_NE(server.port, 0U);
    // A byte every 100 ms keeps the connection busy but never completes the headers.
    HttpConnection slow;
    ASSERT_TRUE(slow.open("127.0.0.1", server.port));
    auto start = Clock::now();
    const std::string head = "GET / HTTP/1.1\r\n" + host_line(server) + "X-Slow: " + std::string(200, 'x');
    bool closed = false;
    for (char c : head) {
        if (!slow.send(std::string(1, c))) {
            closed = true;
            break;
        }
        if (Clock::now() - start > 5s)
            break;
        std::this_thread::sleep_for(100ms);
    }
    closed = closed || slow.peer_closed();
    auto took = Clock::now() - start;
    EXPECT_TRUE(closed);
    EXPECT_GE(took, 700ms);
    EXPECT_LT(took, 4s);

    // A connection that stays idle after its answer goes the same way; a prompt request is answered.
    HttpConnection kept;
    ASSERT_TRUE(kept.open("127.0.0.1", server.port));
    ASSERT_TRUE(kept.send("GET / HTTP/1.1\r\n" + host_line(server) + "\r\n"));
    auto page = kept.read_response();
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->status, 200);
    start = Clock::now();
    EXPECT_TRUE(kept.peer_closed());
    EXPECT_LT(Clock::now() - start, 3s);
}

} // namespace
