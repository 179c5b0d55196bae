#pragma once
// Compact JSON text for command results: every field present, floats in their shortest round-trip
// form for their own precision, whole floats with ".0", NaN and infinities as null.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.hpp"

namespace lumivane::json {

void append_string(std::string& out, std::string_view text);
void append_bool(std::string& out, bool value);
void append_u64(std::string& out, std::uint64_t value);
void append_f32(std::string& out, float value);
void append_f64(std::string& out, double value);

void append(std::string& out, const std::string& value);
void append(std::string& out, bool value);
void append(std::string& out, std::uint32_t value);
void append(std::string& out, const ProcessInfo& value);
void append(std::string& out, const ProcessDetails& value);
void append(std::string& out, const KillTreeFailure& value);
void append(std::string& out, const KillTreeResult& value);
void append(std::string& out, const ScoreDeduction& value);
void append(std::string& out, const StatusReport& value);
void append(std::string& out, const StartupItem& value);
void append(std::string& out, const StartupToggleRequest& value);
void append(std::string& out, const StartupToggleResult& value);
void append(std::string& out, const ModeAvailability& value);
void append(std::string& out, const PerformanceModeInfo& value);
void append(std::string& out, const CleanupTargetResult& value);
void append(std::string& out, const CleanupResult& value);
void append(std::string& out, const SkipReasons& value);
void append(std::string& out, const CleanupTargetPreview& value);
void append(std::string& out, const CleanupPreview& value);
void append(std::string& out, const CleanupScope& value);
void append(std::string& out, const DriveSpace& value);

template <class T> void append(std::string& out, const std::vector<T>& list) {
    out.push_back('[');
    bool first = true;
    for (const auto& element : list) {
        if (!first)
            out.push_back(',');
        first = false;
        append(out, element);
    }
    out.push_back(']');
}

/// The complete JSON text of a result value.
template <class T> std::string encode(const T& value) {
    std::string out;
    append(out, value);
    return out;
}

/// A text as a JSON string (the form error texts travel in).
inline std::string quote(std::string_view text) {
    std::string out;
    append_string(out, text);
    return out;
}

} // namespace lumivane::json
