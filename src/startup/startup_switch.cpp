#include "startup/startup_switch.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/process_lock.hpp"
#include "platform/rename.hpp"
#include "platform/paths.hpp"
#include "platform/text.hpp"
#include "startup/registry.hpp"
#include "startup/startup_folders.hpp"
#include "startup/startup_items.hpp"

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

// The place of the line of a one-value query that holds `name`: a line whose name is exactly
// `name` (even one that begins with white space), else the first line that begins with the name
// after leading white space. Preferring the parsed name keeps the key's own line from being taken
// for a value whose name it happens to begin with.
std::optional<std::size_t> value_line(const std::vector<std::string>& lines, std::string_view name) {
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (line_name(lines[i]) == name)
            return i;
        if (!first && trim_start(lines[i]).starts_with(name))
            first = i;
    }
    return first;
}

// The value `name` from the output of a one-value query, refused unless `reg add` can write it back
// exactly: the output must be valid UTF-8 without NUL bytes, and nothing but the one empty line that
// ends the output may follow the value line. More lines mean data with a line break in it, which the
// line would cut short.
std::expected<RegValueLine, std::string> read_value_line(std::string_view output, std::string_view name) {
    const std::string decoded = decode_tool_output(output);
    auto lines = split_output_lines(decoded);
    auto at = value_line(lines, name);
    if (!at)
        return fail("Could not parse registry value " + in_quotes(name));
    auto value = parse_value_line(lines[*at]);
    if (!value)
        return fail("Registry value " + in_quotes(name) + " is malformed");
    const std::size_t after = lines.size() - *at - 1;
    if (decoded != output || output.find('\0') != std::string_view::npos || after > 1 ||
        (after == 1 && !lines.back().empty()))
        return fail("Registry value " + in_quotes(name) +
                    " holds data that cannot be copied exactly (a line break or bytes that are not text); "
                    "nothing was changed");
    return std::move(*value);
}

// The real name of the value an id stands for: the first value of the key whose sanitised name is the
// id's name part. Names are not rebuilt from the id, since the id keeps only letters and digits.
// Values with empty data count too, so that switching one says it is malformed, not missing.
std::expected<std::string, std::string> find_value_name(ToolRunner& runner, std::string_view key,
                                                        std::string_view name_part,
                                                        std::string_view rebuilt) {
    auto run = reg_list_key(runner, key);
    if (!run)
        return fail("Failed to query registry: " + run.error());
    if (!run->succeeded())
        return fail(not_found(rebuilt));
    for (const auto& line : split_output_lines(decode_tool_output(run->output))) {
        std::string_view trimmed = text::trim_white_space(line);
        if (trimmed.empty() || (trimmed.size() >= 5 && trimmed.starts_with("HKEY_")))
            continue;
        if (auto name = line_name(line); name && sanitize_id_part(*name) == name_part)
            return std::move(*name);
    }
    return fail(not_found(rebuilt));
}

std::expected<StartupToggleResult, std::string>
switch_registry_item(ToolRunner& runner, std::string_view hive, std::string_view name_part, bool enabled) {
    std::string rebuilt(name_part);
    std::replace(rebuilt.begin(), rebuilt.end(), '_', ' ');
    const RunKey* key = hive == kUserRunKey.hive      ? &kUserRunKey
                        : hive == kMachineRunKey.hive ? &kMachineRunKey
                                                      : nullptr;
    if (key == nullptr)
        return fail("Unknown registry hive");

    std::string_view source = enabled ? key->store_key : key->run_key;
    std::string_view destination = enabled ? key->run_key : key->store_key;
    // A switch is several tool runs; another process switching the same item in between could make
    // both delete the value. Everything is read under the lock, so each switch sees the other's end.
    auto lock = platform::ProcessLock::acquire("startup-switch");
    if (!lock)
        return fail("Could not lock the startup items: " + lock.error());
    auto name = find_value_name(runner, source, name_part, rebuilt);
    if (!name)
        return std::unexpected(std::move(name.error()));
    if (auto moved = move_registry_value(runner, source, destination, *name); !moved)
        return std::unexpected(std::move(moved.error()));
    return StartupToggleResult{true, (enabled ? "Enabled startup item " : "Disabled startup item ") +
                                         in_quotes(*name)};
}

