#include "startup/autostart.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/environment.hpp"
#include "platform/process_lock.hpp"
#include "startup/autostart_edit.hpp"
#include "startup/autostart_entry.hpp"
#include "startup/linux/autostart_files.hpp"
#include "startup/linux/key_file.hpp"
#include "text/text.hpp"

namespace lumivane {

namespace fs = std::filesystem;
using namespace autostart;

namespace {

constexpr const char* kUserSource = "Autostart (you)";
constexpr const char* kSystemSource = "Autostart (all users)";

// One file of an entry: where it lies and what was read of it.
struct Located {
    fs::path path;
    FileRead read;
};

// The files that make up the entry of one file name: the user's (when there is one) and the first
// system folder's (when there is one). The one that counts is the user's, else the system's.
struct EntryFiles {
    std::optional<Located> user;
    std::optional<Located> system;
};

std::unexpected<std::string> fail(std::string message) {
    return std::unexpected(std::move(message));
}

std::string in_quotes(std::string_view name) {
    return "'" + std::string(name) + "'";
}

std::string without_ending(std::string_view file_name) {
    return std::string(file_name.substr(0, file_name.size() - std::string_view(".desktop").size()));
}

std::vector<std::string> session_desktops() {
    return desktops_from(platform::env::get("XDG_CURRENT_DESKTOP").value_or(""));
}

// Reads the files of one name; a folder under that name does not count as a file.
EntryFiles entry_files(const std::vector<AutostartFolder>& folders, std::string_view name) {
    EntryFiles files;
    for (const auto& folder : folders) {
        if (!folder.user && files.system)
            break;
        fs::path path = folder.path / std::string(name);
        FileRead read = read_entry_file(path);
        if (read.kind == FileRead::Kind::missing || read.kind == FileRead::Kind::folder)
            continue;
        (folder.user ? files.user : files.system) = Located{std::move(path), std::move(read)};
    }
    return files;
}

StartupItem base_item(std::string_view name, bool user, const fs::path& location) {
    StartupItem item;
    item.id = item_id(name);
    item.name = text::repair_utf8(without_ending(name));
    item.source = user ? kUserSource : kSystemSource;
    item.scope = user ? "user" : "machine";
    item.origin = "autostart";
    item.location = text::repair_utf8(location.string());
    return item;
}

StartupItem problem_item(std::string_view name, bool user, const Located& file, std::string state,
                         std::string note) {
    StartupItem item = base_item(name, user, file.path);
    item.enabled = false;
    item.state = std::move(state);
    item.note = text::repair_utf8(note);
    return item;
}

void fill_from(StartupItem& item, const DesktopEntry& entry) {
    if (!entry.name.empty())
        item.name = entry.name;
    item.command = text::repair_utf8(entry.exec.value_or(""));
    Verdict verdict = evaluate(entry, session_desktops(), program_exists);
    item.enabled = verdict.enabled;
    item.state = std::move(verdict.state);
    item.note = std::move(verdict.note);
    item.program_missing = verdict.program_missing;
}

// A user file that only switches a system entry off: our own copy of it with the two keys set, or a
// stub without an Exec line of its own. The item is then the system entry, as the user switched it.
bool only_switches(const EntryFiles& files, const DesktopEntry& user_entry) {
    if (!files.system || files.system->read.kind != FileRead::Kind::read)
        return false;
    const std::string& system = files.system->read.bytes;
    const std::string& user = files.user->read.bytes;
    return !user_entry.exec || switched_off(system) == user || switched_on(system, OnEdit::in_place) == user;
}

// The system file is a valid entry that is switched on by itself.
bool system_switched_on(const EntryFiles& files) {
    if (!files.system || files.system->read.kind != FileRead::Kind::read)
        return false;
    auto entry = read_desktop_entry(files.system->read.bytes);
    return entry && !entry->hidden && entry->gnome_enabled;
}

std::optional<StartupItem> make_item(std::string_view name, const EntryFiles& files) {
    const bool user = files.user.has_value();
    const Located& file = user ? *files.user : *files.system;
    if (file.read.kind != FileRead::Kind::read)
        return problem_item(name, user, file, "unreadable", file.read.problem);
    auto entry = read_desktop_entry(file.read.bytes);
    if (!entry)
        return problem_item(name, user, file, "malformed", entry.error());

    if (user && only_switches(files, *entry)) {
        auto system_entry = read_desktop_entry(files.system->read.bytes);
        if (system_entry) {
            // What the system file says, under the user's switch.
            system_entry->hidden = entry->hidden;
            system_entry->gnome_enabled = entry->gnome_enabled;
            StartupItem item = base_item(name, false, files.system->path);
            fill_from(item, *system_entry);
            std::string switched = "Switched " + std::string(item.enabled ? "on" : "off") + " for you by " +
                                   text::repair_utf8(files.user->path.string());
            item.note = item.note.empty() ? switched : switched + "; " + item.note;
            return item;
        }
    }
    StartupItem item = base_item(name, user, file.path);
    fill_from(item, *entry);
    if (user && files.system) {
        std::string replaces =
            "Replaces the entry for all users in " + text::repair_utf8(files.system->path.string());
        item.note = item.note.empty() ? replaces : item.note + "; " + replaces;
    }
    return item;
}

std::vector<StartupItem> sorted_by_name(std::vector<StartupItem> items) {
    std::vector<std::pair<std::string, StartupItem>> keyed;
    keyed.reserve(items.size());
    for (auto& item : items)
        keyed.emplace_back(text::to_lower(item.name), std::move(item));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<StartupItem> out;
    out.reserve(keyed.size());
    for (auto& entry : keyed)
        out.push_back(std::move(entry.second));
    return out;
}

// The display name in messages: the entry's Name where it can be read, else its file name.
std::string display_name(std::string_view name, std::string_view bytes) {
    auto entry = read_desktop_entry(bytes);
    return entry && !entry->name.empty() ? entry->name : text::repair_utf8(without_ending(name));
}

std::expected<DesktopEntry, std::string> usable(std::string_view name, const Located& file) {
    if (file.read.kind != FileRead::Kind::read)
        return fail("Startup item " + in_quotes(text::repair_utf8(name)) +
                    " was not changed: " + file.read.problem);
    auto entry = read_desktop_entry(file.read.bytes);
    if (!entry)
        return fail("Startup item " + in_quotes(text::repair_utf8(name)) +
                    " was not changed: " + entry.error());
    return entry;
}

StartupToggleResult switched(bool enabled, std::string_view display) {
    return {true, (enabled ? "Enabled startup item " : "Disabled startup item ") + in_quotes(display)};
}

StartupToggleResult already() {
    return {true, "Startup item was already in the requested state"};
}

// The user's file is the entry that counts: its keys are set in place, or, switching on, our copy of
// a system entry is taken away again.
std::expected<StartupToggleResult, std::string> switch_user_file(std::string_view name,
                                                                 const EntryFiles& files, bool enabled) {
    const Located& user = *files.user;
    if (auto entry = usable(name, user); !entry)
        return std::unexpected(entry.error());
    const std::string& old = user.read.bytes;
    const std::string display = display_name(name, old);
    std::optional<std::string> wanted = enabled ? switched_on(old) : switched_off(old);
    if (!wanted)
        return fail("Startup item " + in_quotes(display) +
                    " was not changed: it has no [Desktop Entry] group");

    if (enabled && files.system && files.system->read.kind == FileRead::Kind::read) {
        const std::string& system = files.system->read.bytes;
        const bool ours = old == switched_off(system);
        if (system_switched_on(files)) {
            // Ours when it is the system file with the two keys set, or, once switched on, nothing
            // but the system file again; a stub that only hid the entry goes as well.
            if (ours || *wanted == system || has_no_entry_lines(*wanted)) {
                if (auto removed = remove_entry_file(user.path, old); !removed)
                    return std::unexpected(removed.error());
                return switched(true, display);
            }
        } else if (ours) {
            // The system entry is off by itself: our copy stays, switched on.
            wanted = switched_on(system, OnEdit::in_place);
        }
    }
    if (*wanted == old)
        return already();
    if (auto written = write_entry_file(user.path, *wanted, old, user.read.mode); !written)
        return std::unexpected(written.error());
    return switched(enabled, display);
}

// Only a system file: the user's folder gets a full copy of it with the two keys set. The system
// file itself is never written.
std::expected<StartupToggleResult, std::string> switch_system_file(std::string_view name,
                                                                   const EntryFiles& files,
                                                                   const fs::path& user_folder,
                                                                   bool enabled) {
    const Located& system = *files.system;
    if (auto entry = usable(name, system); !entry)
        return std::unexpected(entry.error());
    const std::string display = display_name(name, system.read.bytes);
    std::optional<std::string> wanted =
        enabled ? switched_on(system.read.bytes, OnEdit::in_place) : switched_off(system.read.bytes);
    if (!wanted)
        return fail("Startup item " + in_quotes(display) +
                    " was not changed: it has no [Desktop Entry] group");
    if (*wanted == system.read.bytes)
        return already();
    std::error_code error;
    fs::create_directories(user_folder, error);
    if (error)
        return fail("Could not create your autostart folder " + user_folder.string() + ": " +
                    error.message());
    if (auto written = write_entry_file(user_folder / std::string(name), *wanted, std::nullopt, 0644);
        !written)
        return std::unexpected(written.error());
    return switched(enabled, display);
}

} // namespace

std::vector<StartupItem> get_autostart_items() {
    const auto folders = autostart_folders();
    std::vector<std::string> names;
    for (const auto& folder : folders) {
        for (auto& name : desktop_file_names(folder.path)) {
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(std::move(name));
        }
    }
    std::vector<StartupItem> items;
    for (const auto& name : names) {
        EntryFiles files = entry_files(folders, name);
        if (!files.user && !files.system)
            continue; // a folder under that name, or gone meanwhile
        if (auto item = make_item(name, files))
            items.push_back(std::move(*item));
    }
    return sorted_by_name(std::move(items));
}

std::expected<StartupToggleResult, std::string>
set_autostart_item_enabled(const StartupToggleRequest& request) {
    if (!request.id.starts_with(kIdPrefix))
        return fail("Unsupported startup item type");
    auto name = file_name_of_id(request.id);
    if (!name)
        return fail("Invalid startup item id");

    // The window, browser mode and the command line may switch at once: each reads and writes the
    // files under the lock, so each sees the other's result.
    auto lock = platform::ProcessLock::acquire("startup-switch");
    if (!lock && lock.error().busy)
        return fail("Another LumiVane is switching a startup item right now; try again in a moment");
    if (!lock)
        return fail("Could not lock the startup items: " + lock.error().text);

    const auto folders = autostart_folders();
    if (folders.empty() || !folders.front().user)
        return fail("Cannot find your autostart folder: neither XDG_CONFIG_HOME nor HOME is set");
    EntryFiles files = entry_files(folders, *name);
    if (files.user)
        return switch_user_file(*name, files, request.enabled);
    if (files.system)
        return switch_system_file(*name, files, folders.front().path, request.enabled);
    return fail("Startup item " + in_quotes(text::repair_utf8(*name)) +
                " was not found in the autostart folders");
}

} // namespace lumivane
