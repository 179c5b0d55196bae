#pragma once
// The operating system's own reference to an open object (a descriptor on POSIX, a HANDLE on
// Windows) and the one owner type for it. Portable code holds handles only through UniqueHandle.
#include <utility>

namespace lumivane::platform {

#ifdef _WIN32
using NativeHandle = void*;
/// No handle. Windows code turns INVALID_HANDLE_VALUE into this before wrapping a handle.
inline constexpr NativeHandle kNoHandle = nullptr;
#else
using NativeHandle = int;
inline constexpr NativeHandle kNoHandle = -1;
#endif

/// Closes `handle`; errors are ignored, there is nothing left to do about them.
void close_native_handle(NativeHandle handle) noexcept;

/// Owns one handle; moves, never copies, and closes it on destruction.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(NativeHandle handle) : m_handle(handle) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : m_handle(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ~UniqueHandle() { reset(); }

    NativeHandle get() const { return m_handle; }
    bool valid() const { return m_handle != kNoHandle; }
    explicit operator bool() const { return valid(); }
    NativeHandle release() { return std::exchange(m_handle, kNoHandle); }
    void reset(NativeHandle handle = kNoHandle) {
        if (valid())
            close_native_handle(m_handle);
        m_handle = handle;
    }

private:
    NativeHandle m_handle = kNoHandle;
};

} // namespace lumivane::platform
