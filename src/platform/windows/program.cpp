#include "platform/program.hpp"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/os_error.hpp"
#include "platform/windows/wtf8.hpp"

namespace lumivane::platform {

std::expected<std::filesystem::path, std::string> executable_dir() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::unexpected("cannot find the program's own folder: " + os_error_text(last_os_error()));
        // A full buffer means the name may have been cut; try again with more room.
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path).parent_path();
        }
        if (path.size() >= 32768)
            return std::unexpected(std::string("cannot find the program's own folder: name too long"));
        path.resize(path.size() * 2);
    }
}

std::expected<void*, std::string> load_library_symbol(const std::filesystem::path& file, const char* symbol) {
    // Only the named file, and its own dependencies from its folder or the system's: never the
    // current folder.
    HMODULE library = ::LoadLibraryExW(file.c_str(), nullptr,
                                       LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (library == nullptr)
        return std::unexpected(os_error_text(last_os_error()));
    auto address = ::GetProcAddress(library, symbol);
    if (address == nullptr)
        return std::unexpected(os_error_text(last_os_error()));
    return reinterpret_cast<void*>(address);
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr)
        return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(windows::wtf8_from_wide(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

void use_binary_standard_streams() {
    // A GUI program started from Explorer has no standard handles, and the C runtime treats setting
    // the mode of a stream without one as an invalid parameter.
    const auto set_binary = [](FILE* stream, DWORD which) {
        HANDLE handle = ::GetStdHandle(which);
        const int descriptor = ::_fileno(stream);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE && descriptor >= 0)
            ::_setmode(descriptor, _O_BINARY);
    };
    set_binary(stdout, STD_OUTPUT_HANDLE);
    set_binary(stderr, STD_ERROR_HANDLE);
}

} // namespace lumivane::platform
