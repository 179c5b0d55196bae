#pragma once
// The thumbnail-cache cleanup: the Explorer cache folder under LOCALAPPDATA, top level only.
#include <expected>
#include <filesystem>
#include <string_view>

#include "cleanup/deletion_walker.hpp"
#include "records/records.hpp"

namespace lumivane {

/// True for a thumbnail database's file name: lower-cased, it begins with "thumbcache" and ends
/// with ".db".
bool is_thumbnail_cache_name(std::string_view name);

inline constexpr const char* kThumbnailCacheLabel = "Windows Thumbnail Cache";

/// The Explorer cache folder, or, when there is none, the record the cleanup answers with.
std::expected<std::filesystem::path, CleanupResult> thumbnail_cache_folder();

/// Walks the top level of the cache folder: its thumbnail databases are removed (or previewed),
/// every other entry is left alone uncounted.
CleanupCounters walk_thumbnail_cache(const std::filesystem::path& folder, WalkMode mode);

/// The command: removes the old thumbnail databases. Never fails; a missing LOCALAPPDATA or cache
/// folder is a record with `success` false.
CleanupResult run_thumbnail_cache_cleanup();

} // namespace lumivane
