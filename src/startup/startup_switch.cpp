#include "startup/startup_switch.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/paths.hpp"
#include "platform/process_lock.hpp"
#include "platform/rename.hpp"
#include "startup/registry.hpp"
#include "startup/startup_folders.hpp"
#include "startup/startup_items.hpp"
#include "text/text.hpp"

namespace lumivane {

namespace fs = std::filesystem;

namespace {

std::unexpected<std::string> fail(std::string message) {
    return std::unexpected(std::move(message));
}

std::string in_quotes(std::string_view name) {
    return "'" + std::string(name) + "'";
}

std::string not_found(std::string_view name) {
    return "Startup item " + in_quotes(name) + " was not found in registry";
}

std::vector<std::string_view> split_id(std::string_view id) {
    std::vector<std::string_view> parts;
    for (std::size_t begin = 0;;) {
        auto bar = id.find('|', begin);
        parts.push_back(id.substr(begin, bar == std::string_view::npos ? id.npos : bar - begin));
        if (bar == std::string_view::npos)
            return parts;
        begin = bar + 1;
    }
}

std::string shared_id(std::string_view first, std::string_view second) {
    return "Startup items " + in_quotes(first) + " and " + in_quotes(second) +
           " share one id; reload the list and switch again";
}

// The real name of the value an id stands for: the value of the key whose sanitised name is the id's
// name part and, when the id carries a tag, whose name has that tag. Names are not rebuilt from the
// id, since the id keeps only letters and digits. An id without a tag that fits values of different
// names is refused rather than switching whichever comes first. Values with empty data count too, so
// that switching one says it is malformed, not missing.
std::expected<std::string, std::string> find_value_name(platform::Registry& registry, std::string_view key,
                                                        std::string_view name_part,
                                                        std::string_view rebuilt) {
    auto values = registry.list_values(key);
    if (!values) {
        if (values.error().kind == platform::RegistryError::Kind::unavailable)
            return fail("Failed to query registry: " + values.error().message);
        return fail(not_found(rebuilt));
    }
    const auto [name_key, tag] = split_id_name_part(name_part);
    std::optional<std::string> found;
    for (auto& value : *values) {
        if (sanitize_id_part(value.name) != name_key ||
            (!tag.empty() && id_name_tag(text::repair_utf8(value.name)) != tag))
            continue;
        if (found && *found != value.name)
            return fail(shared_id(*found, value.name));
        if (!found)
            found = std::move(value.name);
    }
    if (!found)
        return fail(not_found(rebuilt));
    return std::move(*found);
}

std::expected<StartupToggleResult, std::string> switch_registry_item(platform::Registry& registry,
                                                                     std::string_view hive,
                                                                     std::string_view name_part,
                                                                     bool enabled) {
    std::string rebuilt(split_id_name_part(name_part).key);
    std::replace(rebuilt.begin(), rebuilt.end(), '_', ' ');
    const RunKey* key = nullptr;
    for (const RunKey* known : kRunKeys)
        if (hive == known->hive)
            key = known;
    if (key == nullptr)
        return fail("Unknown registry hive");

    std::string_view source = enabled ? key->store_key : key->run_key;
    std::string_view destination = enabled ? key->run_key : key->store_key;
    // A switch is several tool runs; another process switching the same item in between could make
    // both delete the value. Everything is read under the lock, so each switch sees the other's end.
    auto lock = platform::ProcessLock::acquire("startup-switch");
    if (!lock)
        return fail(switch_lock_failure(lock.error()));
    auto name = find_value_name(registry, source, name_part, rebuilt);
    if (!name)
        return std::unexpected(std::move(name.error()));
    if (auto moved = move_registry_value(registry, source, destination, *name); !moved)
        return std::unexpected(std::move(moved.error()));
    return StartupToggleResult{true, (enabled ? "Enabled startup item " : "Disabled startup item ") +
                                         in_quotes(*name)};
}

// Takes off every ".disabled" ending in any letter case: a file counts as switched off by that test,
// so switching it on must remove whatever made it count. Only ASCII letters lower-case to the letters
// of the ending, so comparing them without regard to ASCII case is the same test.
fs::path::string_type native_without_disabled_endings(fs::path::string_type name) {
    constexpr std::string_view ending = ".disabled";
    auto ends_with_ending = [&] {
        if (name.size() < ending.size())
            return false;
        for (std::size_t i = 0; i < ending.size(); ++i) {
            auto c = name[name.size() - ending.size() + i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<decltype(c)>(c - 'A' + 'a');
            if (c != static_cast<decltype(c)>(ending[i]))
                return false;
        }
        return true;
    };
    while (ends_with_ending())
        name.resize(name.size() - ending.size());
    return name;
}

// The name an entry is listed under: a switched-off file without its exact lower-case endings.
std::string listed_name(const FolderFile& file) {
    return is_switched_off(file.file_name) ? without_disabled_endings(file.file_name) : file.file_name;
}

// The entry an id's name part stands for in one folder: the file whose listed name fits (sanitised
// name, and the tag when there is one); for an id without a tag, else the first file whose whole
// name sanitises to it. An id without a tag that fits files of different listed names is refused.
std::expected<const FolderFile*, std::string> find_folder_file(const std::vector<FolderFile>& files,
                                                               std::string_view name_part) {
    const auto [name_key, tag] = split_id_name_part(name_part);
    const FolderFile* found = nullptr;
    std::string found_name;
    for (const auto& file : files) {
        std::string name = listed_name(file);
        if (sanitize_id_part(name) != name_key || (!tag.empty() && id_name_tag(name) != tag))
            continue;
        if (found != nullptr && found_name != name)
            return fail(shared_id(found_name, name));
        if (found == nullptr) {
            found = &file;
            found_name = std::move(name);
        }
    }
    if (found != nullptr || !tag.empty())
        return found;
    for (const auto& file : files)
        if (sanitize_id_part(file.file_name) == name_key)
            return &file;
    return nullptr;
}

std::expected<StartupToggleResult, std::string> switch_folder_item(std::string_view scope,
                                                                   std::string_view name_key, bool enabled) {
    for (const auto& folder : startup_folders()) {
        if (folder.scope != scope)
            continue;
        auto files = list_folder_files(folder.path);
        if (!files)
            return fail("Could not read startup folder: " + files.error());
        auto match = find_folder_file(*files, name_key);
        if (!match)
            return std::unexpected(std::move(match.error()));
        if (*match != nullptr) {
            const FolderFile& file = **match;
            // Work on the entry's own bytes: its text form may have had invalid parts replaced.
            const fs::path::string_type own_name = file.path.filename().native();
            fs::path target;
            if (enabled) {
                auto bare = native_without_disabled_endings(own_name);
                if (bare.empty())
                    return fail("Could not enable startup shortcut: " +
                                in_quotes(platform::path_to_utf8(file.path.filename())) +
                                " has no name without its .disabled ending");
                target = file.path.parent_path() / bare;
            } else if (is_switched_off(file.file_name)) {
                target = file.path;
            } else {
                target = file.path.parent_path() / (own_name + fs::path(".disabled").native());
            }
            if (target == file.path)
                return StartupToggleResult{true, "Startup item was already in the requested state"};

            if (auto renamed = platform::rename_no_replace(file.path, target); !renamed) {
                if (renamed.error().target_exists)
                    return fail("Could not rename startup shortcut: " +
                                in_quotes(platform::path_to_utf8(target.filename())) +
                                " already exists in the Startup folder");
                return fail("Could not rename startup shortcut: " + renamed.error().message);
            }
            return StartupToggleResult{true,
                                       enabled ? "Enabled startup shortcut" : "Disabled startup shortcut"};
        }
    }
    return fail("Startup shortcut not found");
}

} // namespace

std::string switch_lock_failure(const platform::LockError& error) {
    if (error.busy)
        return "Another LumiVane is switching a startup item right now; try again in a moment";
    return "Could not lock the startup items: " + error.text;
}

std::expected<void, std::string> move_registry_value(platform::Registry& registry,
                                                     std::string_view source_key,
                                                     std::string_view destination_key,
                                                     std::string_view name) {
    using Kind = platform::RegistryError::Kind;
    auto value = registry.read_value(source_key, name);
    if (!value) {
        switch (value.error().kind) {
        case Kind::unavailable:
            return fail("Failed to query registry: " + value.error().message);
        case Kind::refused:
            return fail(not_found(name));
        case Kind::unusable:
            return fail(std::move(value.error().message));
        }
    }
    // Data of white space only is no data, whichever route read it.
    if (text::trim_white_space(value->data).empty())
        return fail("Registry value " + in_quotes(name) + " is malformed");

    // Writing would replace a value of the same name; nothing may be lost by a switch. A value of the
    // same type and data there is what a move that failed at its delete leaves: that move is finished
    // by the delete alone.
    auto existing = registry.read_value(destination_key, name);
    bool written = false;
    if (existing || existing.error().kind != Kind::refused) {
        if (!existing && existing.error().kind == Kind::unavailable)
            return fail("Failed to query registry: " + existing.error().message);
        if (!existing || existing->type != value->type || existing->raw != value->raw)
            return fail("A registry value named " + in_quotes(name) + " already exists in " +
                        std::string(destination_key) + "; nothing was changed");
        written = true;
    }

    if (!written) {
        if (auto write = registry.write_value(destination_key, *value); !write) {
            if (write.error().kind == Kind::unavailable)
                return fail("Failed to write registry value: " + write.error().message);
            return fail("Could not write registry value " + in_quotes(name));
        }
    }

    if (auto remove = registry.delete_value(source_key, name); !remove) {
        if (remove.error().kind == Kind::unavailable)
            return fail("Failed to remove old registry value: " + remove.error().message);
        return fail("Could not remove old registry value " + in_quotes(name));
    }
    return {};
}

std::expected<StartupToggleResult, std::string>
set_startup_item_enabled(ToolRunner& runner, const StartupToggleRequest& request) {
    RegToolRegistry registry(runner);
    return set_startup_item_enabled(registry, request);
}

std::expected<StartupToggleResult, std::string>
set_startup_item_enabled(platform::Registry& registry, const StartupToggleRequest& request) {
    std::string_view id = request.id;
    bool in_registry = id.size() >= 4 && id.starts_with("reg|");
    bool folder = !in_registry && id.size() >= 7 && id.starts_with("folder|");
    if (!in_registry && !folder)
        return fail("Unsupported startup item type");
    auto parts = split_id(id);
    if (parts.size() != 3)
        return fail("Invalid startup item id");
    if (in_registry)
        return switch_registry_item(registry, parts[1], parts[2], request.enabled);
    return switch_folder_item(parts[1], parts[2], request.enabled);
}

} // namespace lumivane
