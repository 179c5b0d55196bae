#include "platform/environment.hpp"

#include <windows.h>

#include <string>

#include "platform/windows/wtf8.hpp"
#include "text/text.hpp"

namespace lumivane::platform::env {

// The CRT's getenv gives the value in the ANSI code page; the wide call gives the real text.
std::expected<std::string, EnvError> get(std::string_view name) {
    auto wide_name = windows::wide_from_wtf8(name);
    if (!wide_name || wide_name->find(L'\0') != std::wstring::npos)
        return std::unexpected(EnvError::not_set);
    std::wstring value(64, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        DWORD length =
            ::GetEnvironmentVariableW(wide_name->c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return std::unexpected(EnvError::not_set);
            value.clear();
            break;
        }
        if (length < value.size()) {
            value.resize(length);
            break;
        }
        value.resize(length); // the size needed, counting the terminator
    }
    std::string utf8 = windows::wtf8_from_wide(value);
    if (!text::is_valid_utf8(utf8))
        return std::unexpected(EnvError::not_unicode);
    return utf8;
}

} // namespace lumivane::platform::env
