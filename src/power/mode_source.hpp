#pragma once
// The performance mode of this run's layout: the power schemes through `powercfg` on Windows (and in
// the Windows layout on Linux), power-profiles-daemon on the Linux desktop. Each OS folder holds the
// one that builds there.
#include <expected>
#include <string>
#include <string_view>

#include "records/records.hpp"

namespace lumivane {

/// The mode now active, with the modes this system offers.
std::expected<PerformanceModeInfo, std::string> current_performance_mode();

/// Makes `mode` (any letter case) the active one and reads the mode back.
std::expected<PerformanceModeInfo, std::string> change_performance_mode(std::string_view mode);

} // namespace lumivane
