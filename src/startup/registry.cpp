#include "startup/registry.hpp"

#include <algorithm>

#include "text/text.hpp"

namespace lumivane {

namespace {

using platform::RegistryError;
using platform::RegistryValue;

constexpr std::string_view kReg = "reg";

std::string s(std::string_view view) {
    return std::string(view);
}

std::string in_quotes(std::string_view name) {
    return "'" + std::string(name) + "'";
}

std::unexpected<RegistryError> unavailable(std::string message) {
    return std::unexpected(RegistryError{RegistryError::Kind::unavailable, std::move(message)});
}

std::unexpected<RegistryError> refused() {
    return std::unexpected(RegistryError{RegistryError::Kind::refused, {}});
}

std::unexpected<RegistryError> unusable(std::string message) {
    return std::unexpected(RegistryError{RegistryError::Kind::unusable, std::move(message)});
}

// The key's own line and subkey lines are full paths beginning "HKEY_"; a value line is indented and
// in columns, so a value whose name begins "HKEY_" is still a value.
bool is_key_or_blank_line(std::string_view line) {
    std::string_view trimmed = text::trim_white_space(line);
    return trimmed.empty() ||
           (trimmed.size() >= 5 && trimmed.starts_with("HKEY_") && value_line_readings(line).empty());
}

std::string_view trim_start(std::string_view line) {
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::size_t next = pos;
        if (!text::is_white_space(text::next_code_point(line, next)))
            break;
        pos = next;
    }
    return line.substr(pos);
}

// The name a line of the tool's output gives a value, also for a value with empty data.
std::optional<std::string> line_name(std::string_view line) {
    if (auto parsed = parse_value_line(line))
        return std::move(parsed->name);
    return value_line_name(line);
}

// The line of a one-value query that holds `name`, and how it reads: a line that reads as a value
// named exactly `name` in the tool's columns (in any of its readings, so a name that holds a column
// gap itself is found), else one whose first reading names it, else the first line that begins with
// the name after leading white space. Preferring the parsed name keeps the key's own line from being
// taken for a value whose name it happens to begin with.
std::optional<std::pair<std::size_t, std::optional<RegValueLine>>>
value_line(const std::vector<std::string>& lines, std::string_view name) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (auto& reading : value_line_readings(lines[i]))
            if (reading.name == name)
                return std::pair{i, std::optional(std::move(reading))};
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (line_name(lines[i]) == name)
            return std::pair{i, std::optional<RegValueLine>()};
        if (!first && trim_start(lines[i]).starts_with(name))
            first = i;
    }
    if (!first)
        return std::nullopt;
    return std::pair{*first, std::optional<RegValueLine>()};
}

RegistryValue value_of(RegValueLine line) {
    RegistryValue value{std::move(line.name), std::move(line.type), std::move(line.data), {}};
    value.raw = value.data;
    return value;
}

// The value `name` from the output of a one-value query, refused unless `reg add` can write it back
// exactly: the output must be valid UTF-8 without NUL bytes, and nothing but the one empty line that
// ends the output may follow the value line. More lines mean data with a line break in it, which the
// line would cut short.
std::expected<RegistryValue, RegistryError> read_value_line(std::string_view output, std::string_view name) {
    const std::string decoded = decode_tool_output(output);
    auto lines = split_output_lines(decoded);
    auto found = value_line(lines, name);
    if (!found)
        return unusable("Could not parse registry value " + in_quotes(name));
    const std::size_t at = found->first;
    auto value = found->second ? std::move(found->second) : parse_value_line(lines[at]);
    if (!value || text::trim_white_space(value->data).empty())
        return unusable("Registry value " + in_quotes(name) + " is malformed");
    const std::size_t after = lines.size() - at - 1;
    if (decoded != output || output.find('\0') != std::string_view::npos || after > 1 ||
        (after == 1 && !lines.back().empty()))
        return unusable(
            "Registry value " + in_quotes(name) +
            " holds data that cannot be copied exactly (a line break or bytes that are not text); "
            "nothing was changed");
    return value_of(std::move(*value));
}

} // namespace

ToolRun reg_list_key(ToolRunner& runner, std::string_view key) {
    return runner.run_tool_captured(kReg, {"query", s(key)});
}

