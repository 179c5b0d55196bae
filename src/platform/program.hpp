#pragma once
// The running program itself: where it lies, and loading a module of ours beside it.
#include <expected>
#include <filesystem>
#include <string>

namespace lumivane::platform {

/// The folder that holds the running executable.
std::expected<std::filesystem::path, std::string> executable_dir();

/// Loads the shared library `file` and returns the address of its `symbol`. The library stays
/// loaded until the process ends. The error says what failed, in the loader's words.
std::expected<void*, std::string> load_library_symbol(const std::filesystem::path& file, const char* symbol);

} // namespace lumivane::platform
