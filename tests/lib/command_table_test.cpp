/*
 * Checks how a command table finds a command by name, decodes its payload and turns the outcome
 * into an answer of kind success, error or refused. Each test builds its own fixture, whose
 * commands note their runs in its fields, so a test can also prove that a refused call never
 * reached the command. Most calls go through the table directly; the last test sends the same
 * commands through invoke_command, which maps answers to exit codes and splits text between two
 * streams.
 */
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "lib/cli.hpp"
#include "lib/command_table.hpp"

using namespace lumivane;
using Json = nlohmann::json;

namespace {

// A table of test commands that records what ran.
struct Fixture {
    // The commands capture `this` and write to the fields below, so a fixture has to stay where it
    // was constructed.
    CommandTable table;
    int plain_runs = 0;
    std::vector<std::uint32_t> pids;
    std::vector<StartupToggleRequest> requests;

    Fixture() {
        table.add_plain("get_things", [this] {
            ++plain_runs;
            return std::vector<ProcessInfo>{{7, "seven", 1.5f, 3, "70"}};
        });
        // The template argument is the type decoded from the payload, and the second string is the
        // key it is read from. The lambda gets the decoded value alone.
        table.add_with<std::uint32_t>("stop", "pid",
                                      [this](std::uint32_t pid) -> std::expected<bool, std::string> {
                                          // Recorded before the 404 check, so a failing run leaves
                                          // its pid here too and an empty list means the command
                                          // never ran.
                                          pids.push_back(pid);
                                          if (pid == 404)
                                              return std::unexpected("Process with PID 404 not found");
                                          // The parity gives both plain results: 1234 answers true
                                          // and 1 answers false.
                                          return pid % 2 == 0;
                                      });
        // The quotes put into the message make the answer show that text is escaped in the JSON.
        table.add_with<StartupToggleRequest>("toggle", "request", [this](StartupToggleRequest r) {
            requests.push_back(r);
            return StartupToggleResult{true, "done \"" + r.id + "\""};
        });
        table.add_with<std::string>("mode", "mode", [](std::string m) {
            return PerformanceModeInfo{m, "", "", {}, ""};
        });
        // The return type is spelled out because a lambda that only throws would be deduced as
        // void.
        table.add_plain("explode", []() -> bool { throw std::runtime_error("boom"); });
    }
    // Gives nullopt when no command has that name. The payload must be valid JSON, since
    // Json::parse throws otherwise; malformed text is tried through invoke_command instead.
    std::optional<Answer> call(std::string_view name, std::string_view payload) {
        return table.handle(name, Payload{Json::parse(payload)});
    }
};

TEST(CommandTable, NamesMatchByteForByte) {
    Fixture f;
    // Near misses in case, surrounding space, length and a trailing newline, plus the empty name:
    // none is trimmed or folded into a match.
    for (const char* name : {"Get_things", "get_things ", " get_things", "get_thing", "get_things\n", ""})
        EXPECT_FALSE(f.call(name, "{}")) << '"' << name << '"';
    EXPECT_EQ(f.plain_runs, 0);
    EXPECT_TRUE(f.call("get_things", "{}"));
    EXPECT_EQ(f.plain_runs, 1);
}

TEST(CommandTable, CommandsWithoutArgumentIgnoreThePayload) {
    Fixture f;
    for (const char* payload : {"{}", R"({"pid":"x","a":[1]})", "[1,2]", "null", "\"text\""}) {
        auto answer = f.call("get_things", payload);
        ASSERT_TRUE(answer) << payload;
        EXPECT_EQ(answer->kind, Answer::Kind::success);
        EXPECT_EQ(
            answer->json,
            R"([{"pid":7,"name":"seven","cpu":1.5,"memory_mb":3,"start_time":"70","parent_pid":0,"kind":"process"}])");
    }
    // Bytes that are not JSON do not matter either to a command that takes no argument.
    auto raw = f.table.handle("get_things", Payload{RawBytes{"\x01\x02"}});
    ASSERT_TRUE(raw);
    EXPECT_TRUE(raw->ok());
}

TEST(CommandTable, RefusalsNameKeyAndCommandAndDoNotRun) {
    Fixture f;
    // The numeric cases mark the edges of a 32-bit unsigned pid: 1234.0 is refused for its type
    // though its value is whole, and 4294967296 is one past the largest value, 4294967295.
    struct Case {
        const char* name;
        const char* payload;
        const char* detail;
    } cases[] = {
        {"stop", "{}", "missing required key pid"},
        {"stop", R"({"pid":1234.0})", "invalid type: floating point"},
        {"stop", R"({"pid":-1})", "invalid value"},
        {"stop", R"({"pid":4294967296})", "invalid value"},
        {"stop", R"({"pid":"1234"})", "invalid type: string"},
        {"stop", R"([1234])", "not a JSON object"},
        {"toggle", R"({"req":{"id":"x","enabled":true}})", "missing required key request"},
        {"toggle", R"({"request":{"id":"x"}})", "missing field `enabled`"},
        {"mode", R"({"mode":3})", "invalid type"},
    };
    for (const auto& c : cases) {
        auto answer = f.call(c.name, c.payload);
        ASSERT_TRUE(answer) << c.payload;
        EXPECT_EQ(answer->kind, Answer::Kind::refused);
        // A refusal's JSON is one string, so it is parsed first and the search runs on the
        // unescaped text.
        auto text = Json::parse(answer->json).get<std::string>();
        EXPECT_NE(text.find(std::string("`") + c.name + "`"), std::string::npos) << text;
        EXPECT_NE(text.find(c.detail), std::string::npos) << text;
    }
    auto raw = f.table.handle("stop", Payload{RawBytes{"pid=3"}});
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->kind, Answer::Kind::refused);
    EXPECT_NE(raw->json.find("`pid`"), std::string::npos);
    EXPECT_TRUE(f.pids.empty());
    EXPECT_TRUE(f.requests.empty());
}

