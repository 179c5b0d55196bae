#pragma once
// The temporary-folder cleanup: up to four folders named by the environment, each walked once.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cleanup/cleanup_folder_rule.hpp"
#include "platform/file_ops.hpp"
#include "records/records.hpp"

namespace lumivane {

struct CleanupTarget {
    std::string label;
    std::filesystem::path path;
};

/// The folders a cleanup walks, gathered one candidate at a time, with a warning for each candidate
/// the folder rule refused.
class CleanupTargets {
public:
    explicit CleanupTargets(std::vector<ProtectedFolder> protected_list = protected_folders());

    /// Takes (label, path) unless the folder is not an existing directory (links followed), the
    /// folder rule refuses it (a warning then names `variable`), or it is a folder already taken
    /// (by identity, not by spelling: links, case and separators do not make a second folder).
    void add(std::string label, std::string_view variable, const std::filesystem::path& path);

    /// The folders in the order they were taken, less those inside another one of them, which its
    /// walk covers.
    std::vector<CleanupTarget> targets() const;
    const std::vector<std::string>& warnings() const { return m_warnings; }

private:
    struct Taken {
        CleanupTarget target;
        platform::files::FileId id;
        std::string resolved; ///< the folder with its links resolved, as text
    };
    std::vector<ProtectedFolder> m_protected;
    std::vector<Taken> m_taken;
    std::vector<std::string> m_warnings;
};

/// The folders to clean, from TEMP, TMP, LOCALAPPDATA\Temp and WINDIR\Temp in that order; the first
/// name for a folder wins.
CleanupTargets gather_cleanup_targets();

/// The record of a cleanup that found none of its folders, with the refusals among `warnings`.
CleanupResult no_cleanup_targets(const std::vector<std::string>& warnings = {});

class EntryRules;

/// Walks every target with `rules` (null: the walker's own alone) and builds the cleanup's record,
/// with the gathering's `warnings` after its own.
CleanupResult clean_temp_targets(const std::vector<CleanupTarget>& targets, const EntryRules* rules,
                                 const std::vector<std::string>& warnings);

/// The same walks, removing nothing: what a cleanup started now would do.
CleanupPreview preview_temp_targets(const std::vector<CleanupTarget>& targets, const EntryRules* rules,
                                    const std::vector<std::string>& warnings);

/// The command: walks every target and totals the counts. Never fails; finding no folder at all is
/// a record with `success` false.
CleanupResult run_safe_cleanup();

} // namespace lumivane
