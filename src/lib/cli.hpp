#pragma once
// The command-line front: `lumivane invoke`, `--help`, `--version`.
#include <iosfwd>
#include <string_view>
#include <vector>

#include "lib/command_table.hpp"

namespace lumivane {

/// Runs one command through `table` with a JSON argument text (empty means `{}`), writing as the
/// command line does. Returns the exit code: 0 success, 1 the command's error, 2 refused.
int invoke_command(const CommandTable& table, std::string_view name, std::string_view argument_json,
                   std::ostream& out, std::ostream& err);

/// The usage text of `lumivane --help`.
std::string_view usage_text();

} // namespace lumivane
