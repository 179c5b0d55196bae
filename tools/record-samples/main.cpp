// Prints one filled sample of every record that crosses the command bridge, encoded exactly as the
// bridge encodes it, as one JSON object keyed by record name. The front end's record check reads it,
// so a field renamed, moved or retyped on one side only fails there.
#include <iostream>
#include <string>

#include "records/json_writer.hpp"
#include "records/records.hpp"

namespace {

using namespace lumivane;

template <class T> void member(std::string& out, const char* name, const T& record) {
    if (out.size() > 1)
        out += ',';
    out += json::quote(name) + ':' + json::encode(record);
}

} // namespace

int main() {
    // Every list holds one element and every float a fraction, so each member shows its JSON type.
    const CleanupTargetResult target{"User Temp", "C:\\Temp", 1, 2, 3, 4};
    std::string out = "{";
    member(out, "ProcessInfo", ProcessInfo{42, "app.exe", 1.5f, 300, "123456", 7, "lumivane_helper"});
    const KillTreeFailure failure{43, "service.exe", "it belongs to another user or is protected"};
    member(out, "KillTreeFailure", failure);
    member(out, "KillTreeResult", KillTreeResult{2, {44, 42}, {failure}});
    member(out, "ProcessDetails",
           ProcessDetails{42, "app.exe", "C:\\Apps\\app.exe", std::vector<std::string>{"app.exe", "--quiet"},
                          "PC\\user", "2026-12-14T19:12:12+01:00", "123456", 7u, "explorer.exe", 12u, 1.5f,
                          300, "process", "path: access denied (a protected process)"});
    member(
        out, "StatusReport",
        StatusReport{
            "CPU: 1.0%", 1.5f, 2.5f, 3.5f, 4.5f, 92, {"app.exe - 1.5% CPU"}, {"ok"}, {{8, "CPU above 50%"}}});
    member(out, "ScoreDeduction", ScoreDeduction{8, "CPU above 50%"});
    member(out, "StartupItem",
           StartupItem{"reg|hkcu|App", "App", "C:\\app.exe", "Registry (Current User)", true, "user",
                       "registry", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "enabled", "",
                       false});
    member(out, "StartupToggleRequest", StartupToggleRequest{"reg|hkcu|App", false});
    member(out, "StartupToggleResult", StartupToggleResult{true, "Disabled startup item 'App'"});
    const ModeAvailability unavailable{"performance", false, "not offered here"};
    member(out, "ModeAvailability", unavailable);
    member(
        out, "PerformanceModeInfo",
        PerformanceModeInfo{"balanced", "balanced", "power-profiles-daemon", {unavailable}, "lap-detected"});
    member(out, "CleanupTargetResult", target);
    member(out, "CleanupResult", CleanupResult{true, "done", 1, 2, 3, 4, 0.5, {target}, {"warning"}});
    const SkipReasons reasons{1, 2, 3, 4};
    const CleanupTargetPreview preview{"User Temp", "C:\\Temp", 1, 2, 3, 10, reasons};
    member(out, "SkipReasons", reasons);
    member(out, "CleanupTargetPreview", preview);
    member(out, "CleanupPreview",
           CleanupPreview{true, "would remove", 1, 2, 3, 10, reasons, {preview}, {"warning"}});
    member(out, "CleanupScope", CleanupScope{"linux", {"/tmp"}, {"/home/a/.cache/thumbnails"}});
    member(out, "DriveSpace",
           DriveSpace{"system", "/", 214748364800, 13207024435, "Only 6% free on / (12.3 GB of 200 GB)"});
    out += "}\n";
    std::cout << out;
    return 0;
}
