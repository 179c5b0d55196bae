/*
 * Holds a registry hive in memory and turns it into text and back. Keys sit in one flat list, each
 * with its full path, so the tree exists only in the paths; values sit in a list inside their key.
 * A hash index beside each list maps a lower-case name to a position, and code that adds or
 * removes an element must keep both in step. The text form relies on list order: a parent precedes
 * its children and values follow their key. Pointers into a list last only until that list next
 * changes.
 */
#include "hive.hpp"

#include <algorithm>

#include "ascii.hpp"

namespace standin {

namespace {

constexpr std::string_view kHeader = "lumivane-standin-hive 1";

// Tab and newline separate fields and lines in the file, so they must not appear raw inside a
// field. The backslash is doubled to keep the encoding reversible: `Software\Microsoft` is stored
// as `Software\\Microsoft`.
std::string escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The inverse of escape. A lone backslash at the end or an unknown letter after one gives nothing,
// since escape writes neither; parse then rejects the whole text.
std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// Keeps empty parts and returns at least one part, even for empty text, so parse may read the
// first field unchecked. "V\t\tREG_SZ\tx" gives four fields, the second being the empty name of
// the default value. The parts are views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t begin = 0;;) {
        auto end = text.find(separator, begin);
        parts.push_back(text.substr(begin, end == std::string_view::npos ? text.npos : end - begin));
        if (end == std::string_view::npos)
            return parts;
        begin = end + 1;
    }
}

bool is_below(std::string_view path, std::string_view ancestor) {
    if (ancestor.empty())
        return !path.empty();
    // The separator check keeps siblings with a common prefix apart: "Software2" is not below
    // "Software", because the character after the prefix is "2".
    return path.size() > ancestor.size() && path[ancestor.size()] == '\\' &&
           equals_ignoring_case(path.substr(0, ancestor.size()), ancestor);
}

std::string_view parent_of(std::string_view path) {
    auto slash = path.rfind('\\');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

} // namespace

std::size_t key_depth(std::string_view path) {
    return path.empty() ? 0 : static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\')) + 1;
}

// The root has the empty path and is added first; remove_key refuses to delete it, so lookups of
// "" succeed and the upward walk in create_key ends.
Hive::Hive() {
    append_key("");
}

Hive Hive::fresh() {
    Hive hive;
    hive.create_key("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    return hive;
}

std::optional<Hive> Hive::parse(std::string_view text) {
    auto lines = split(text, '\n');
    if (lines.empty() || lines.front() != kHeader)
        return std::nullopt;
    Hive hive;
    std::string current; // values belong to the key named last
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // The newline that ends the last line leaves an empty part behind it.
        if (lines[i].empty())
            continue;
        auto fields = split(lines[i], '\t');
        if (fields[0] == "K" && fields.size() == 2) {
            auto path = unescape(fields[1]);
            // Every key we write follows its parent; one that does not, or that is deeper than any
            // key we create, is damage, and building its parents could take any amount of memory.
            if (!path || path->empty() || key_depth(*path) > kMaxKeyDepth || !hive.find_key(parent_of(*path)))
                return std::nullopt;
            hive.create_key(*path);
            current = *path;
        } else if (fields[0] == "V" && fields.size() == 4) {
            auto name = unescape(fields[1]), type = unescape(fields[2]), data = unescape(fields[3]);
            if (!name || !type || !data)
                return std::nullopt;
            // `current` is either the root or a key just created, so the lookup cannot give null.
            // Values ahead of the first K line belong to the root. If a name comes twice, the
            // later type and data win.
            set_value(*hive.find_key(current), {*name, *type, *data});
        } else {
            return std::nullopt;
        }
    }
    return hive;
}

std::string Hive::serialize() const {
    std::string out(kHeader);
    out += '\n';
    for (const auto& key : m_keys) {
        // The root gets no K line. It is first in the list, so its values come out before any K
        // line, where parse assigns them to the root.
        if (!key.path.empty())
            out += "K\t" + escape(key.path) + '\n';
        for (const auto& value : key.values)
            out += "V\t" + escape(value.name) + '\t' + escape(value.type) + '\t' + escape(value.data) + '\n';
    }
    return out;
}

