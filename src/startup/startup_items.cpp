#include "startup/startup_items.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "platform/paths.hpp"
#include "startup/program_lookup.hpp"
#include "startup/shell_link.hpp"
#include "startup/startup_approval.hpp"
#include "startup/startup_folders.hpp"
#include "text/text.hpp"

namespace lumivane {

namespace {

bool is_ascii_alphanumeric(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

std::string folder_source(std::string_view scope) {
    return std::string("Startup Folder (") + (scope == "user" ? "Current User" : "Machine") + ")";
}

// Items whose different names give one id could not be switched apart (and would give the page two
// rows with one key): each of them gets its name's tag. Items of one name keep a shared id, as an
// entry in a Run key and the store of its hive does, since the wanted state tells those apart.
void tag_shared_ids(std::vector<StartupItem>& items) {
    std::unordered_map<std::string_view, std::pair<std::string_view, bool>> first_name_by_id;
    for (const auto& item : items) {
        auto [at, added] = first_name_by_id.try_emplace(item.id, item.name, false);
        if (!added && at->second.first != item.name)
            at->second.second = true; // shared by different names
    }
    std::vector<bool> shared(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto found = first_name_by_id.find(items[i].id);
        shared[i] = found->second.second;
    }
    for (std::size_t i = 0; i < items.size(); ++i)
        if (shared[i])
            items[i].id += kIdTagMark + id_name_tag(items[i].name);
}

// Marks an item that Windows' own setting keeps off. An item we list as on does not start all the
// same, which its state says; one we switched off stays "disabled", with the note that switching it
// on here is not enough.
void mark_off_in_windows(StartupItem& item) {
    item.off_in_windows = true;
    if (item.enabled)
        item.state = "off_in_windows";
    item.note = std::string(kOffInWindowsNote);
}

bool ends_with_lnk(std::string_view name) {
    return text::to_lower(name).ends_with(".lnk");
}

// What a folder file starts: a shortcut's target and arguments when it can be read, else the file
// itself. `missing` tells whether that program is there.
struct FolderCommand {
    std::string command;
    bool missing = false;
};

FolderCommand folder_command(const FolderFile& file, std::string_view listed_name, const std::string& path) {
    if (!ends_with_lnk(listed_name))
        return {path, false}; // the file itself is what starts, and it is there
    auto link = read_shell_link(file.path);
    if (!link)
        return {path, false};
    std::string command = shell_link_command(*link);
    if (command.empty())
        return {path, false}; // a target known only to the shell (an item-id list): nothing to check
    if (link->target.empty()) {
        // Only a path relative to the shortcut's folder: look for it there.
        const auto folder = platform::path_to_utf8(file.path.parent_path());
        const char separator = platform::host_path_style() == platform::PathStyle::windows ? '\\' : '/';
        std::string resolved = folder + separator + link->relative_path;
        return {command, !program_exists("\"" + resolved + "\"", host_program_lookup())};
    }
    const bool missing = !program_exists(command, host_program_lookup());
    return {std::move(command), missing};
}

} // namespace

std::string sanitize_id_part(std::string_view name) {
    std::string valid = text::repair_utf8(name);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t pos = 0; pos < valid.size();) {
        char32_t c = text::next_code_point(valid, pos);
        out.push_back(is_ascii_alphanumeric(c) ? static_cast<char>(c) : '_');
    }
    return out;
}

std::string id_name_tag(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (char byte : name) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ULL;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string tag(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4)
        tag[static_cast<std::size_t>(i)] = kDigits[hash & 0xF];
    return tag;
}

IdNamePart split_id_name_part(std::string_view part) {
    auto mark = part.rfind(kIdTagMark);
    if (mark == std::string_view::npos)
        return {part, {}};
    return {part.substr(0, mark), part.substr(mark + 1)};
}

std::vector<StartupItem> list_registry_items(platform::Registry& registry, const RunKey& key,
                                             bool from_store) {
    auto values = registry.list_values(from_store ? key.store_key : key.run_key);
    if (!values || values->empty())
        return {};
    auto off = approval_off_names(registry, key.approval_key);
    off.merge(approval_off_names(registry, key.approval_key_2));
    std::vector<StartupItem> items;
    for (auto& value : *values) {
        if (text::trim_white_space(value.data).empty())
            continue; // no data: nothing that could start
        std::string id = "reg|" + std::string(key.hive) + "|" + sanitize_id_part(value.name);
        const bool enabled = !from_store;
        const bool missing = !program_exists(value.data, host_program_lookup());
        std::string name = text::repair_utf8(value.name);
        const bool off_in_windows = off.contains(text::to_lower(name));
        items.push_back({std::move(id), std::move(name), std::move(value.data), std::string(key.source),
                         enabled, std::string(key.scope), "registry",
                         std::string(from_store ? key.store_key : key.run_key),
                         enabled ? "enabled" : "disabled", "", missing, false});
        if (off_in_windows)
            mark_off_in_windows(items.back());
    }
    return items;
}

std::vector<StartupItem> list_folder_items(platform::Registry& registry, bool wanted_enabled) {
    std::vector<StartupItem> items;
    for (const auto& folder : startup_folders()) {
        auto files = list_folder_files(folder.path);
        if (!files)
            continue;
        const auto off = approval_off_names(registry, folder.scope == "user" ? kUserFolderApprovalKey
                                                                             : kMachineFolderApprovalKey);
        for (auto& file : *files) {
            bool enabled = !is_switched_off(file.file_name);
            if (enabled != wanted_enabled)
                continue;
            std::string name = enabled ? file.file_name : without_disabled_endings(file.file_name);
            std::string id = "folder|" + folder.scope + "|" + sanitize_id_part(name);
            std::string path = platform::path_to_utf8(file.path);
            auto [command, missing] = folder_command(file, name, path);
            // Windows' setting is kept under the file's name as it starts, without our ending.
            const bool off_in_windows = off.contains(text::to_lower(name));
            items.push_back({std::move(id), std::move(name), std::move(command), folder_source(folder.scope),
                             enabled, folder.scope, "folder", std::move(path),
                             enabled ? "enabled" : "disabled", "", missing, false});
            if (off_in_windows)
                mark_off_in_windows(items.back());
        }
    }
    return items;
}

std::vector<StartupItem> get_startup_items(ToolRunner& runner) {
    RegToolRegistry registry(runner);
    return get_startup_items(registry);
}

std::vector<StartupItem> get_startup_items(platform::Registry& registry) {
    std::vector<StartupItem> joined;
    auto append = [&joined](std::vector<StartupItem> part) {
        std::move(part.begin(), part.end(), std::back_inserter(joined));
    };
    for (const RunKey* key : kRunKeys)
        append(list_registry_items(registry, *key, false));
    for (const RunKey* key : kRunKeys)
        append(list_registry_items(registry, *key, true));
    append(list_folder_items(registry, true));
    append(list_folder_items(registry, false));

    // Sort keys are made once; the lower-case form may differ in length from the name.
    std::vector<std::pair<std::string, StartupItem>> keyed;
    keyed.reserve(joined.size());
    for (auto& item : joined)
        keyed.emplace_back(text::to_lower(item.name), std::move(item));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<StartupItem> items;
    items.reserve(keyed.size());
    for (auto& entry : keyed)
        items.push_back(std::move(entry.second));
    tag_shared_ids(items);
    return items;
}

} // namespace lumivane
