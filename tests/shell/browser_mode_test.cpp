// Browser mode of the real executable: `lumivane --serve --port 0` started as a child and spoken to
// over HTTP.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "child.hpp"
#include "http_client.hpp"

using namespace shell_test;
namespace fs = std::filesystem;

// Checks which HTTP requests reach the commands and what they answer. start_server reads the port
// and the one-time secret from the child's start line and trades the secret for a session cookie,
// which the tests then send with the call header to /invoke/<name>. The fixture keeps one server
// and one session for the whole suite, so a test that spends a secret, needs its own environment
// or stops the server starts another. Expected answers are fixed text, a second call's answer, or
// what a separate command-line run gives.
extern char** environ;

namespace {

// A start that failed is marked by port 0, which the tests assert on before they use the rest. The
// cookie is the whole "name=value" pair, and stays empty when no session was opened.
struct Server {
    std::unique_ptr<Child> child;
    unsigned port = 0;
    std::string token;
    std::string line;
    std::string cookie; // the session the test opened with the start's one-time secret
};

// Starts a server and reads its one line; fails the test when the line does not come or does not fit.
// With `trade`, opens a session with the line's one-time secret, as the page does.
Server start_server(const Env& env, bool trade = true) {
    Server server;
    server.child = std::make_unique<Child>(std::vector<std::string>{"--serve", "--port", "0"}, env);
    auto line = server.child->first_line();
    // The comma expression waits for the child to end before its stderr is read. It is evaluated
    // only when the check fails; with a server that did start, the wait would block.
    EXPECT_TRUE(line.has_value()) << "no start line; stderr: " << (server.child->wait(), server.child->err());
    server.line = line.value_or("");
    // The token's class is wider than hex because a token given in the environment may hold other
    // characters, such as "fixed-Token_1.2~3".
    static const std::regex kLine(
        R"(LumiVane is serving at http://127\.0\.0\.1:(\d+)/#token=([A-Za-z0-9._~-]+))");
    std::smatch match;
    // The whole line must match, so extra text before or after it leaves the port at 0. The
    // captures point into server.line, which must not change while they are read.
    if (std::regex_match(server.line, match, kLine)) {
        server.port = static_cast<unsigned>(std::stoul(match[1]));
        server.token = match[2];
        // A secret opens one session only, so a test that makes the trade itself must pass false
        // here.
        if (trade) {
            server.cookie = open_session(server.port, server.token).value_or("");
            EXPECT_NE(server.cookie, "") << "the start's one-time secret was refused";
        }
    }
    return server;
}

class BrowserMode : public ::testing::Test {
protected:
    // The process id in the folder's name keeps test runs at the same time apart. The folder and
    // s_env must be ready before the server starts, since it is started with them.
    static void SetUpTestSuite() {
        s_dir = fs::temp_directory_path() / ("lumivane-serve-" + std::to_string(getpid()));
        fs::create_directories(s_dir);
        s_env = {{"LUMIVANE_STANDIN_DIR", s_dir.string()}, {"LUMIVANE_SERVE_TOKEN", std::nullopt}};
        s_server = new Server(start_server(s_env));
    }
    // The server goes before its folder, so that the child is not left running on a folder that is
    // already removed.
    static void TearDownTestSuite() {
        delete s_server;
        fs::remove_all(s_dir);
    }
    // A fatal failure here makes gtest skip the test's body, so no test talks to port 0.
    void SetUp() override { ASSERT_NE(s_server->port, 0U) << "start line: " << s_server->line; }

    // Sends a call that would be accepted and lets a test replace single headers: a header given
    // by the caller wins over the default. Names are compared exactly, so a replacement must be
    // spelled as call_headers spells it. Without a response the test is marked failed and an empty
    // HttpResponse comes back, so callers can read its fields directly.
    static HttpResponse call(const std::string& name, const std::string& body,
                             std::map<std::string, std::string> headers = {}) {
        for (auto& [header, value] : call_headers(s_server->cookie))
            if (!headers.contains(header))
                headers[header] = value;
        std::string error;
        auto response = http("127.0.0.1", s_server->port, {"POST", "/invoke/" + name, headers, body}, &error);
        EXPECT_TRUE(response.has_value()) << error;
        return response.value_or(HttpResponse{});
    }

