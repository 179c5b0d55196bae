#pragma once
// Running the deletion walker in a test and reading its counters as one line.
#include <filesystem>
#include <string>

#include "cleanup/deletion_walker.hpp"

namespace lumivane::testing {

inline std::string describe(const CleanupCounters& c) {
    return std::to_string(c.deleted_files) + " files, " + std::to_string(c.deleted_dirs) + " dirs, " +
           std::to_string(c.skipped_entries) + " skipped, " + std::to_string(c.freed_bytes) + " bytes";
}

inline CleanupCounters clean(const std::filesystem::path& path) {
    CleanupCounters counters;
    clean_directory(path, counters);
    return counters;
}

} // namespace lumivane::testing
