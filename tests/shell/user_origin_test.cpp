// The user's own origin: `lumivane --serve` without --port serves under a host name drawn once per user
// under .localhost, on a remembered port, and answers no other Host. Also the portable parts of the
// app window: the browser's arguments and the order in which a browser is looked for.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "child.hpp"
#include "http_client.hpp"
#include "shell/browser_lookup.hpp"
#include "shell/origin.hpp"
#include "shell/user_start.hpp"

using namespace shell_test;
namespace fs = std::filesystem;

namespace {

// A running server and what its first line said. The process lives as long as child does, and port
// 0 means that the line did not have the expected form.
struct Started {
    std::unique_ptr<Child> child;
    std::string host;
    unsigned port = 0;
    std::string token;
    std::string line;
};

Started start_for_user(const Env& env) {
    Started started;
    started.child = std::make_unique<Child>(std::vector<std::string>{"--serve"}, env);
    started.line = started.child->first_line().value_or("");
    // The whole line must match: a host of "lv-" and 24 characters from a-z and 2-7, then the
    // port, then a token of 64 hex digits. The groups are read in that order below.
    static const std::regex kLine(
        R"(LumiVane is serving at http://(lv-[a-z2-7]{24}\.localhost):(\d+)/#token=([0-9a-f]{64}))");
    std::smatch match;
    if (std::regex_match(started.line, match, kLine)) {
        started.host = match[1];
        started.port = static_cast<unsigned>(std::stoul(match[2]));
        started.token = match[3];
    }
    return started;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int status_with_host(unsigned port, const std::string& host) {
    auto response = http("127.0.0.1", port, {"GET", "/", {{"Host", host}}, ""});
    return response ? response->status : 0;
}

// Gives each test an empty data folder of its own. Starts within a test share m_env, and so the
// same origin file, which is how one start can be checked against what an earlier one remembered.
class UserOrigin : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        m_dir = fs::temp_directory_path() / ("lumivane-origin-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "data");
        // The fixed token is removed so that one set where the tests run cannot stand in for the
        // drawn one. The home folder is only named here, not created.
        m_env = {{"XDG_DATA_HOME", (m_dir / "data").string()},
                 {"HOME", (m_dir / "home").string()},
                 {"LUMIVANE_SERVE_TOKEN", std::nullopt},
                 {"LUMIVANE_STANDIN_DIR", m_dir.string()}};
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path origin_file() const { return m_dir / "data" / "lumivane" / "origin"; }

    fs::path m_dir;
    Env m_env;
};

TEST_F(UserOrigin, IsDrawnOnceAndAnswersOnlyItsOwnName) {
    auto first = start_for_user(m_env);
    ASSERT_NE(first.port, 0U) << first.line << first.child->err();
    // The range is half open: the first port may be drawn, the end port may not.
    EXPECT_GE(first.port, lumivane::shell::kFirstDrawnPort);
    EXPECT_LT(first.port, lumivane::shell::kEndDrawnPort);
    EXPECT_EQ(read_file(origin_file()), "host=" + first.host + "\nport=" + std::to_string(first.port) + "\n");
    EXPECT_EQ(fs::status(origin_file().parent_path()).permissions(), fs::perms::owner_all);

    std::string port = std::to_string(first.port);
    EXPECT_EQ(status_with_host(first.port, first.host + ":" + port), 200);
    std::string upper = first.host;
    // Host names do not depend on case, so the name in capitals must be answered as well.
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(status_with_host(first.port, upper + ":" + port), 200);
    // Near misses among these are a name that merely ends in the right one, and the right name
    // with the next port, such as 20002 for 20001.
    for (const std::string& other :
         {"127.0.0.1:" + port, "localhost:" + port, "other.localhost:" + port, "x" + first.host + ":" + port,
          first.host + ":" + std::to_string(first.port + 1)}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(status_with_host(first.port, other), 403);
    }
    // The page's way in, under its own name.
    EXPECT_EQ(open_session(first.port, first.token, "127.0.0.1:" + port), std::nullopt);
    // This is the token just tried under the wrong name, so a refused try must not use it up.
    auto cookie = open_session(first.port, first.token, first.host + ":" + port);
    ASSERT_TRUE(cookie.has_value());
    auto headers = call_headers(*cookie);
    headers["Host"] = first.host + ":" + port;
    auto call = http("127.0.0.1", first.port, {"POST", "/invoke/get_processes", headers, "{}"});
    ASSERT_TRUE(call.has_value());
    EXPECT_TRUE(call->body.starts_with(R"({"ok":true)"));

    // The server must turn SIGTERM into an ordinary exit with 0; dying from the signal would give
    // -15.
    first.child->signal(SIGTERM);
    EXPECT_EQ(first.child->wait(), 0);
    // Host and port come back from the same data folder, while the token must be new with each
    // start.
    auto second = start_for_user(m_env);
    EXPECT_EQ(second.host, first.host);
    EXPECT_EQ(second.port, first.port);
    EXPECT_NE(second.token, first.token);
}

TEST_F(UserOrigin, MovesToAnotherPortWhenTheRememberedOneIsTakenAndRemembersIt) {
    auto first = start_for_user(m_env);
    ASSERT_NE(first.port, 0U) << first.line;
    first.child->signal(SIGTERM);
    // The first server has to be gone before its port can be bound below.
    ASSERT_EQ(first.child->wait(), 0);

    // Another program on the remembered port.
    int other = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(first.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(other, 1), 0);

    auto moved = start_for_user(m_env);
    // The port is held until the new server has printed its line, and by then it has chosen
    // another one.
    close(other);
    ASSERT_NE(moved.port, 0U) << moved.line;
    EXPECT_EQ(moved.host, first.host);
    EXPECT_NE(moved.port, first.port);
    EXPECT_EQ(read_file(origin_file()), "host=" + first.host + "\nport=" + std::to_string(moved.port) + "\n");
    moved.child->signal(SIGTERM);
    EXPECT_EQ(moved.child->wait(), 0);
    // stderr is collected only inside wait, so this check has to come after it.
    EXPECT_NE(moved.child->err().find("port " + std::to_string(first.port) + " is taken"), std::string::npos)
        << moved.child->err();

    // The first port is free again by now, so getting the moved one shows that the change was
    // remembered and not just a way round for one start.
    auto next = start_for_user(m_env);
    EXPECT_EQ(next.port, moved.port);
}

TEST_F(UserOrigin, LivesUnderHomeWithoutXdgDataHomeAndReplacesWhatIsNotOurs) {
    // Removes the variable for the child, which leaves HOME as the base for the data folder.
    m_env["XDG_DATA_HOME"] = std::nullopt;
    fs::path file = m_dir / "home" / ".local" / "share" / "lumivane" / "origin";
    fs::create_directories(file.parent_path());
    // An empty file, a foreign host, ports below and above the valid range, and the two lines in
    // the wrong order. Each must be replaced by a fresh, complete pair.
    for (const char* damaged : {"", "host=evil.example\nport=80\n", "host=lv-abc.localhost\nport=0\n",
                                "host=lv-abc.localhost\nport=99999\n", "port=2\nhost=lv-abc.localhost\n"}) {
        SCOPED_TRACE(damaged);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
        auto started = start_for_user(m_env);
        ASSERT_NE(started.port, 0U) << started.line << started.child->err();
        EXPECT_EQ(read_file(file), "host=" + started.host + "\nport=" + std::to_string(started.port) + "\n");
    }
    // This path lies under the folder XDG_DATA_HOME named before, where nothing may have been
    // written.
    EXPECT_FALSE(fs::exists(origin_file()));
}

TEST(AppWindow, StartsTheBrowserWithExactlyTheseArguments) {
    // The folder has a space, backslashes and letters outside ASCII, all of which must arrive
    // unchanged and without added quotes. The comparison covers the order of the arguments too.
    auto arguments = lumivane::shell::app_window_arguments(
        "http://lv-a.localhost:20001/#token=abc", "C:\\Users\\Zoë Ω\\AppData\\Local\\LumiVane\\app-window");
    std::vector<std::string> expected{
        "--app=http://lv-a.localhost:20001/#token=abc",
        "--user-data-dir=C:\\Users\\Zoë Ω\\AppData\\Local\\LumiVane\\app-window",
        "--window-size=800,600",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-extensions",
        "--disable-sync",
        "--disable-background-mode",
        "--disable-component-update",
        "--disable-features=Translate,msImplicitSignin"};
    EXPECT_EQ(arguments, expected);
}

TEST(AppWindow, LooksForTheBrowserInOrder) {
    using lumivane::shell::BrowserProbe;
    // Every place holds a browser; each case takes away the ones before it, so each place must come
    // right after the one before.
    const std::map<std::string, std::string> variables{
        {"LUMIVANE_BROWSER", "D:\\own\\browser.exe"},
        {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
        {"ProgramFiles", "C:\\Program Files\\"},
        {"LocalAppData", "C:\\Users\\u\\AppData\\Local"},
    };
    // The key's flag is true for the machine's registration and false for the user's. The first
    // value is in quotes, which must be gone from the path that is looked up.
    const std::map<std::pair<bool, std::string>, std::string> registered{
        {{false, "msedge.exe"}, "\"C:\\user\\msedge.exe\""},
        {{true, "msedge.exe"}, "C:\\machine\\msedge.exe"},
        {{false, "chrome.exe"}, "C:\\user\\chrome.exe"},
        {{true, "chrome.exe"}, "C:\\machine\\chrome.exe"},
    };
    // The ProgramFiles value above ends in a backslash and the others do not, yet each path here
    // has a single separator. Edge is looked for in all its places before Chrome.
    const std::vector<std::string> order{
        "D:\\own\\browser.exe",
        "C:\\user\\msedge.exe",
        "C:\\machine\\msedge.exe",
        "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
        "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe",
        "C:\\user\\chrome.exe",
        "C:\\machine\\chrome.exe",
        "C:\\Users\\u\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe",
        "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
        "C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe",
    };
    // With 3 taken away, the set starts at the fourth entry, so Edge under Program Files (x86)
    // must be found. The last round takes away all ten and leaves nothing to find.
    for (std::size_t taken = 0; taken <= order.size(); ++taken) {
        std::set<std::string> files(order.begin() + static_cast<std::ptrdiff_t>(taken), order.end());
        BrowserProbe probe;
        // The three probes answer from the maps and the set instead of a real system, so the
        // Windows lookup can be tested on any platform. They hold references to locals and must
        // not outlive this round.
        probe.variable = [&](std::string_view name) -> std::optional<std::string> {
            auto found = variables.find(std::string(name));
            return found == variables.end() ? std::nullopt : std::optional(found->second);
        };
        probe.app_path = [&](bool machine, std::string_view program) -> std::optional<std::string> {
            auto found = registered.find({machine, std::string(program)});
            return found == registered.end() ? std::nullopt : std::optional(found->second);
        };
        probe.is_file = [&](const std::string& path) { return files.contains(path); };
        // In the first round LUMIVANE_BROWSER names a file that exists. From then on its file is
        // missing, which gives one note, while missing registered or standard places add none.
        std::vector<std::string> notes;
        auto found = lumivane::shell::find_app_browser(probe, notes);
        if (taken == order.size()) {
            EXPECT_FALSE(found.has_value()) << found->path;
        } else {
            ASSERT_TRUE(found.has_value()) << "with the first " << taken << " taken away";
            EXPECT_EQ(found->path, order[taken]);
        }
        // Only a variable that names no file is worth a note.
        EXPECT_EQ(notes.size(), taken == 0 ? 0U : 1U);
    }
}

} // namespace
