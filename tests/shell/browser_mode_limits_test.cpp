// Browser mode under hostile or careless clients: requests refused from their headers before any body
// is read, bodies over the cap, and a server that keeps answering whatever number of connections came
// and went, even when its descriptors ran out for a while.
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <thread>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "child.hpp"
#include "http_client.hpp"

using namespace shell_test;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBodyCap = 1024 * 1024;

struct Server {
    std::unique_ptr<Child> child;
    unsigned port = 0;
    std::string token;
    std::string auth; // the header lines of a call: the session cookie and the call header
};

Server start_server() {
    Server server;
    server.child = std::make_unique<Child>(std::vector<std::string>{"--serve", "--port", "0"},
                                           Env{{"LUMIVANE_SERVE_TOKEN", std::nullopt}});
    auto line = server.child->first_line().value_or("");
    static const std::regex kLine(R"(LumiVane is serving at http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]+))");
    std::smatch match;
    if (std::regex_match(line, match, kLine)) {
        server.port = static_cast<unsigned>(std::stoul(match[1]));
        server.token = match[2];
        server.auth = "Cookie: " + open_session(server.port, server.token).value_or("none") +
                      "\r\nX-LumiVane-Call: 1\r\n";
    }
    return server;
}

std::size_t open_descriptors(pid_t pid) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++count;
    return count;
}

// The head of a call to a command, as a browser would send it, with any extra header lines. The
// command answers on every system without a tool (Wine has no powercfg), so a call let through
// always succeeds.
std::string call_head(const Server& server, const std::string& extra) {
    return "POST /invoke/get_processes HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) + "\r\n" +
           extra + "\r\n";
}

// A call on a fresh connection, answered in full.
bool call_succeeds(const Server& server) {
    HttpConnection connection;
    if (!connection.open("127.0.0.1", server.port))
        return false;
    if (!connection.send(call_head(server, server.auth + "Content-Length: 2\r\nConnection: close\r\n") +
                         "{}"))
        return false;
    auto response = connection.read_response();
    return response && response->status == 200 && response->body.starts_with(R"({"ok":true)");
}

class BrowserModeLimits : public ::testing::Test {
protected:
    void SetUp() override {
        m_server = start_server();
        ASSERT_NE(m_server.port, 0U) << "no start line";
    }
    Server m_server;
};

TEST_F(BrowserModeLimits, RefusesFromTheHeadersWithoutWaitingForTheBody) {
    const std::string token = m_server.auth;
    const std::string huge = "Content-Length: 1073741824\r\n";
    struct Case {
        const char* label;
        std::string head;
        int status;
    };
    const std::string port = std::to_string(m_server.port);
    const Case cases[] = {
        {"no session and a 1 GiB body", call_head(m_server, huge), 403},
        {"a wrong session and a 1 GiB body",
         call_head(m_server, "Cookie: lumivane_session_" + port + "=x\r\nX-LumiVane-Call: 1\r\n" + huge),
         403},
        {"the one-time secret instead of a session and a 1 GiB body",
         call_head(m_server, "X-LumiVane-Token: " + m_server.token + "\r\nX-LumiVane-Call: 1\r\n" + huge),
         403},
        {"a foreign Host and a 1 GiB body",
         "POST /invoke/get_performance_mode HTTP/1.1\r\nHost: attacker.example:" + port + "\r\n" + token +
             huge + "\r\n",
         403},
        {"a GET of a command with a body",
         "GET /invoke/get_performance_mode HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + token + huge +
             "\r\n",
         405},
        {"a POST of a page with a body",
         "POST /index.html HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + huge + "\r\n", 405},
        {"a session and a body one byte over the cap",
         call_head(m_server, token + "Content-Length: " + std::to_string(kBodyCap + 1) + "\r\n"), 413},
        {"no session, waiting for leave to send the body",
         call_head(m_server, huge + "Expect: 100-continue\r\n"), 403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HttpConnection connection;
        ASSERT_TRUE(connection.open("127.0.0.1", m_server.port));
        ASSERT_TRUE(connection.send(c.head));
        auto response = connection.read_response();
        ASSERT_TRUE(response.has_value()) << "no answer before the body was sent";
        EXPECT_EQ(response->status, c.status);
        EXPECT_EQ(response->body.find("\"ok\""), std::string::npos);
        // The body was never read, so the connection cannot carry another request.
        EXPECT_TRUE(connection.peer_closed());
    }
}

TEST_F(BrowserModeLimits, CapsTheBodyOfAnAllowedCall) {
    const std::string token = m_server.auth;
    // A chunked body declares no length: it is cut off once it passes the cap.
    {
        HttpConnection connection;
        ASSERT_TRUE(connection.open("127.0.0.1", m_server.port));
        ASSERT_TRUE(connection.send(call_head(m_server, token + "Transfer-Encoding: chunked\r\n")));
        std::string chunk(64 * 1024, ' ');
        char size_line[32];
        std::snprintf(size_line, sizeof size_line, "%zx\r\n", chunk.size());
        for (std::size_t sent = 0; sent <= kBodyCap; sent += chunk.size())
            if (!connection.send(size_line + chunk + "\r\n"))
                break; // the server may close early
        auto response = connection.read_response();
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->status, 413);
    }
    // A body at the cap is read and reaches the command (which ignores whitespace around its argument).
    {
        HttpConnection connection;
        ASSERT_TRUE(connection.open("127.0.0.1", m_server.port));
        std::string body = "{}" + std::string(kBodyCap - 2, ' ');
        ASSERT_TRUE(connection.send(
            call_head(m_server, token + "Content-Length: " + std::to_string(body.size()) + "\r\n") + body));
        auto response = connection.read_response();
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->status, 200);
        EXPECT_TRUE(response->body.starts_with(R"({"ok":true)")) << response->body;
    }
    // A client that waits for leave to send its body gets it, then its answer.
    {
        HttpConnection connection;
        ASSERT_TRUE(connection.open("127.0.0.1", m_server.port));
        ASSERT_TRUE(
            connection.send(call_head(m_server, token + "Content-Length: 2\r\nExpect: 100-continue\r\n")));
        auto go_on = connection.read_response();
        ASSERT_TRUE(go_on.has_value());
        EXPECT_EQ(go_on->status, 100);
        ASSERT_TRUE(connection.send("{}"));
        auto response = connection.read_response();
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->status, 200);
    }
}