    static inline fs::path s_dir;
    static inline Env s_env;
    // Shared by the fixture's tests in whatever order they run: a test must not stop this server
    // or use up its session.
    static inline Server* s_server = nullptr;
};

// What the command line answers to the same call, in the form browser mode answers it.
std::string answer_like_command_line(const std::string& name, const std::string& args, const Env& env) {
    // The exit code picks the form. With 0 the output is the value: "true\n" becomes
    // {"ok":true,"value":true}. With 1 the output is already JSON and is put in as the error
    // unchanged. With another code the message is plain text on stderr, so it has to be quoted and
    // escaped first.
    auto run = run_to_end({"invoke", name, args}, env);
    // For text that is empty or only newlines, find_last_not_of gives npos; adding 1 wraps to 0
    // and the result is empty.
    auto trim = [](std::string text) { return text.substr(0, text.find_last_not_of('\n') + 1); };
    if (run.code == 0)
        return R"({"ok":true,"value":)" + trim(run.out) + "}";
    if (run.code == 1)
        return R"({"ok":false,"error":)" + trim(run.out) + "}";
    return R"({"ok":false,"error":)" + nlohmann::json(trim(run.err)).dump() + "}";
}

TEST_F(BrowserMode, PrintsOneLineWithAFreshRandomToken) {
    EXPECT_EQ(s_server->token.size(), 64U) << "256 random bits as hex";
    EXPECT_TRUE(std::regex_match(s_server->token, std::regex("[0-9a-f]{64}")));
    // A second server with the same environment: only a token made anew at each start can differ
    // here.
    auto second = start_server(s_env);
    EXPECT_NE(second.port, 0U);
    EXPECT_NE(second.token, s_server->token);
}

// Each case runs twice, in the server and in a process of its own, so a case added here must give
// the same answer both times. The bodies are compared as text, so spacing and key order count too.
TEST_F(BrowserMode, AnswersEveryCallAsTheCommandLineDoes) {
    const std::pair<const char*, const char*> cases[] = {
        {"get_performance_mode", "{}"},
        {"get_performance_mode", R"({"ignored": [1, 2]})"},
        {"no_such_command", "{}"},
        {"Get_performance_mode", "{}"},
        {"kill_process", "{}"},
        {"kill_process", R"({"pid": "12"})"},
        {"kill_process", R"({"pid": 4294967295})"},
        {"set_performance_mode", R"({"mode": "turbo"})"},
    };
    for (const auto& [name, args] : cases) {
        SCOPED_TRACE(std::string(name) + " " + args);
        auto response = call(name, args);
        EXPECT_EQ(response.status, 200);
        // Indexing adds an empty value for a header that is absent, so a missing one fails the
        // comparison instead of throwing.
        EXPECT_EQ(response.headers["content-type"], "application/json");
        EXPECT_EQ(response.body, answer_like_command_line(name, args, s_env));
    }
}

// The escapes go into the path as written and the server decodes them. In these cases every byte
// that is not part of valid UTF-8 gives its own U+FFFD: %ff%fe gives two, and %ed%a0%80, an
// encoded surrogate, gives three and not one. The valid pair %c3%ab stays as it is.
TEST_F(BrowserMode, AnUnknownNameOfAnyBytesIsAnsweredInValidJson) {
    // The name is echoed in the answer; bytes that are not UTF-8 show as U+FFFD, so the answer stays
    // valid JSON in valid UTF-8 (nlohmann refuses invalid UTF-8 in a string).
    const std::pair<const char*, const char*> cases[] = {
        {"%ff%fe", "command \xEF\xBF\xBD\xEF\xBF\xBD not found"},
        {"get_%c3", "command get_\xEF\xBF\xBD not found"},
        {"%ed%a0%80x", "command \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx not found"},
        {"Zo%c3%ab", "command Zo\xC3\xAB not found"},
    };
    for (const auto& [encoded, expected] : cases) {
        SCOPED_TRACE(encoded);
        auto response = call(encoded, "{}");
        EXPECT_EQ(response.status, 200);
        // Without exceptions a bad body becomes a discarded value, so the failure can show the
        // body that was received.
        auto value = nlohmann::json::parse(response.body, nullptr, /*allow_exceptions=*/false);
        ASSERT_FALSE(value.is_discarded()) << "not valid JSON: " << response.body;
        EXPECT_EQ(value, (nlohmann::json{{"ok", false}, {"error", expected}}));
    }
}

// Where an answer may depend on the machine, it is compared with the answer to "{}" and not with
// fixed text.
TEST_F(BrowserMode, ReadsTheBodyAsTheArgument) {
    // A body that is not JSON reaches the table as raw bytes: a command without an argument ignores it,
    // one with an argument refuses it.
    EXPECT_EQ(call("get_performance_mode", "mode=fast").body, call("get_performance_mode", "{}").body);
    EXPECT_EQ(
        call("kill_process", "pid=1").body,
        R"({"ok":false,"error":"invalid args `pid` for command `kill_process`: the payload is raw bytes, not a JSON object"})");
    // An empty body is the empty argument object, as on the command line.
    EXPECT_EQ(call("kill_process", "").body, call("kill_process", "{}").body);
}

// The last part, where the same body is accepted and stops the process, gives the refusals their
// meaning: without it they would also pass if the body were wrong or the command did nothing.
TEST_F(BrowserMode, RefusedCallsRunNoCommand) {
    // The call under test would stop this process; it must still run after every refusal. A Windows
    // build under Wine sees no host process, so there only the answers are checked.
    pid_t target = 0;
    // The sleep must outlast all the refusals: if it ended by itself, the check after a refusal
    // would report it as stopped.
    const char* sleep_argv[] = {"sleep", "60", nullptr};
    if (!under_wine()) {
        ASSERT_EQ(posix_spawnp(&target, "sleep", nullptr, nullptr, const_cast<char**>(sleep_argv), environ),
                  0);
    }
    std::string kill_body = R"({"pid":)" + std::to_string(target) + "}";
    std::string port = std::to_string(s_server->port);
    std::string own_host = "127.0.0.1:" + port;
    const std::string& cookie = s_server->cookie;
    // Split at the first "=", so that cases can pair the right name with a wrong value and the
    // other way round.
    auto equals = cookie.find('=');
    std::string name = cookie.substr(0, equals);
    std::string session = cookie.substr(equals + 1);
    std::string wrong = session;
    // A last character of "0" becomes "1" and any other becomes "0", so the value always differs
    // and keeps its length.
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    std::string upper = session;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The cookie's name carries the server's port, so the same session under the next port's name
    // must not count.
    std::string other_port_name = "lumivane_session_" + std::to_string(s_server->port + 1);

    struct Refused {
        const char* label;
        std::map<std::string, std::string> headers; // besides Host
        std::optional<std::string> host;            // none: no Host header
        int status = 403;
    };
    const std::string call_header = "X-LumiVane-Call";
    const Refused cases[] = {
        {"neither cookie nor call header", {}, own_host},
        {"the cookie without the call header", {{"Cookie", cookie}}, own_host},
        {"the call header without the cookie", {{call_header, "1"}}, own_host},
        {"the start's one-time secret instead of a session",
         {{call_header, "1"}, {"X-LumiVane-Token", s_server->token}},
         own_host},
        {"the one-time secret as the cookie's value",
         {{call_header, "1"}, {"Cookie", name + "=" + s_server->token}},
         own_host},
        {"an empty session", {{call_header, "1"}, {"Cookie", name + "="}}, own_host},
        {"a wrong session of the same length",
         {{call_header, "1"}, {"Cookie", name + "=" + wrong}},
         own_host},
        {"the session less its last character",
         {{call_header, "1"}, {"Cookie", name + "=" + session.substr(0, session.size() - 1)}},
         own_host},
        {"the session with a character added", {{call_header, "1"}, {"Cookie", cookie + "0"}}, own_host},
        {"the session in upper case", {{call_header, "1"}, {"Cookie", name + "=" + upper}}, own_host},
        {"the session under another port's cookie name",
         {{call_header, "1"}, {"Cookie", other_port_name + "=" + session}},
         own_host},
        {"a foreign Host", call_headers(cookie), "attacker.example:" + port},
        {"a foreign name that begins like ours", call_headers(cookie), "127.0.0.1.attacker.example:" + port},
        {"our address on another port", call_headers(cookie),
         "127.0.0.1:" + std::to_string(s_server->port + 1)},
        {"a Host without the port", call_headers(cookie), std::string("localhost")},
        {"no Host header (HTTP/1.1 requires one)", call_headers(cookie), std::nullopt, 400},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.label);
        HttpRequest request{"POST", "/invoke/kill_process", refused.headers, kill_body, false};
        // Host is set by hand from the case; for the case without one it stays unset, and the
        // expected status is 400 instead of 403.
        if (refused.host)
            request.headers["Host"] = *refused.host;
        auto response = http("127.0.0.1", s_server->port, request);
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->status, refused.status);
        // A refusal must not look like a command's answer, which carries an "ok" field.
        EXPECT_EQ(response->body.find("\"ok\""), std::string::npos);
        if (target != 0) {
            // With WNOHANG, waitpid gives 0 while the child still runs and its process id once it
            // has ended.
            EXPECT_EQ(waitpid(target, nullptr, WNOHANG), 0) << "the process was stopped by a refused call";
        }
    }
    // Other cookies around ours change nothing.
    EXPECT_EQ(
        call("get_performance_mode", "{}", {{"Cookie", "a=b; " + cookie + " ; lumivane_settings=%7B%7D"}})
            .status,
        200);
    if (target == 0)
        return;

    // The same call, allowed (through the other accepted Host form), does stop it.
    auto allowed = call("kill_process", kill_body, {{"Host", "localhost:" + port}});
    EXPECT_EQ(allowed.body, R"({"ok":true,"value":true})");
    int status = 0;
    // This waits until the process ends and reaps it. The signal is checked as well, because a
    // sleep that ran out would also end the wait.
    EXPECT_EQ(waitpid(target, &status, 0), target);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST_F(BrowserMode, OnlyPostReachesTheCommands) {
    for (const char* method : {"GET", "PUT", "DELETE", "OPTIONS", "HEAD"}) {
        SCOPED_TRACE(method);
        // The cookie and call header are valid, so the method is the only reason left for the
        // refusal.
        auto response = http("127.0.0.1", s_server->port,
                             {method, "/invoke/get_performance_mode", call_headers(s_server->cookie), ""});
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->status, 405);
        EXPECT_EQ(response->headers["allow"], "POST");
    }
    auto post_page = http("127.0.0.1", s_server->port, {"POST", "/index.html", {}, "{}"});
    ASSERT_TRUE(post_page.has_value());
    EXPECT_EQ(post_page->status, 405);
}

