#pragma once
// The temporary-folder cleanup: up to four folders named by the environment, each walked once.
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "records/records.hpp"

namespace lumivane {

struct CleanupTarget {
    std::string label;
    std::filesystem::path path;
};

/// The key that tells two spellings of one folder apart, or not: the path as text with every "/"
/// turned into "\" and fully lower-cased. Nothing else is normalised.
std::string cleanup_key(const std::filesystem::path& path);

/// Appends (label, path) to `targets` unless the folder is not an existing directory (links
/// followed) or its key is already in `seen`.
void add_cleanup_target(std::unordered_set<std::string>& seen, std::vector<CleanupTarget>& targets,
                        std::string label, const std::filesystem::path& path);

/// The folders to clean, from TEMP, TMP, LOCALAPPDATA\Temp and WINDIR\Temp in that order; the first
/// name for a folder wins.
std::vector<CleanupTarget> gather_cleanup_targets();

/// The record of a cleanup that found none of its folders.
CleanupResult no_cleanup_targets();

class EntryRules;

/// Walks every target with `rules` (null: the walker's own alone) and builds the cleanup's record.
CleanupResult clean_temp_targets(const std::vector<CleanupTarget>& targets, const EntryRules* rules);

/// The same walks, removing nothing: what a cleanup started now would do.
CleanupPreview preview_temp_targets(const std::vector<CleanupTarget>& targets, const EntryRules* rules);

/// The command: walks every target and totals the counts. Never fails; finding no folder at all is
/// a record with `success` false.
CleanupResult run_safe_cleanup();

} // namespace lumivane
