#pragma once
// The registry places the startup manager works on, the four `reg` operations on them, and the
// registry route over the `reg` tool.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.hpp"
#include "runner/tool_output.hpp"
#include "runner/tool_runner.hpp"

namespace lumivane {

/// One hive's Run key and our store of its switched-off entries.
struct RunKey {
    std::string_view run_key;   ///< the key Windows starts programs from
    std::string_view store_key; ///< where a switched-off entry of this hive is kept
    std::string_view hive;      ///< "hkcu", "hklm" or "hklm32", as it stands in item ids
    std::string_view scope;     ///< "user" or "machine"
    std::string_view source;    ///< the label shown for its items
    /// Where Windows' own startup setting keeps its on/off for the key's entries (read, never
    /// written); a second place or "" when there is none.
    std::string_view approval_key;
    std::string_view approval_key_2;
};

inline constexpr RunKey kUserRunKey{
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
    "HKCU\\Software\\LumiVane\\StartupDisabled",
    "hkcu",
    "user",
    "Registry (Current User)",
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run",
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run32"};
inline constexpr RunKey kMachineRunKey{
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
    "HKLM\\Software\\LumiVane\\StartupDisabled",
    "hklm",
    "machine",
    "Registry (Machine)",
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run",
    ""};
/// The machine-wide entries of 32-bit programs: on 64-bit Windows a 32-bit program's view of the
/// machine Run key is this key, and we keep its switched-off entries in a store of their own so that
/// switching one on puts it back where it came from.
inline constexpr RunKey kMachine32RunKey{
    "HKLM\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
    "HKLM\\Software\\LumiVane\\StartupDisabled32",
    "hklm32",
    "machine",
    "Registry (Machine, 32-bit)",
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run32",
    ""};
/// Windows' own on/off for the files of the user's and the all-users Startup folder.
inline constexpr std::string_view kUserFolderApprovalKey =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\StartupFolder";
inline constexpr std::string_view kMachineFolderApprovalKey =
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\StartupFolder";

/// The Run keys in listing order.
inline constexpr const RunKey* kRunKeys[] = {&kUserRunKey, &kMachineRunKey, &kMachine32RunKey};

/// `reg query KEY`: all values of a key (captured).
ToolRun reg_list_key(ToolRunner& runner, std::string_view key);
/// `reg query KEY /v NAME`: one value of a key (captured).
ToolRun reg_read_value(ToolRunner& runner, std::string_view key, std::string_view name);
/// `reg add KEY /v NAME /t TYPE /d DATA /f`: writes one value, creating the key (waited).
ToolRun reg_write_value(ToolRunner& runner, std::string_view key, std::string_view name,
                        std::string_view type, std::string_view data);
/// `reg delete KEY /v NAME /f` (waited).
ToolRun reg_delete_value(ToolRunner& runner, std::string_view key, std::string_view name);

/// The value lines of a key listing, in output order: each line is trimmed for the test, the key's
/// own line and subkey lines (beginning "HKEY_") are left out, and the untrimmed line is parsed so
/// the tool's column layout is kept.
std::vector<RegValueLine> listed_values(std::string_view output_bytes);

/// The registry through the `reg` tool: what it prints is parsed back, and a value is refused
/// (`unusable`) unless `reg add` can write it back exactly. A run that cannot be started is
/// `unavailable` with the runner's error text; a run that fails is `refused`.
class RegToolRegistry final : public platform::Registry {
public:
    explicit RegToolRegistry(ToolRunner& runner) : m_runner(runner) {}
    std::expected<std::vector<platform::RegistryValue>, platform::RegistryError>
    list_values(std::string_view key) override;
    std::expected<platform::RegistryValue, platform::RegistryError>
    read_value(std::string_view key, std::string_view name) override;
    std::expected<void, platform::RegistryError> write_value(std::string_view key,
                                                             const platform::RegistryValue& value) override;
    std::expected<void, platform::RegistryError> delete_value(std::string_view key,
                                                              std::string_view name) override;

private:
    ToolRunner& m_runner;
};

/// The registry the commands use: the system's own where there is one, else the `reg` tool through
/// `runner`.
std::unique_ptr<platform::Registry> default_registry(ToolRunner& runner);

} // namespace lumivane
