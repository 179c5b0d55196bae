/*
 * Builds the records that cleanups and previews answer with. Each walked folder is added with its
 * counters, which also raises the totals, and a finishing function then writes the summary from
 * those totals, so it must run after the last folder is added. A cleanup with nothing to walk gets
 * a failed record instead, and its preview copies the texts from that record.
 */
#include "cleanup/cleanup_result.hpp"

#include <charconv>
#include <utility>

#include "platform/paths.hpp"
#include "text/text.hpp"

namespace lumivane {

// Dividing as a double keeps the fraction: 1,572,864 bytes give 1.5.
double to_mb(std::uint64_t bytes) {
    return static_cast<double>(bytes) / 1048576.0;
}

std::string format_one_decimal(double value) {
    // to_chars rounds the exact binary value (ties to even) and, unlike printf, ignores the
    // locale the window toolkit may have set.
    char buffer[400];
    // The largest double has 309 digits before the point, so with sign, point and decimal it fits
    // the buffer.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    if (ec != std::errc{})
        return "0.0";
    return std::string(buffer, end);
}

void add_target_result(CleanupResult& result, std::string label, const std::filesystem::path& path,
                       const CleanupCounters& counters) {
    result.targets.push_back({std::move(label), platform::path_to_utf8(path), counters.deleted_files,
                              counters.deleted_dirs, counters.skipped_entries, counters.freed_bytes});
    result.deleted_files += counters.deleted_files;
    result.deleted_dirs += counters.deleted_dirs;
    result.skipped_entries += counters.skipped_entries;
    result.freed_bytes += counters.freed_bytes;
    // Worked out afresh from the byte total, so rounding does not build up over many folders.
    result.freed_mb = to_mb(result.freed_bytes);
}

void finish_thumbnail_cleanup(CleanupResult& result, std::string_view skipped_warning) {
    // Reads the total over all folders, so one skipped entry anywhere brings the warning, and it
    // is added once.
    if (result.skipped_entries > 0)
        result.warnings.emplace_back(skipped_warning);
    result.summary = "Thumbnail cache cleanup finished: removed " + std::to_string(result.deleted_files) +
                     " files, freed " + format_one_decimal(result.freed_mb) + " MB";
}

// The warning is the only entry in the list, and no targets are added.
CleanupResult failed_cleanup(std::string summary, std::string warning) {
    CleanupResult result;
    result.success = false;
    result.summary = std::move(summary);
    result.warnings.push_back(std::move(warning));
    return result;
}

void add_target_preview(CleanupPreview& preview, std::string label, const std::filesystem::path& path,
                        const CleanupCounters& counters) {
    // The values are given by position, and freed bytes come before skipped entries here, the
    // reverse of the order in add_target_result. The "deleted" counters stand for what would be
    // removed.
    preview.targets.push_back({std::move(label), platform::path_to_utf8(path), counters.deleted_files,
                               counters.deleted_dirs, counters.freed_bytes, counters.skipped_entries,
                               counters.skipped_because});
    preview.files += counters.deleted_files;
    preview.dirs += counters.deleted_dirs;
    preview.bytes += counters.freed_bytes;
    preview.skipped_entries += counters.skipped_entries;
    // The reasons are summed one by one, so a new reason needs a line here to reach the totals.
    preview.skipped_because.too_recent += counters.skipped_because.too_recent;
    preview.skipped_because.in_use += counters.skipped_because.in_use;
    preview.skipped_because.link += counters.skipped_because.link;
    preview.skipped_because.other += counters.skipped_because.other;
}

void finish_preview(CleanupPreview& preview) {
    preview.success = true;
    // The byte total becomes megabytes only for this text; the record keeps it exact.
    preview.summary = "Cleaning now would remove " + std::to_string(preview.files) + " files and " +
                      std::to_string(preview.dirs) + " folders, freeing " +
                      format_one_decimal(to_mb(preview.bytes)) + " MB; " +
                      std::to_string(preview.skipped_entries) + " entries would be skipped";
}

// Copies only the summary and warnings; the totals stay as a new preview has them.
CleanupPreview failed_preview(const CleanupResult& failed) {
    CleanupPreview preview;
    preview.success = false;
    preview.summary = failed.summary;
    preview.warnings = failed.warnings;
    return preview;
}

} // namespace lumivane
