#pragma once
// The one conversion between text (UTF-8) and the host's paths. Every path built from text goes
// through here: std::filesystem::path(std::string) reads the ANSI code page on Windows.
#include <filesystem>
#include <string>
#include <string_view>

namespace lumivane::platform {

/// The path that the UTF-8 text names.
std::filesystem::path path_from_utf8(std::string_view utf8);

/// A path as text for the user: UTF-8, with whatever the host's path holds that is not valid
/// Unicode (stray bytes, unpaired surrogates) replaced by U+FFFD.
std::string path_to_utf8(const std::filesystem::path& path);

} // namespace lumivane::platform
