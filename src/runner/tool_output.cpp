#include "runner/tool_output.hpp"

#include "platform/child_process.hpp"
#include "text/text.hpp"

namespace lumivane {

namespace {

constexpr std::string_view kColumnGap = "    ";
constexpr std::string_view kTypePrefix = "REG_";

// "    NAME    REG_TYPE    DATA" with NAME not empty. A gap followed by a type token that itself ends in
// a gap (or ends the line) separates the name; what follows the type's gap is the data byte for byte.
// Every such gap gives one way to read the line, the first gap first; a name or data that holds such
// a gap itself makes more than one.
std::vector<RegValueLine> column_splits(std::string_view line, bool first_only) {
    std::vector<RegValueLine> splits;
    if (!line.starts_with(kColumnGap))
        return splits;
    const std::string_view separator = "    REG_";
    for (auto gap = line.find(separator, kColumnGap.size() + 1); gap != std::string_view::npos;
         gap = line.find(separator, gap + 1)) {
        std::size_t type_begin = gap + kColumnGap.size();
        std::size_t type_end = line.find(' ', type_begin);
        std::string_view type =
            line.substr(type_begin, type_end == std::string_view::npos ? line.npos : type_end - type_begin);
        if (type.size() <= kTypePrefix.size())
            continue;
        bool bare_type = true;
        for (std::size_t pos = 0; pos < type.size() && bare_type;)
            bare_type = !text::is_white_space(text::next_code_point(type, pos));
        if (!bare_type)
            continue;
        std::string_view name = line.substr(kColumnGap.size(), gap - kColumnGap.size());
        if (type_end == std::string_view::npos) {
            splits.push_back({std::string(name), std::string(type), {}});
        } else {
            if (line.substr(type_end, kColumnGap.size()) != kColumnGap)
                continue;
            splits.push_back({std::string(name), std::string(type),
                              std::string(line.substr(type_end + kColumnGap.size()))});
        }
        if (first_only)
            break;
    }
    return splits;
}

std::optional<RegValueLine> parse_columns(std::string_view line) {
    auto splits = column_splits(line, true);
    if (splits.empty())
        return std::nullopt;
    return std::move(splits.front());
}

} // namespace

std::string decode_tool_output(std::string_view bytes) {
    return text::repair_utf8(platform::console_output_to_utf8(bytes));
}

std::vector<std::string> split_output_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        auto feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        if (feed != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
        if (feed == std::string_view::npos)
            break;
        text.remove_prefix(feed + 1);
    }
    return lines;
}

std::vector<std::string> split_value_tokens(std::string_view line) {
    std::vector<std::string> tokens;
    std::size_t pos = 0;
    std::size_t token_begin = 0;
    bool in_token = false;
    while (pos < line.size()) {
        std::size_t start = pos;
        bool space = text::is_white_space(text::next_code_point(line, pos));
        if (space && in_token)
            tokens.emplace_back(line.substr(token_begin, start - token_begin));
        if (!space && !in_token)
            token_begin = start;
        in_token = !space;
    }
    if (in_token)
        tokens.emplace_back(line.substr(token_begin));
    return tokens;
}

std::vector<RegValueLine> value_line_readings(std::string_view line) {
    return column_splits(line, false);
}

std::optional<std::string> value_line_name(std::string_view line) {
    auto columns = parse_columns(line);
    if (!columns)
        return std::nullopt;
    return std::move(columns->name);
}

std::optional<RegValueLine> parse_value_line(std::string_view line) {
    if (auto columns = parse_columns(line)) {
        // Data of white space only is no data: such a value gives no line, as with the token rule.
        if (text::trim_white_space(columns->data).empty())
            return std::nullopt;
        return columns;
    }
    auto tokens = split_value_tokens(line);
    if (tokens.size() < 3)
        return std::nullopt;
    RegValueLine value{std::move(tokens[0]), std::move(tokens[1]), std::move(tokens[2])};
    for (std::size_t i = 3; i < tokens.size(); ++i)
        value.data += ' ' + tokens[i];
    return value;
}

} // namespace lumivane
