#pragma once
// State files of the stand-in tools: where they live, reading them, and changing them atomically
// under a lock so that concurrent runs never lose a write.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace standin {

/// A failure to print on standard error (without line end).
struct Failure {
    std::string message;
};

/// The folder of per-user state: $LUMIVANE_STANDIN_DIR when set, else the user's data folder
/// ($XDG_DATA_HOME, or ~/.local/share) + "/lumivane-standins". A failure when none of the three
/// variables is set: the state is never put in a shared folder another user could prepare.
std::expected<std::filesystem::path, Failure> user_state_dir();

/// The folder of machine-wide state: $LUMIVANE_STANDIN_DIR when set, else /var/lib/lumivane, which
/// only an administrator may write.
std::filesystem::path machine_state_dir();

/// The largest state file that is read; a larger one is refused rather than read into memory.
inline constexpr long long kMaxStateSize = 64LL * 1024 * 1024;

/// The file's content, or nothing when it does not exist yet. Anything but a regular file (a FIFO, a
/// device, a folder) and a file above `kMaxStateSize` is refused without blocking or reading it.
std::expected<std::optional<std::string>, Failure> read_state(const std::filesystem::path& file);

/// Turns the current content (nothing when there is no file yet) into the new one.
using Change = std::function<std::expected<std::string, Failure>(const std::optional<std::string>& current)>;

/// Applies `change` under an exclusive lock and replaces the file in one step (temporary file, then
/// rename). A folder or file the user may not write gives "Access is denied.". When `change` fails,
/// nothing is written and its failure is returned.
std::expected<void, Failure> update_state(const std::filesystem::path& file, const Change& change);

} // namespace standin
