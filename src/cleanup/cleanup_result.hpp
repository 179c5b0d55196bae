#pragma once
// Pieces of the result record shared by both cleanups.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "cleanup/deletion_walker.hpp"
#include "records/records.hpp"

namespace lumivane {

/// Megabytes (1 MB = 1,048,576 bytes), not rounded.
double to_mb(std::uint64_t bytes);

/// The number with exactly one decimal, a tie going to the even tenth (0.25 gives "0.2"), the same
/// in every locale.
std::string format_one_decimal(double value);

/// Appends one walked folder to `result` and adds its counters to the totals and to `freed_mb`.
void add_target_result(CleanupResult& result, std::string label, const std::filesystem::path& path,
                       const CleanupCounters& counters);

/// Ends a thumbnail cleanup's record: `skipped_warning` when anything was skipped, and the summary of
/// what was removed and freed.
void finish_thumbnail_cleanup(CleanupResult& result, std::string_view skipped_warning);

/// A record for a cleanup that found nothing to walk.
CleanupResult failed_cleanup(std::string summary, std::string warning);

/// Appends one previewed folder to `preview` and adds its counters to the totals.
void add_target_preview(CleanupPreview& preview, std::string label, const std::filesystem::path& path,
                        const CleanupCounters& counters);

/// The summary and warning of a preview, from the totals it holds.
void finish_preview(CleanupPreview& preview);

/// The preview of a cleanup that found nothing to walk: the same texts the cleanup would give.
CleanupPreview failed_preview(const CleanupResult& failed);

} // namespace lumivane