TEST(CommandTable, SuccessErrorAndOtherMembers) {
    Fixture f;
    // Members the command does not ask for are ignored.
    EXPECT_EQ(f.call("stop", R"({"pid":1234,"extra":true})")->json, "true");
    EXPECT_EQ(f.call("stop", R"({"pid":1})")->json, "false");
    auto error = f.call("stop", R"({"pid":404})");
    EXPECT_EQ(error->kind, Answer::Kind::error);
    EXPECT_EQ(error->json, R"("Process with PID 404 not found")");
    EXPECT_EQ(f.pids, (std::vector<std::uint32_t>{1234, 1, 404}));

    // A request may also be an array holding its fields in order: here "a b" is the id and true is
    // `enabled`.
    EXPECT_EQ(f.call("toggle", R"({"request":["a b",true]})")->json,
              R"({"success":true,"message":"done \"a b\""})");
    EXPECT_EQ(f.call("mode", R"({"mode":" Quiet"})")->json,
              R"({"mode":" Quiet","raw_scheme":"","source":"","modes":[],"degraded":""})");
}

TEST(CommandTable, AThrowingCommandIsStillAnswered) {
    Fixture f;
    auto answer = f.call("explode", "{}");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, Answer::Kind::error);
    EXPECT_NE(answer->json.find("boom"), std::string::npos);
}

TEST(CommandLine, ExitCodesAndStreams) {
    Fixture f;
    struct Case {
        const char* name;
        const char* arg;
        int code;
        const char* out;
        const char* err_part;
    } cases[] = {
        {"stop", R"({"pid":2})", 0, "true\n", ""},
        {"get_things", "", 0,
         "[{\"pid\":7,\"name\":\"seven\",\"cpu\":1.5,\"memory_mb\":3,\"start_time\":\"70\",\"parent_pid\":0,"
         "\"kind\":\"process\"}]\n",
         ""},
        {"stop", R"({"pid":404})", 1, "\"Process with PID 404 not found\"\n", ""},
        {"stop", "", 2, "", "missing required key pid"},
        {"stop", R"({"pid":)", 2, "", "not valid JSON"},
        {"get_things", "{nope", 2, "", "not valid JSON"},
        {"no_such_command", "", 2, "", "command no_such_command not found"},
    };
    // Malformed JSON is refused with code 2 even for get_things, which ignores its argument, while
    // an empty argument is accepted there and reads as a missing key for stop.
    for (const auto& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(invoke_command(f.table, c.name, c.arg, out, err), c.code) << c.name << ' ' << c.arg;
        EXPECT_EQ(out.str(), c.out);
        EXPECT_NE(err.str().find(c.err_part), std::string::npos) << err.str();
        // An empty `err_part` is found in any text, so the check above proves nothing for codes 0
        // and 1; this one requires the error stream to be empty.
        if (c.code != 2) {
            EXPECT_EQ(err.str(), "");
        }
    }
}

} // namespace