fs::path::string_type native_without_disabled_endings(fs::path::string_type name) {
    const fs::path::string_type ending = fs::path(".disabled").native();
    while (name.ends_with(ending))
        name.resize(name.size() - ending.size());
    return name;
}

std::expected<StartupToggleResult, std::string> switch_folder_item(std::string_view scope,
                                                                   std::string_view name_key, bool enabled) {
    for (const auto& folder : startup_folders()) {
        if (folder.scope != scope)
            continue;
        auto files = list_folder_files(folder.path);
        if (!files)
            return fail("Could not read startup folder: " + files.error());
        for (const auto& file : *files) {
            if (sanitize_id_part(file.file_name) != name_key &&
                sanitize_id_part(without_disabled_endings(file.file_name)) != name_key)
                continue;
            // Work on the entry's own bytes: its text form may have had invalid parts replaced.
            const fs::path::string_type own_name = file.path.filename().native();
            fs::path target;
            if (enabled)
                target = file.path.parent_path() / native_without_disabled_endings(own_name);
            else if (is_switched_off(file.file_name))
                target = file.path;
            else
                target = file.path.parent_path() / (own_name + fs::path(".disabled").native());
            if (target == file.path)
                return StartupToggleResult{true, "Startup item was already in the requested state"};

            if (auto renamed = platform::rename_no_replace(file.path, target); !renamed) {
                if (renamed.error().target_exists)
                    return fail(
                        "Could not rename startup shortcut: " + in_quotes(platform::path_to_utf8(target.filename())) +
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

std::expected<void, std::string> move_registry_value(ToolRunner& runner, std::string_view source_key,
                                                     std::string_view destination_key,
                                                     std::string_view name) {
    auto read = reg_read_value(runner, source_key, name);
    if (!read)
        return fail("Failed to query registry: " + read.error());
    if (!read->succeeded())
        return fail(not_found(name));
    auto value = read_value_line(read->output, name);
    if (!value)
        return std::unexpected(std::move(value.error()));

    // `reg add /f` would replace a value of the same name; nothing may be lost by a switch. A value of
    // the same type and data there is what a move that failed at its delete leaves: that move is
    // finished by the delete alone.
    auto existing = reg_read_value(runner, destination_key, name);
    if (!existing)
        return fail("Failed to query registry: " + existing.error());
    bool written = false;
    if (existing->succeeded()) {
        auto there = read_value_line(existing->output, name);
        if (!there || there->type != value->type || there->data != value->data)
            return fail("A registry value named " + in_quotes(name) + " already exists in " +
                        std::string(destination_key) + "; nothing was changed");
        written = true;
    }

    if (!written) {
        auto write = reg_write_value(runner, destination_key, name, value->type, value->data);
        if (!write)
            return fail("Failed to write registry value: " + write.error());
        if (!write->succeeded())
            return fail("Could not write registry value " + in_quotes(name));
    }

    auto remove = reg_delete_value(runner, source_key, name);
    if (!remove)
        return fail("Failed to remove old registry value: " + remove.error());
    if (!remove->succeeded())
        return fail("Could not remove old registry value " + in_quotes(name));
    return {};
}

std::expected<StartupToggleResult, std::string>
set_startup_item_enabled(ToolRunner& runner, const StartupToggleRequest& request) {
    std::string_view id = request.id;
    bool registry = id.size() >= 4 && id.starts_with("reg|");
    bool folder = !registry && id.size() >= 7 && id.starts_with("folder|");
    if (!registry && !folder)
        return fail("Unsupported startup item type");
    auto parts = split_id(id);
    if (parts.size() != 3)
        return fail("Invalid startup item id");
    if (registry)
        return switch_registry_item(runner, parts[1], parts[2], request.enabled);
    return switch_folder_item(parts[1], parts[2], request.enabled);
}

} // namespace lumivane