TEST_F(BrowserModeLimits, AnswersInTurnOnOneConnection) {
    // Each answer must end exactly where it says, or the next one on the connection is misread: the
    // answers to HEAD carry the length of the body they leave out.
    HttpConnection connection;
    ASSERT_TRUE(connection.open("127.0.0.1", m_server.port));
    const std::string host = "Host: 127.0.0.1:" + std::to_string(m_server.port) + "\r\n";
    ASSERT_TRUE(connection.send("GET / HTTP/1.1\r\n" + host + "\r\n"));
    auto page = connection.read_response();
    ASSERT_TRUE(page.has_value());
    ASSERT_EQ(page->status, 200);
    ASSERT_FALSE(page->body.empty());

    ASSERT_TRUE(connection.send("HEAD / HTTP/1.1\r\n" + host + "\r\n"));
    auto head = connection.read_response(/*to_head=*/true);
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->headers["content-length"], std::to_string(page->body.size()));

    ASSERT_TRUE(connection.send("HEAD /invoke/get_performance_mode HTTP/1.1\r\n" + host + "\r\n"));
    auto refused = connection.read_response(/*to_head=*/true);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->status, 405);

    ASSERT_TRUE(connection.send(call_head(m_server, m_server.auth + "Content-Length: 2\r\n") + "{}"));
    auto call = connection.read_response();
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->status, 200);
    EXPECT_TRUE(call->body.starts_with(R"({"ok":true)")) << call->body;
}

TEST_F(BrowserModeLimits, KeepsAnsweringAfterMoreConnectionsThanItHasDescriptors) {
    if (under_wine())
        GTEST_SKIP() << "host resource limits do not reach a program under Wine";
    constexpr rlim_t kLimit = 32;
    rlimit low{kLimit, kLimit};
    ASSERT_EQ(prlimit(m_server.child->pid(), RLIMIT_NOFILE, &low, nullptr), 0);

    // Keep-alive connections that the client ends after one answer, many times the limit, one after
    // another.
    const std::string request = call_head(m_server, m_server.auth + "Content-Length: 2\r\n") + "{}";
    for (int i = 0; i < 8 * static_cast<int>(kLimit); ++i) {
        HttpConnection connection;
        ASSERT_TRUE(connection.open("127.0.0.1", m_server.port)) << "connection " << i;
        ASSERT_TRUE(connection.send(request)) << "connection " << i;
        auto response = connection.read_response();
        ASSERT_TRUE(response.has_value()) << "connection " << i << " got no answer";
        ASSERT_EQ(response->status, 200) << "connection " << i;
    }
    EXPECT_TRUE(call_succeeds(m_server));
    // Closed connections hold nothing: the count settles back near the start's.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (open_descriptors(m_server.child->pid()) > 16 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(open_descriptors(m_server.child->pid()), 16U);
}

TEST_F(BrowserModeLimits, RecoversOnceDescriptorsFreeUp) {
    if (under_wine())
        GTEST_SKIP() << "host resource limits do not reach a program under Wine";
    constexpr rlim_t kLimit = 32;
    rlimit low{kLimit, kLimit};
    ASSERT_EQ(prlimit(m_server.child->pid(), RLIMIT_NOFILE, &low, nullptr), 0);

    // Idle connections, more than the server can hold: the kernel completes them all, the server
    // accepts until it runs out of descriptors.
    std::vector<HttpConnection> held(kLimit + 16);
    for (auto& connection : held)
        ASSERT_TRUE(connection.open("127.0.0.1", m_server.port));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (open_descriptors(m_server.child->pid()) < kLimit && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(open_descriptors(m_server.child->pid()), kLimit) << "the server never ran out of descriptors";

    held.clear();
    EXPECT_TRUE(call_succeeds(m_server));
    EXPECT_TRUE(call_succeeds(m_server));
}

} // namespace
