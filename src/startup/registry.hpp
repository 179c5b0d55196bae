#pragma once
// The registry places the startup manager works on, and the four `reg` operations on them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/tool_output.hpp"
#include "runner/tool_runner.hpp"

namespace lumivane {

/// One hive's Run key and our store of its switched-off entries.
struct RunKey {
    std::string_view run_key;   ///< the key Windows starts programs from
    std::string_view store_key; ///< where a switched-off entry of this hive is kept
    std::string_view hive;      ///< "hkcu" or "hklm", as it stands in item ids
    std::string_view scope;     ///< "user" or "machine"
    std::string_view source;    ///< the label shown for its items
};

inline constexpr RunKey kUserRunKey{"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                    "HKCU\\Software\\LumiVane\\StartupDisabled", "hkcu", "user",
                                    "Registry (Current User)"};
inline constexpr RunKey kMachineRunKey{"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                       "HKLM\\Software\\LumiVane\\StartupDisabled", "hklm", "machine",
                                       "Registry (Machine)"};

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

} // namespace lumivane
