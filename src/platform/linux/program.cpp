/*
 * Finds the folder of the running executable through the /proc/self/exe link and looks up symbols
 * in shared libraries, returning failures as text.
 */
#include "platform/program.hpp"

#include <dlfcn.h>

#include <system_error>

namespace lumivane::platform {

std::expected<std::filesystem::path, std::string> executable_dir() {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::unexpected("cannot find the program's own folder: " + error.message());
    return exe.parent_path();
}

std::expected<void*, std::string> load_library_symbol(const std::filesystem::path& file, const char* symbol) {
    // RTLD_NOW resolves the library's undefined symbols here, so a missing one fails this call,
    // not a later one.
    void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return std::unexpected(std::string(::dlerror()));
    void* address = ::dlsym(library, symbol);
    if (address == nullptr)
        return std::unexpected(std::string(::dlerror()));
    return address;
}

} // namespace lumivane::platform
