/*
 * Turns parsed JSON values into typed command arguments, or into an error text naming the value
 * found and what was expected. Each decoder tests the JSON type before it calls get, because
 * nlohmann converts some mismatched types silently (a float to an integer) and throws for others.
 * Type mismatches are worded by wrong_type and describe.
 */
#include "records/arguments.hpp"

#include <charconv>

namespace lumivane {
namespace {

// How a value is named in a wrong-type message.
std::string describe(const nlohmann::json& v) {
    switch (v.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::string:
        // dump supplies the double quotes and the escapes, so no backticks are added here as they
        // are for numbers.
        return "string " + v.dump();
    case nlohmann::json::value_t::number_integer:
        return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::number_unsigned:
        return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::number_float:
        return "floating point `" + v.dump() + "`";
    case nlohmann::json::value_t::array:
        return "a sequence";
    case nlohmann::json::value_t::object:
        return "a map";
    default:
        return "a value of another kind";
    }
}

std::string wrong_type(const nlohmann::json& v, std::string_view expected) {
    return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

constexpr std::string_view kRequestShape = "struct StartupToggleRequest";

} // namespace

std::expected<std::uint32_t, std::string> decode_pid(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        // Compared in 64 bits before narrowing: 4294967296 would otherwise turn into pid 0.
        if (n > UINT32_MAX)
            return std::unexpected("invalid value: integer `" + value.dump() + "`, expected u32");
        return static_cast<std::uint32_t>(n);
    }
    if (value.is_number_integer()) {
        // The parser keeps non-negative integers unsigned; a signed one is negative, or "-0".
        if (value.get<std::int64_t>() == 0)
            return 0u;
        return std::unexpected("invalid value: integer `" + value.dump() + "`, expected u32");
    }
    // Floats end here, so 5.0 is refused although it is whole.
    return std::unexpected(wrong_type(value, "u32"));
}

std::expected<std::string, std::string> decode_mode(const nlohmann::json& value) {
    if (!value.is_string())
        return std::unexpected(wrong_type(value, "a string"));
    return value.get<std::string>();
}

std::expected<ProcessStart, std::string> decode_start_time(const nlohmann::json& value) {
    if (value.is_number_unsigned())
        return ProcessStart{value.get<std::uint64_t>()};
    if (!value.is_string())
        return std::unexpected(wrong_type(value, "a string of decimal digits"));
    const auto& text = value.get_ref<const std::string&>();
    std::uint64_t start = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), start);
    // from_chars stops at the first non-digit without reporting an error, so end must also reach
    // the end of the text: "12a" yields 12 and is refused here. A sign or a leading space matches
    // nothing, and 18446744073709551616 sets ec as out of range.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::unexpected("invalid value: string " + value.dump() +
                               ", expected decimal digits of a u64");
    return ProcessStart{start};
}

std::expected<StartupToggleRequest, std::string> decode_request(const nlohmann::json& value) {
    StartupToggleRequest request;
    if (value.is_object()) {
        // The flags tell an absent member from one that holds false or an empty string.
        bool have_id = false, have_enabled = false;
        // nlohmann's object keeps its members sorted by key, so this visits them in ascending order.
        for (const auto& [k, member] : value.items()) {
            // Other keys are passed over. Since "enabled" sorts before "id", a request with both
            // of the wrong type is refused for "enabled".
            if (k == "enabled") {
                if (!member.is_boolean())
                    return std::unexpected(wrong_type(member, "a boolean"));
                request.enabled = member.get<bool>();
                have_enabled = true;
            } else if (k == "id") {
                if (!member.is_string())
                    return std::unexpected(wrong_type(member, "a string"));
                request.id = member.get<std::string>();
                have_id = true;
            }
        }
        if (!have_id)
            return std::unexpected("missing field `id`");
        if (!have_enabled)
            return std::unexpected("missing field `enabled`");
        return request;
    }
    // The array is checked from left to right, each size test ahead of the index it guards,
    // because operator[] on a const array does no bounds check. So [5] is refused for the type of
    // its first element and not for its length, and surplus elements are reported only once both
    // values have been read.
    if (value.is_array()) {
        auto size = value.size();
        if (size < 1)
            return std::unexpected("invalid length 0, expected " + std::string(kRequestShape) +
                                   " with 2 elements");
        if (!value[0].is_string())
            return std::unexpected(wrong_type(value[0], "a string"));
        request.id = value[0].get<std::string>();
        if (size < 2)
            return std::unexpected("invalid length 1, expected " + std::string(kRequestShape) +
                                   " with 2 elements");
        if (!value[1].is_boolean())
            return std::unexpected(wrong_type(value[1], "a boolean"));
        request.enabled = value[1].get<bool>();
        if (size > 2)
            return std::unexpected("invalid length " + std::to_string(size) +
                                   ", expected fewer elements in array");
        return request;
    }
    return std::unexpected(wrong_type(value, kRequestShape));
}

} // namespace lumivane
