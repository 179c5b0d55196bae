#pragma once
// The running program itself: where it lies, and loading a module of ours beside it.
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace lumivane::platform {

/// The folder that holds the running executable.
std::expected<std::filesystem::path, std::string> executable_dir();

/// Loads the shared library `file` and returns the address of its `symbol`. The library stays
/// loaded until the process ends. The error says what failed, in the loader's words.
std::expected<void*, std::string> load_library_symbol(const std::filesystem::path& file, const char* symbol);

/// The program's arguments as UTF-8, its own name first. Windows hands `main` them in the ANSI code
/// page, which loses any character outside it; there they are read from the wide command line.
std::vector<std::string> utf8_arguments(int argc, char** argv);

/// Makes standard output and error carry bytes unchanged: no "\n" to "\r\n" translation on Windows.
void use_binary_standard_streams();

} // namespace lumivane::platform