ToolRun reg_read_value(ToolRunner& runner, std::string_view key, std::string_view name) {
    return runner.run_tool_captured(kReg, {"query", s(key), "/v", s(name)});
}

ToolRun reg_write_value(ToolRunner& runner, std::string_view key, std::string_view name,
                        std::string_view type, std::string_view data) {
    return runner.run_tool_waited(kReg, {"add", s(key), "/v", s(name), "/t", s(type), "/d", s(data), "/f"});
}

ToolRun reg_delete_value(ToolRunner& runner, std::string_view key, std::string_view name) {
    return runner.run_tool_waited(kReg, {"delete", s(key), "/v", s(name), "/f"});
}

std::vector<RegValueLine> listed_values(std::string_view output_bytes) {
    std::vector<RegValueLine> values;
    for (const auto& line : split_output_lines(decode_tool_output(output_bytes))) {
        if (is_key_or_blank_line(line))
            continue;
        if (auto value = parse_value_line(line))
            values.push_back(std::move(*value));
    }
    return values;
}

namespace {

// A listed line that reads more than one way (a name or data that holds a column gap and a type word)
// is read the way the tool confirms: the first candidate name not yet taken by another line whose own
// query prints this very line. A line no candidate explains is left out rather than guessed.
std::optional<RegValueLine> confirmed_reading(ToolRunner& runner, std::string_view key, std::string_view line,
                                              std::vector<RegValueLine> readings,
                                              const std::vector<RegistryValue>& taken) {
    for (auto& reading : readings) {
        if (std::ranges::any_of(taken, [&](const RegistryValue& v) { return v.name == reading.name; }))
            continue;
        auto run = reg_read_value(runner, key, reading.name);
        if (!run || !run->succeeded())
            continue;
        const auto lines = split_output_lines(decode_tool_output(run->output));
        if (std::ranges::find(lines, line) != lines.end())
            return std::move(reading);
    }
    return std::nullopt;
}

} // namespace

std::expected<std::vector<RegistryValue>, RegistryError> RegToolRegistry::list_values(std::string_view key) {
    auto run = reg_list_key(m_runner, key);
    if (!run)
        return unavailable(std::move(run.error()));
    if (!run->succeeded())
        return refused();
    // Values with empty data are listed too, by name, with no type or data.
    std::vector<RegistryValue> values;
    for (const auto& line : split_output_lines(decode_tool_output(run->output))) {
        if (is_key_or_blank_line(line))
            continue;
        auto readings = value_line_readings(line);
        std::optional<RegValueLine> reading;
        if (readings.size() > 1) {
            reading = confirmed_reading(m_runner, key, line, std::move(readings), values);
            if (!reading)
                continue;
        } else {
            reading = parse_value_line(line);
        }
        if (reading && !text::trim_white_space(reading->data).empty())
            values.push_back(value_of(std::move(*reading)));
        else if (auto name = reading ? std::optional(reading->name) : value_line_name(line))
            values.push_back({std::move(*name), {}, {}, {}});
    }
    return values;
}

std::expected<RegistryValue, RegistryError> RegToolRegistry::read_value(std::string_view key,
                                                                        std::string_view name) {
    auto run = reg_read_value(m_runner, key, name);
    if (!run)
        return unavailable(std::move(run.error()));
    if (!run->succeeded())
        return refused();
    return read_value_line(run->output, name);
}

std::expected<void, RegistryError> RegToolRegistry::write_value(std::string_view key,
                                                                const RegistryValue& value) {
    auto run = reg_write_value(m_runner, key, value.name, value.type, value.raw);
    if (!run)
        return unavailable(std::move(run.error()));
    if (!run->succeeded())
        return refused();
    return {};
}

std::expected<void, RegistryError> RegToolRegistry::delete_value(std::string_view key,
                                                                 std::string_view name) {
    auto run = reg_delete_value(m_runner, key, name);
    if (!run)
        return unavailable(std::move(run.error()));
    if (!run->succeeded())
        return refused();
    return {};
}

std::unique_ptr<platform::Registry> default_registry(ToolRunner& runner) {
    if (auto system = platform::open_system_registry())
        return system;
    return std::make_unique<RegToolRegistry>(runner);
}

} // namespace lumivane
