#pragma once
// Switching one startup item off or on: a registry entry moves between its Run key and its hive's
// store, a Startup-folder file gains or loses its ".disabled" ending.
#include <expected>
#include <string>
#include <string_view>

#include "platform/process_lock.hpp"
#include "platform/registry.hpp"
#include "records/records.hpp"
#include "runner/tool_runner.hpp"

namespace lumivane {

/// The user's words for a startup switch lock that could not be had: another switch held it for the
/// whole wait, or the lock itself failed.
std::string switch_lock_failure(const platform::LockError& error);

/// Moves the value `name` from `source_key` to `destination_key`: read, write, then delete the
/// original; type and data arrive as the registry route read them. Refuses, changing nothing, when
/// the destination already holds a value of that name.
std::expected<void, std::string> move_registry_value(platform::Registry& registry,
                                                     std::string_view source_key,
                                                     std::string_view destination_key, std::string_view name);

/// Switches the item with `request.id` to `request.enabled`; an error text when that fails.
std::expected<StartupToggleResult, std::string> set_startup_item_enabled(platform::Registry& registry,
                                                                         const StartupToggleRequest& request);
/// The same through the `reg` tool run by `runner`.
std::expected<StartupToggleResult, std::string> set_startup_item_enabled(ToolRunner& runner,
                                                                         const StartupToggleRequest& request);

} // namespace lumivane