// The listening sockets on a port, from the kernel's tables: "address:port" in the tables' hex form.
std::vector<std::string> listeners(unsigned port) {
    // Each table starts with a line of headings, which is skipped. In the lines after it, the
    // second field is the local address and the fourth the state, where 0A means listening. The
    // port is compared as a colon and four upper-case hex digits: 8080 is looked for as ":1F90".
    // Reading tcp6 as well finds a listener on an IPv6 address.
    std::vector<std::string> found;
    char port_hex[8];
    std::snprintf(port_hex, sizeof port_hex, ":%04X", port);
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (state == "0A" && local.ends_with(port_hex))
                found.push_back(local);
        }
    }
    return found;
}

TEST_F(BrowserMode, ListensOnLoopbackAddressOnly) {
    char expected[16];
    std::snprintf(expected, sizeof expected, "0100007F:%04X", s_server->port);
    EXPECT_EQ(listeners(s_server->port), std::vector<std::string>{expected});
    EXPECT_TRUE(can_connect("127.0.0.1", s_server->port));
    EXPECT_FALSE(can_connect("127.0.0.2", s_server->port));
}

TEST_F(BrowserMode, AStartOnATakenPortFails) {
    // The shared server holds the port while this one tries to take it. The system's own reason
    // follows the last colon and is left out of the comparison, as its wording can vary.
    auto run = run_to_end({"--serve", "--port", std::to_string(s_server->port)}, s_env);
    EXPECT_EQ(run.code, 101);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("running the application failed: cannot listen on 127.0.0.1:" +
                                    std::to_string(s_server->port) + ": "))
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

