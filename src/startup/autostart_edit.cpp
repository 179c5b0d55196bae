#include "startup/autostart_edit.hpp"

#include <vector>

namespace lumivane::autostart {

namespace {

struct Line {
    std::string content;    ///< without its ending
    std::string terminator; ///< "\n", "\r\n" or "" for a last line without one
};

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::vector<Line> split_lines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) {
            lines.push_back({std::string(text.substr(begin)), ""});
            break;
        }
        std::string_view content = text.substr(begin, end - begin);
        if (content.ends_with('\r'))
            lines.push_back({std::string(content.substr(0, content.size() - 1)), "\r\n"});
        else
            lines.push_back({std::string(content), "\n"});
        begin = end + 1;
    }
    return lines;
}

std::string join(const std::vector<Line>& lines) {
    std::string out;
    for (const auto& line : lines)
        out += line.content + line.terminator;
    return out;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (is_blank(s.front()) || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (is_blank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool is_group_header(std::string_view content) {
    std::string_view t = trimmed(content);
    return t.size() >= 2 && t.front() == '[' && t.back() == ']';
}

// The key of an entry line ("Key=value", spaces allowed around "="), or nothing for a comment, a
// blank line or a header.
std::optional<std::string_view> key_of(std::string_view content) {
    std::string_view t = trimmed(content);
    if (t.empty() || t.front() == '#' || t.front() == '[')
        return std::nullopt;
    const auto eq = t.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return trimmed(t.substr(0, eq));
}

// The range of the [Desktop Entry] group: the index of its header and one past its last line.
struct Group {
    std::size_t header;
    std::size_t end;
};

std::optional<Group> desktop_entry_group(const std::vector<Line>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (trimmed(lines[i].content) != "[Desktop Entry]")
            continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !is_group_header(lines[end].content))
            ++end;
        return Group{i, end};
    }
    return std::nullopt;
}

// The value part replaced, keeping the key, its spacing and the blanks after "=".
void set_value(Line& line, std::string_view value) {
    std::size_t eq = line.content.find('=');
    std::size_t start = eq + 1;
    while (start < line.content.size() && is_blank(line.content[start]))
        ++start;
    line.content = line.content.substr(0, start) + std::string(value);
}

// Gives every occurrence of `key` in the group `value`; true when there was one.
bool set_all(std::vector<Line>& lines, const Group& group, std::string_view key, std::string_view value) {
    bool found = false;
    for (std::size_t i = group.header + 1; i < group.end; ++i) {
        if (key_of(lines[i].content) == key) {
            set_value(lines[i], value);
            found = true;
        }
    }
    return found;
}

std::optional<std::size_t> last_entry_line(const std::vector<Line>& lines, const Group& group) {
    for (std::size_t i = group.end; i > group.header + 1; --i) {
        if (key_of(lines[i - 1].content))
            return i - 1;
    }
    return std::nullopt;
}

std::string line_ending_of(const std::vector<Line>& lines) {
    for (const auto& line : lines) {
        if (!line.terminator.empty())
            return line.terminator;
    }
    return "\n";
}

// Removes one line; a removed last line without an ending takes the ending of the line before it
// along, which is how such a line came to be added.
void remove_line(std::vector<Line>& lines, std::size_t index) {
    const bool was_unterminated = lines[index].terminator.empty();
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
    if (was_unterminated && index == lines.size() && index > 0)
        lines[index - 1].terminator.clear();
}

std::string entry(std::string_view key, std::string_view value) {
    return std::string(key) + "=" + std::string(value);
}

} // namespace

std::optional<std::string> switched_off(std::string_view text) {
    auto lines = split_lines(text);
    auto group = desktop_entry_group(lines);
    if (!group)
        return std::nullopt;
    std::vector<std::string> added;
    if (!set_all(lines, *group, kHiddenKey, "true"))
        added.push_back(entry(kHiddenKey, "true"));
    if (!set_all(lines, *group, kGnomeEnabledKey, "false"))
        added.push_back(entry(kGnomeEnabledKey, "false"));
    if (added.empty())
        return join(lines);

    const std::size_t anchor = last_entry_line(lines, *group).value_or(group->header);
    std::string ending = lines[anchor].terminator;
    const bool at_unterminated_end = ending.empty();
    if (at_unterminated_end) {
        // The file ends on this line without a newline: the added lines go after it and the file
        // still ends without one.
        ending = line_ending_of(lines);
        lines[anchor].terminator = ending;
    }
    std::vector<Line> inserted;
    for (auto& content : added)
        inserted.push_back({std::move(content), ending});
    if (at_unterminated_end)
        inserted.back().terminator.clear();
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(anchor + 1), inserted.begin(), inserted.end());
    return join(lines);
}

std::optional<std::string> switched_on(std::string_view text, OnEdit how) {
    auto lines = split_lines(text);
    auto group = desktop_entry_group(lines);
    if (!group)
        return std::nullopt;
    // The lines `switched_off` adds stand last in the group, in this order: Hidden=true, then
    // X-GNOME-Autostart-enabled=false, either one alone, or both.
    const std::string hidden_added = entry(kHiddenKey, "true");
    const std::string gnome_added = entry(kGnomeEnabledKey, "false");
    auto last = how == OnEdit::remove_added ? last_entry_line(lines, *group) : std::nullopt;
    if (last && lines[*last].content == gnome_added) {
        remove_line(lines, *last);
        --group->end;
        last = last_entry_line(lines, *group);
        if (last && lines[*last].content == hidden_added) {
            remove_line(lines, *last);
            --group->end;
        }
    } else if (last && lines[*last].content == hidden_added) {
        remove_line(lines, *last);
        --group->end;
    }
    set_all(lines, *group, kHiddenKey, "false");
    set_all(lines, *group, kGnomeEnabledKey, "true");
    return join(lines);
}

bool has_no_entry_lines(std::string_view text) {
    auto lines = split_lines(text);
    auto group = desktop_entry_group(lines);
    return group && !last_entry_line(lines, *group);
}

} // namespace lumivane::autostart
