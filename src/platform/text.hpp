#pragma once
// Text helpers plus the one that needs the host's path representation.
#include <filesystem>
#include <string>

#include "text/text.hpp"

namespace lumivane::text {

/// A path as text for the user: the host's path bytes with anything that is not valid UTF-8
/// replaced by U+FFFD.
std::string from_path(const std::filesystem::path& path);

} // namespace lumivane::text
