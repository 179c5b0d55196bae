/*
 * Checks the JSON writer from its number and string helpers up to whole records. Each test
 * compares the exact text, so spacing, field order and the form of a number are all part of what
 * is fixed. The records are filled by hand and passed to json::encode, with defaults, empty lists
 * and missing values among them to show that such fields are still written.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "records/json_writer.hpp"

using namespace lumivane;

namespace {

// Takes a float so the value is never widened on the way: 0.1f seen as a double would need
// 0.10000000149011612 to be exact enough.
std::string f32(float v) {
    std::string out;
    json::append_f32(out, v);
    return out;
}
// The double counterpart of f32; both append to an empty string, so the result is the text of the
// number alone.
std::string f64(double v) {
    std::string out;
    json::append_f64(out, v);
    return out;
}

TEST(JsonWriter, FloatsTakeTheShortestFormOfTheirOwnPrecision) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.1f, "0.1"},
        {16384.0f, "16384.0"},
        {800.0f, "800.0"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {1.5f, "1.5"},
        {-2.25f, "-2.25"},
        {33.333332f, "33.333332"},
        {1e20f, "1e20"},
        {1.5e-7f, "1.5e-7"},
        {0.001f, "0.001"},
        {123456.79f, "123456.79"},
        {3.4028235e38f, "3.4028235e38"},
        {1e-45f, "1e-45"},
    };
    // Whole values keep a ".0", zero keeps its sign, and exponents have neither a plus sign nor
    // leading zeros. The last row is the smallest positive float, about 1.4e-45, for which the
    // single digit 1 is enough to read the same value back.
    for (const auto& c : cases)
        EXPECT_EQ(f32(c.value), c.text) << c.text;
}

TEST(JsonWriter, DoublesAndTheirLimits) {
    EXPECT_EQ(f64(0.1), "0.1");
    // The sum is not the double nearest to 0.3, so it takes 17 significant digits to tell the two
    // apart.
    EXPECT_EQ(f64(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(f64(1024.0), "1024.0");
    // The exponent form starts at 1e16: the 16-digit value on the next line is still written out
    // in full.
    EXPECT_EQ(f64(1e16), "1e16");
    EXPECT_EQ(f64(1234567890123456.0), "1234567890123456.0");
    EXPECT_EQ(f64(0.0001), "0.0001");
    // The lower switch lies between this value, still written plainly, and 0.000001, which becomes
    // 1e-6.
    EXPECT_EQ(f64(0.00001), "0.00001");
    EXPECT_EQ(f64(0.000001), "1e-6");
    // JSON has no text for NaN or an infinity, so both become null and the document stays
    // parseable.
    EXPECT_EQ(f64(std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ(f64(std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(f32(-std::numeric_limits<float>::infinity()), "null");
    EXPECT_EQ(f32(std::numeric_limits<float>::quiet_NaN()), "null");
}

TEST(JsonWriter, StringsEscapeOnlyWhatJsonRequires) {
    EXPECT_EQ(json::quote("plain"), "\"plain\"");
    EXPECT_EQ(json::quote("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(json::quote("\n\r\t\b\f"), "\"\\n\\r\\t\\b\\f\"");
    EXPECT_EQ(json::quote(std::string("\x01\x1f\x7f", 3)), "\"\\u0001\\u001f\x7f\"");
    // The explicit length is needed: built from the bare literal, the string would stop at the
    // zero byte and be empty.
    EXPECT_EQ(json::quote(std::string("\0", 1)), "\"\\u0000\"");
    // Text beyond ASCII is copied unchanged; only the backslashes are doubled.
    EXPECT_EQ(json::quote("C:\\Program Files\\Ünïcødé — 日本"), "\"C:\\\\Program Files\\\\Ünïcødé — 日本\"");
    // JSON allows a slash to be escaped but does not require it.
    EXPECT_EQ(json::quote("/"), "\"/\"");
}

TEST(JsonWriter, IntegersAreExact) {
    std::string out;
    // This is far above 2^53, so going through a double would change the last digits.
    json::append_u64(out, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(out, "18446744073709551615");
    // The initializer stops before parent_pid and kind, so the 0 and "process" expected below are
    // their defaults. start_time is a string and is written in quotes, which spares it from a
    // reader that rounds large numbers.
    ProcessInfo p{std::numeric_limits<std::uint32_t>::max(), "x", 0.0f, 0, "18446744073709551615"};
    EXPECT_EQ(json::encode(p),
              R"({"pid":4294967295,"name":"x","cpu":0.0,"memory_mb":0,"start_time":"18446744073709551615",)"
              R"("parent_pid":0,"kind":"process"})");
}

TEST(JsonWriter, RecordsKeepFieldOrderAndEveryField) {
    // The lists not filled here, analysis and deductions, must appear as [] and not be left out.
    StatusReport s;
    s.backend_msg = "ok";
    s.cpu = std::numeric_limits<float>::quiet_NaN();
    s.ram_used = 8192.5f;
    s.ram_total = 16384.0f;
    s.ram_percent = 50.003f;
    s.score = 100;
    s.top_processes = {"a"};
    EXPECT_EQ(json::encode(s), R"({"backend_msg":"ok","cpu":null,"ram_used":8192.5,"ram_total":16384.0,)"
                               R"("ram_percent":50.003,"score":100,"top_processes":["a"],"analysis":[],)"
                               R"("deductions":[]})");
    // The same record is reused with cpu still NaN, and only its tail is compared. The sample is
    // consistent with itself: 100 less 8 and 20 gives 72.
    s.score = 72;
    s.deductions = {{8, "CPU above 50%"}, {20, "say \"hi\""}};
    EXPECT_TRUE(json::encode(s).ends_with(
        R"("score":72,"top_processes":["a"],"analysis":[],)"
        R"("deductions":[{"points":8,"reason":"CPU above 50%"},{"points":20,"reason":"say \"hi\""}]})"));

    // The values go in by position, and neighbouring members share a type, so two swapped ones
    // would still compile. The two closing flags are false and true here but true and false in the
    // next item, so exchanging them shows up in the text.
    StartupItem item{"hkcu_run_x", "X", "C:\\x.exe", "HKCU Run", true, "user", "", "", "", "", false, true};
    EXPECT_EQ(
        json::encode(std::vector<StartupItem>{item}),
        R"([{"id":"hkcu_run_x","name":"X","command":"C:\\x.exe","source":"HKCU Run","enabled":true,"scope":"user",)"
        R"("origin":"","location":"","state":"","note":"","program_missing":false,"off_in_windows":true}])");
    StartupItem autostart{"autostart|a.desktop",
                          "A",
                          "a --x",
                          "Autostart (you)",
                          false,
                          "user",
                          "autostart",
                          "/home/u/.config/autostart/a.desktop",
                          "disabled",
                          "Hidden=true",
                          true,
                          false};
    // The raw strings need the delimiter j because the source "Autostart (you)" puts a closing
    // parenthesis right before a quote, which would end a plain raw string early.
    EXPECT_EQ(
        json::encode(autostart),
        R"j({"id":"autostart|a.desktop","name":"A","command":"a --x","source":"Autostart (you)",)j"
        R"j("enabled":false,"scope":"user","origin":"autostart","location":"/home/u/.config/autostart/a.desktop",)j"
        R"j("state":"disabled","note":"Hidden=true","program_missing":true,"off_in_windows":false})j");
    // With no elements the vector's type is what selects the array form, and the result is a bare
    // pair of brackets.
    EXPECT_EQ(json::encode(std::vector<ProcessInfo>{}), "[]");
    EXPECT_EQ(json::encode(StartupToggleResult{false, "no"}), R"({"success":false,"message":"no"})");
    EXPECT_EQ(json::encode(StartupToggleRequest{"i", true}), R"({"id":"i","enabled":true})");
    EXPECT_EQ(json::encode(PerformanceModeInfo{"balanced", "GUID", "powercfg", {}, ""}),
              R"({"mode":"balanced","raw_scheme":"GUID","source":"powercfg","modes":[],"degraded":""})");
    // An unavailable mode is listed with its reason instead of being dropped, and an available one
    // has an empty reason.
    EXPECT_EQ(json::encode(PerformanceModeInfo{"quiet",
                                               "power-saver",
                                               "power-profiles-daemon",
                                               {{"performance", false, "not offered"}, {"quiet", true, ""}},
                                               "lap-detected"}),
              R"({"mode":"quiet","raw_scheme":"power-saver","source":"power-profiles-daemon","modes":[)"
              R"({"mode":"performance","available":false,"reason":"not offered"},)"
              R"({"mode":"quiet","available":true,"reason":""}],"degraded":"lap-detected"})");
    EXPECT_EQ(json::encode(true), "true");

    // Only the summary is set, so this fixes the defaults: success is false and the counts are 0,
    // while freed_mb shows 0.0 because it is floating point.
    CleanupResult c;
    c.summary = "Nothing";
    EXPECT_EQ(json::encode(c),
              R"({"success":false,"summary":"Nothing","deleted_files":0,"deleted_dirs":0,)"
              R"("skipped_entries":0,"freed_bytes":0,"freed_mb":0.0,"targets":[],"warnings":[]})");
    // The four counts differ, so a mix-up between fields would show. The totals above them stay 0:
    // encode writes the record as given and does not add up its targets.
    c.targets.push_back({"Temp", "/t", 1, 2, 3, 4});
    c.warnings.push_back("w");
    EXPECT_EQ(json::encode(c),
              R"({"success":false,"summary":"Nothing","deleted_files":0,"deleted_dirs":0,)"
              R"("skipped_entries":0,"freed_bytes":0,"freed_mb":0.0,"targets":[{"label":"Temp",)"
              R"("path":"/t","deleted_files":1,"deleted_dirs":2,"skipped_entries":3,"freed_bytes":4}],)"
              R"("warnings":["w"]})");

    CleanupPreview p;
    // The inner braces fill the target's own breakdown of skipped entries, 5 to 8 in the order
    // too_recent, in_use, link, other.
    p.targets.push_back({"Temp", "/t", 1, 2, 3, 4, {5, 6, 7, 8}});
    // Set on the whole preview and not on the target, whose link count stays 7, so the two
    // breakdowns cannot be confused.
    p.skipped_because.link = 9;
    EXPECT_EQ(json::encode(p),
              R"({"success":false,"summary":"","files":0,"dirs":0,"bytes":0,"skipped_entries":0,)"
              R"("skipped_because":{"too_recent":0,"in_use":0,"link":9,"other":0},)"
              R"("targets":[{"label":"Temp","path":"/t","files":1,"dirs":2,"bytes":3,)"
              R"("skipped_entries":4,"skipped_because":{"too_recent":5,"in_use":6,"link":7,"other":8}}],)"
              R"("warnings":[]})");

    EXPECT_EQ(json::encode(CleanupScope{"linux", {"/tmp", "/var/tmp"}, {}}),
              R"({"system":"linux","safe_folders":["/tmp","/var/tmp"],"thumbnail_folders":[]})");

    // The outer braces make the list and the inner ones its single drive; 12 of 200 bytes is the
    // 6% named in the warning.
    EXPECT_EQ(
        json::encode(std::vector<DriveSpace>{{"system", "C:\\", 200, 12, "Only 6% free"}}),
        R"([{"role":"system","path":"C:\\","total_bytes":200,"free_bytes":12,"warning":"Only 6% free"}])");
}

} // namespace

TEST(JsonWriter, ProcessDetailsWriteWhatCouldNotBeReadAsNull) {
    // The empty command line is spelled out as a vector because a bare {} would leave the optional
    // without a value. The difference is visible in the output: an empty list is written as [], a
    // missing one as null.
    ProcessDetails unreadable{7,
                              "kworker/0:1",
                              std::nullopt,
                              std::vector<std::string>{},
                              "root",
                              std::nullopt,
                              "27",
                              std::nullopt,
                              std::nullopt,
                              std::nullopt,
                              0.5f,
                              0,
                              "system_thread",
                              ""};
    EXPECT_EQ(
        json::encode(unreadable),
        R"({"pid":7,"name":"kworker/0:1","path":null,"command_line":[],"user":"root","started_at":null,)"
        R"("start_time":"27","parent_pid":null,"parent_name":null,"threads":null,"cpu":0.5,"memory_mb":0,)"
        R"("kind":"system_thread","restricted":""})");
    // Designated initializers must follow the order in which the members are declared, so
    // reordering the struct stops this from compiling. Here command_line is the one missing value,
    // the reverse of the record above.
    const ProcessDetails full{.pid = 42,
                              .name = "app",
                              .path = "/opt/a \"b\"",
                              .command_line = std::nullopt,
                              .user = "eve",
                              .started_at = "2026-12-14T19:12:12+01:00",
                              .start_time = "99",
                              .parent_pid = 1u,
                              .parent_name = "init",
                              .threads = 3u,
                              .cpu = 2.0f,
                              .memory_mb = 5,
                              .kind = "process",
                              .restricted = ""};
    // Optional numbers that are present are written bare, like the plain ones, and the quotes
    // inside the path are escaped.
    EXPECT_EQ(
        json::encode(full),
        R"({"pid":42,"name":"app","path":"/opt/a \"b\"","command_line":null,"user":"eve",)"
        R"("started_at":"2026-12-14T19:12:12+01:00","start_time":"99","parent_pid":1,"parent_name":"init",)"
        R"("threads":3,"cpu":2.0,"memory_mb":5,"kind":"process","restricted":""})");
}
