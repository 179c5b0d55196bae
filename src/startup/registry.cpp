#include "startup/registry.hpp"

#include "platform/text.hpp"

namespace lumivane {

namespace {

constexpr std::string_view kReg = "reg";

std::string s(std::string_view view) {
    return std::string(view);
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
        std::string_view trimmed = text::trim_white_space(line);
        if (trimmed.empty() || (trimmed.size() >= 5 && trimmed.starts_with("HKEY_")))
            continue;
        if (auto value = parse_value_line(line))
            values.push_back(std::move(*value));
    }
    return values;
}

} // namespace lumivane