// The name is unknown on purpose: "not found" comes from the command table, so it shows that the
// session was accepted without running anything.
TEST(BrowserModeToken, IsTakenFromTheEnvironmentWhenSet) {
    auto server = start_server({{"LUMIVANE_SERVE_TOKEN", "fixed-Token_1.2~3"}});
    ASSERT_NE(server.port, 0U) << server.line;
    EXPECT_EQ(server.token, "fixed-Token_1.2~3");
    auto response = http("127.0.0.1", server.port,
                         {"POST", "/invoke/no_such_command", call_headers(server.cookie), "{}"});
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->body, R"({"ok":false,"error":"command no_such_command not found"})");
}

TEST_F(BrowserMode, TheOneTimeSecretOpensOneSessionOnly) {
    auto server = start_server(s_env);
    ASSERT_NE(server.port, 0U) << server.line;
    // start_server traded the secret already: a second trade is refused, with or without the first
    // session's cookie.
    EXPECT_EQ(open_session(server.port, server.token), std::nullopt);
    // Sent by hand because this trade also carries the cookie: holding a session must not make the
    // used secret valid again.
    auto again =
        http("127.0.0.1", server.port,
             {"POST", "/session", {{"X-LumiVane-Token", server.token}, {"Cookie", server.cookie}}, ""});
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->status, 403);
    EXPECT_FALSE(again->headers.contains("set-cookie"));
    // The session it opened still calls.
    auto response =
        http("127.0.0.1", server.port, {"POST", "/invoke/get_processes", call_headers(server.cookie), "{}"});
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status, 200);
    EXPECT_TRUE(response->body.starts_with(R"({"ok":true)"));
}

