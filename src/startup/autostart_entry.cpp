/*
 * Judges a parsed desktop entry for the startup list and translates between file names and item
 * ids. evaluate works from its arguments alone: the session's desktops come in as the list
 * desktops_from splits, and the program check is a callback, so the same input and lookup answers
 * give the same Verdict. file_name_of_id undoes item_id and calls it again to confirm the match.
 */
#include "startup/autostart_entry.hpp"

#include <algorithm>

namespace lumivane::autostart {

namespace {

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts)
        out += (out.empty() ? "" : ", ") + part;
    return out;
}

// Compares whole names, case included. With no desktops the answer is false, so evaluate then
// holds back an OnlyShowIn entry and lets a NotShowIn entry pass.
bool contains_any(const std::vector<std::string>& list, const std::vector<std::string>& desktops) {
    return std::any_of(desktops.begin(), desktops.end(), [&list](const std::string& desktop) {
        return std::find(list.begin(), list.end(), desktop) != list.end();
    });
}

std::string this_desktop(const std::vector<std::string>& desktops) {
    return desktops.empty() ? "no desktop is named in XDG_CURRENT_DESKTOP"
                            : "this desktop is " + joined(desktops);
}

bool is_id_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

// Lower-case digits give -1, because item_id writes only upper case: "%C3" is accepted, "%c3" is
// not.
int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::vector<std::string> desktops_from(std::string_view current_desktop) {
    std::vector<std::string> desktops;
    while (!current_desktop.empty()) {
        const auto colon = current_desktop.find(':');
        auto part = current_desktop.substr(0, colon);
        if (!part.empty())
            desktops.emplace_back(part);
        // Without this break npos + 1 would wrap to 0, nothing would be removed and the loop would
        // never end.
        if (colon == std::string_view::npos)
            break;
        current_desktop.remove_prefix(colon + 1);
    }
    return desktops;
}

Verdict evaluate(const DesktopEntry& entry, const std::vector<std::string>& desktops,
                 const ProgramLookup& program_exists) {
    Verdict verdict;
    // Worked out before the early returns, so a disabled entry reports its missing program too. An
    // empty TryExec counts as absent. Exec is looked at only when TryExec gave no miss.
    if (entry.try_exec && !entry.try_exec->empty() && !program_exists(*entry.try_exec))
        verdict.program_missing = true;
    else if (auto program = entry.exec ? exec_program(*entry.exec) : std::nullopt;
             program && !program_exists(*program))
        verdict.program_missing = true;

    verdict.enabled = !entry.hidden && entry.gnome_enabled;
    if (!verdict.enabled) {
        verdict.state = "disabled";
        // When both keys switch the entry off, the note names Hidden.
        verdict.note = entry.hidden ? "Hidden=true" : "X-GNOME-Autostart-enabled=false";
        return verdict;
    }
    // Holds for the three checks below; the first that applies supplies the note. A missing Exec
    // program is not among them: such an entry ends as "enabled" with program_missing set.
    verdict.state = "inactive";
    if (entry.only_show_in && !contains_any(*entry.only_show_in, desktops)) {
        verdict.note = "Started only in " + joined(*entry.only_show_in) + "; " + this_desktop(desktops);
        return verdict;
    }
    if (entry.not_show_in && contains_any(*entry.not_show_in, desktops)) {
        verdict.note = "Not started in " + joined(*entry.not_show_in) + "; " + this_desktop(desktops);
        return verdict;
    }
    if (entry.try_exec && !entry.try_exec->empty() && !program_exists(*entry.try_exec)) {
        verdict.note = "Not started: its TryExec program " + *entry.try_exec + " was not found";
        return verdict;
    }
    verdict.state = "enabled";
    return verdict;
}

// For `"/opt/my app/run" --tray` the result is /opt/my app/run; without the quotes it would be
// /opt/my. An empty pair of quotes gives nothing.
std::optional<std::string> exec_program(std::string_view exec) {
    std::size_t pos = 0;
    while (pos < exec.size() && (exec[pos] == ' ' || exec[pos] == '\t'))
        ++pos;
    if (pos == exec.size())
        return std::nullopt;
    std::string word;
    if (exec[pos] == '"') {
        // A quoted argument: a backslash takes the next character as it is.
        for (++pos; pos < exec.size() && exec[pos] != '"'; ++pos) {
            // A backslash that ends the line has nothing to escape and is kept itself.
            if (exec[pos] == '\\' && pos + 1 < exec.size())
                ++pos;
            word.push_back(exec[pos]);
        }
    } else {
        while (pos < exec.size() && exec[pos] != ' ' && exec[pos] != '\t')
            word.push_back(exec[pos++]);
    }
    if (word.empty())
        return std::nullopt;
    return word;
}

std::string item_id(std::string_view file_name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string id(kIdPrefix);
    for (char c : file_name) {
        if (is_id_byte(c)) {
            id.push_back(c);
        } else {
            // char may be signed, and a byte from 0x80 up would then give a negative index into
            // kHex. Byte 0xC3 becomes "%C3", a space "%20".
            const auto byte = static_cast<unsigned char>(c);
            id += {'%', kHex[byte >> 4], kHex[byte & 0xF]};
        }
    }
    return id;
}

// Decodes first, then judges the decoded name, so an escaped "/" (%2F) is caught like any other.
// "%41.desktop" decodes to "A.desktop", but item_id writes that name without an escape, so the id
// is refused.
std::optional<std::string> file_name_of_id(std::string_view id) {
    if (!id.starts_with(kIdPrefix))
        return std::nullopt;
    id.remove_prefix(kIdPrefix.size());
    std::string name;
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (is_id_byte(id[i])) {
            name.push_back(id[i]);
            continue;
        }
        // Both digits must lie inside the id: a "%" with only one character after it is refused.
        if (id[i] != '%' || i + 2 >= id.size())
            return std::nullopt;
        const int high = hex_digit(id[i + 1]);
        const int low = hex_digit(id[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        name.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // Only a file directly in an autostart folder: no separator, no NUL, no "." or "..".
    if (!name.ends_with(".desktop") || name.size() == 8 || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return std::nullopt;
    // The id must be the one this name is given, so that each file has exactly one id.
    if (item_id(name) != std::string(kIdPrefix) + std::string(id))
        return std::nullopt;
    return name;
}

} // namespace lumivane::autostart
