#pragma once
// The startup catalogue: programs that start with the system, enabled or switched off, from the Run
// keys, our stores of switched-off entries and the Startup folders.
#include <string>
#include <string_view>
#include <vector>

#include "records/records.hpp"
#include "runner/tool_runner.hpp"
#include "startup/registry.hpp"

namespace lumivane {

/// Keeps ASCII letters and digits and turns every other character (spaces, punctuation, "_", any
/// non-ASCII character) into one "_".
std::string sanitize_id_part(std::string_view name);

/// Marks the end of the sanitised name in an id's last part when a tag follows. `sanitize_id_part`
/// never gives it, so an id without it is exactly the id the item always had.
inline constexpr char kIdTagMark = '~';

/// Tells apart items whose names differ only where the sanitised name has "_" (My App and My-App):
/// 16 lower-case hex digits of a 64-bit FNV-1a hash of the name's exact bytes. Only the ids of items
/// that would otherwise share one get `kIdTagMark` and this tag after the sanitised name, so it is
/// stable (it depends on the name alone) and the switch finds the one entry with that name again.
std::string id_name_tag(std::string_view name);

/// An id's last part split into the sanitised name and the tag (empty when there is none).
struct IdNamePart {
    std::string_view key;
    std::string_view tag;
};
IdNamePart split_id_name_part(std::string_view part);

/// The items of one Run key (`from_store` false) or of its hive's store (`from_store` true), in the
/// order the registry lists them; values whose data is empty or white space only are left out. A key
/// that cannot be read gives no items. Each item says whether its program is there and whether
/// Windows' own startup setting keeps it off.
std::vector<StartupItem> list_registry_items(platform::Registry& registry, const RunKey& key,
                                             bool from_store);

/// The files of all Startup folders whose enabled state equals `wanted_enabled`. A shortcut's command
/// is what it starts (target and arguments); the file stays as `location`. Windows' own setting of
/// each file is read from `registry`.
std::vector<StartupItem> list_folder_items(platform::Registry& registry, bool wanted_enabled);

/// All places joined (the Run keys of the user, the machine and the machine's 32-bit programs, then
/// their stores in that order, enabled folder files, switched-off folder files) and stably sorted by the
/// lower-case form of the name. Never fails: a place that cannot be read contributes nothing.
std::vector<StartupItem> get_startup_items(platform::Registry& registry);
/// The same through the `reg` tool run by `runner`.
std::vector<StartupItem> get_startup_items(ToolRunner& runner);

} // namespace lumivane
