#pragma once
// Reading the three command arguments out of already parsed JSON values. A failure is a short
// English text naming what was wrong; the bridge wraps it into its invalid-arguments refusal.
#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "records/records.hpp"

namespace lumivane {

/// `pid`: a JSON integer from 0 to 4294967295, written without fraction or exponent.
std::expected<std::uint32_t, std::string> decode_pid(const nlohmann::json& value);
/// `mode`: any JSON string, unchanged.
std::expected<std::string, std::string> decode_mode(const nlohmann::json& value);
/// `start_time`: a process start as `ProcessInfo` gives it, a string of decimal digits (a plain
/// non-negative JSON integer is taken too) within the range of a u64.
std::expected<ProcessStart, std::string> decode_start_time(const nlohmann::json& value);
/// `request`: an object (members visited in ascending key order) or the array [id, enabled].
std::expected<StartupToggleRequest, std::string> decode_request(const nlohmann::json& value);

/// Argument types the command table knows how to read.
template <class T> struct ArgumentDecoder;
template <> struct ArgumentDecoder<std::uint32_t> {
    static auto decode(const nlohmann::json& v) { return decode_pid(v); }
};
template <> struct ArgumentDecoder<std::string> {
    static auto decode(const nlohmann::json& v) { return decode_mode(v); }
};
template <> struct ArgumentDecoder<ProcessStart> {
    static auto decode(const nlohmann::json& v) { return decode_start_time(v); }
};
template <> struct ArgumentDecoder<StartupToggleRequest> {
    static auto decode(const nlohmann::json& v) { return decode_request(v); }
};

} // namespace lumivane
