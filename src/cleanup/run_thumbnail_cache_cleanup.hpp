#pragma once
// The thumbnail-cache cleanup: the Explorer cache folder under LOCALAPPDATA, top level only.
#include <string_view>

#include "records/records.hpp"

namespace lumivane {

/// True for a thumbnail database's file name: lower-cased, it begins with "thumbcache" and ends
/// with ".db".
bool is_thumbnail_cache_name(std::string_view name);

/// The command: removes the old thumbnail databases. Never fails; a missing LOCALAPPDATA or cache
/// folder is a record with `success` false.
CleanupResult run_thumbnail_cache_cleanup();

} // namespace lumivane