// The order matters: the refusals come first, on a secret that is still unused, and the trade at
// the end shows that none of them used it up. This is why the server is started without a trade.
TEST_F(BrowserMode, TradesTheSecretForACookieNoScriptOrOtherSiteGets) {
    auto server = start_server(
        {{"LUMIVANE_SERVE_TOKEN", "another-fixed-token-1"}, {"LUMIVANE_STANDIN_DIR", s_dir.string()}}, false);
    ASSERT_NE(server.port, 0U) << server.line;
    std::string port = std::to_string(server.port);
    // Refusals that leave the secret unused: a foreign Host, a GET, a wrong secret, none.
    struct Refused {
        const char* label;
        HttpRequest request;
        int status;
    };
    const Refused refused[] = {
        {"a foreign Host",
         {"POST",
          "/session",
          {{"X-LumiVane-Token", "another-fixed-token-1"}, {"Host", "attacker.example:" + port}},
          ""},
         403},
        {"a GET", {"GET", "/session", {{"X-LumiVane-Token", "another-fixed-token-1"}}, ""}, 405},
        {"a wrong secret", {"POST", "/session", {{"X-LumiVane-Token", "another-fixed-token-2"}}, ""}, 403},
        {"no secret", {"POST", "/session", {}, ""}, 403},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.label);
        auto response = http("127.0.0.1", server.port, r.request);
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->status, r.status);
        EXPECT_FALSE(response->headers.contains("set-cookie"));
    }
    auto opened = http("127.0.0.1", server.port,
                       {"POST", "/session", {{"X-LumiVane-Token", "another-fixed-token-1"}}, ""});
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->status, 200);
    // The whole header must match, so a missing or an added attribute fails. HttpOnly hides the
    // cookie from scripts, and SameSite=Strict keeps browsers from sending it with requests that
    // other sites start. The value must be 64 hex digits, which the fixed secret is not, so the
    // secret itself cannot come back as the session.
    EXPECT_TRUE(std::regex_match(
        opened->headers["set-cookie"],
        std::regex("lumivane_session_" + port + "=[0-9a-f]{64}; HttpOnly; SameSite=Strict; Path=/")))
        << opened->headers["set-cookie"];
}

TEST(BrowserModeStop, EndsCleanlyOnInterruptOrTerminate) {
    // Windows has no SIGTERM to send; Wine turns SIGINT into the console's Ctrl+C.
    std::vector<int> stops{SIGINT};
    if (!under_wine())
        stops.push_back(SIGTERM);
    // Each signal ends its server, so every round starts a new one.
    for (int stop : stops) {
        SCOPED_TRACE(stop == SIGINT ? "SIGINT" : "SIGTERM");
        auto server = start_server({});
        ASSERT_NE(server.port, 0U) << server.line;
        server.child->signal(stop);
        // Exit code 0 shows that the server handled the signal and ended normally. Only after this
        // wait is the port tried, so the refused connection is not a matter of timing.
        EXPECT_EQ(server.child->wait(), 0) << server.child->err();
        EXPECT_FALSE(can_connect("127.0.0.1", server.port));
    }
}

} // namespace
