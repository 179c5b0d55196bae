/*
 * Turns error codes into readable text that ends in the number, and captures the calling thread's
 * last error for it. Capture has to come right after the failed call, since later system calls may
 * overwrite that value.
 */
#include "platform/os_error.hpp"

#include <windows.h>

#include "platform/windows/wtf8.hpp"

namespace lumivane::platform {

std::string os_error_text(const std::error_code& error) {
    // Other categories number their errors differently, so the system's message table would
    // describe an unrelated error.
    if (error.category() != std::system_category())
        return error.message() + " (os error " + std::to_string(error.value()) + ")";
    wchar_t* buffer = nullptr;
    // The system allocates the text and stores its address through the cast pointer; on failure
    // the length is 0 and the pointer stays null.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error.value()), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message(buffer != nullptr ? buffer : L"", length);
    ::LocalFree(buffer);
    // The system's messages end in a line break (and often a full stop before it).
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    if (message.empty())
        message = L"Unknown error";
    return windows::wtf8_from_wide(message) + " (os error " + std::to_string(error.value()) + ")";
}

std::error_code last_os_error() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

} // namespace lumivane::platform