RegKey* Hive::find_key(std::string_view path) {
    auto found = m_key_index.find(ascii_lower(path));
    return found == m_key_index.end() ? nullptr : &m_keys[found->second];
}

RegKey& Hive::append_key(std::string path) {
    // Must run before the push and the move: the size is still the new key's position, and `path`
    // still holds its text. The caller makes sure the key does not exist yet.
    m_key_index.emplace(ascii_lower(path), m_keys.size());
    RegKey key;
    key.path = std::move(path);
    m_keys.push_back(std::move(key));
    return m_keys.back();
}

void Hive::rebuild_key_index() {
    m_key_index.clear();
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        m_key_index.emplace(ascii_lower(m_keys[i].path), i);
}

RegKey& Hive::create_key(std::string_view path) {
    // Up to the nearest key that exists (the root always does), then down again creating the
    // missing ones, parents first: a loop, since a path may be as deep as it is long.
    std::vector<std::string_view> missing;
    for (std::string_view at = path; find_key(at) == nullptr; at = parent_of(at))
        missing.push_back(at);
    // With only "A" present, a request for "A\B\C" collects "A\B\C" and then "A\B"; going
    // backwards appends "A\B" first, which keeps parents ahead of children.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        append_key(std::string(*it));
    return *find_key(path);
}

std::vector<std::string> Hive::subkeys(std::string_view path) const {
    std::vector<std::string> names;
    for (const auto& key : m_keys) {
        if (!is_below(key.path, path))
            continue;
        // Cuts off the path and its separator. Below "Software", "Software\Microsoft" leaves
        // "Microsoft" and is listed, while "Software\Microsoft\Windows" leaves a backslash and is
        // skipped as a deeper key.
        std::string_view rest = std::string_view(key.path).substr(path.empty() ? 0 : path.size() + 1);
        if (rest.find('\\') == std::string_view::npos)
            names.emplace_back(rest);
    }
    std::sort(names.begin(), names.end(),
              [](const auto& a, const auto& b) { return ascii_lower(a) < ascii_lower(b); });
    return names;
}

bool Hive::remove_key(std::string_view path) {
    if (find_key(path) == nullptr || path.empty())
        return false;
    std::erase_if(m_keys, [&](const RegKey& key) {
        return equals_ignoring_case(key.path, path) || is_below(key.path, path);
    });
    // Erasing shifts the keys behind the gap, so their old positions in the index are wrong until
    // it is rebuilt. The remaining keys keep their order.
    rebuild_key_index();
    return true;
}

RegValue* Hive::find_value(RegKey& key, std::string_view name) {
    auto found = key.value_index.find(ascii_lower(name));
    return found == key.value_index.end() ? nullptr : &key.values[found->second];
}

// An existing value keeps its stored spelling as well as its place: setting "PATH" over "Path"
// changes only type and data.
void Hive::set_value(RegKey& key, RegValue value) {
    if (RegValue* existing = find_value(key, value.name)) {
        existing->type = std::move(value.type);
        existing->data = std::move(value.data);
        return;
    }
    key.value_index.emplace(ascii_lower(value.name), key.values.size());
    key.values.push_back(std::move(value));
}

bool Hive::remove_value(RegKey& key, std::string_view name) {
    auto found = key.value_index.find(ascii_lower(name));
    if (found == key.value_index.end())
        return false;
    key.values.erase(key.values.begin() + static_cast<std::ptrdiff_t>(found->second));
    // Removing position 1 of three moves the value at 2 down to 1, so the positions are counted
    // afresh.
    key.value_index.clear();
    for (std::size_t i = 0; i < key.values.size(); ++i)
        key.value_index.emplace(ascii_lower(key.values[i].name), i);
    return true;
}

} // namespace standin
