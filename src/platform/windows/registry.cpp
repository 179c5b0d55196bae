/*
 * Lists, reads, writes and deletes registry values, with the key opened and closed inside the
 * call, so no state lasts between calls. Key paths and value names arrive as WTF-8 and are widened
 * first; text that does not convert is refused. Values read pass through value_of, which keeps the
 * exact bytes in raw beside a readable form in data, while write_value stores raw and ignores
 * data. Failed system calls go through error_of, which folds missing and denied into one refusal
 * and gives other errors a text.
 */
#include "platform/registry.hpp"

#include <windows.h>

#include <array>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/os_error.hpp"
#include "platform/windows/wtf8.hpp"

namespace lumivane::platform {

namespace {

using Kind = RegistryError::Kind;

constexpr std::array<std::pair<DWORD, std::string_view>, 12> kTypeNames{{
    {REG_NONE, "REG_NONE"},
    {REG_SZ, "REG_SZ"},
    {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {REG_BINARY, "REG_BINARY"},
    {REG_DWORD, "REG_DWORD"},
    {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
    {REG_LINK, "REG_LINK"},
    {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_RESOURCE_LIST, "REG_RESOURCE_LIST"},
    {REG_FULL_RESOURCE_DESCRIPTOR, "REG_FULL_RESOURCE_DESCRIPTOR"},
    {REG_RESOURCE_REQUIREMENTS_LIST, "REG_RESOURCE_REQUIREMENTS_LIST"},
    {REG_QWORD, "REG_QWORD"},
}};

// A type without a name keeps its number, so that it is written back as the same type.
std::string type_name(DWORD type) {
    for (const auto& [code, name] : kTypeNames)
        if (code == type)
            return std::string(name);
    return "REG_TYPE_" + std::to_string(type);
}

// Reverses type_name for writing. Names match exactly, including case; an unknown name gives
// nullopt, which write_value turns into a refusal.
std::optional<DWORD> type_code(std::string_view name) {
    for (const auto& [code, known] : kTypeNames)
        if (known == name)
            return code;
    constexpr std::string_view kNumbered = "REG_TYPE_";
    // The bare prefix has no number and is rejected. "REG_TYPE_12" is read digit by digit as 1,
    // then 12.
    if (name.starts_with(kNumbered) && name.size() > kNumbered.size()) {
        DWORD code = 0;
        for (char c : name.substr(kNumbered.size())) {
            if (c < '0' || c > '9' || code > 0xFFFFFFFFu / 10)
                return std::nullopt;
            code = code * 10 + static_cast<DWORD>(c - '0');
        }
        return code;
    }
    return std::nullopt;
}

std::unexpected<RegistryError> refused() {
    return std::unexpected(RegistryError{Kind::refused, {}});
}

// Missing keys and values and denied access read as a plain "no", as from the `reg` tool; anything
// else says what went wrong.
std::unexpected<RegistryError> error_of(LSTATUS status) {
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND || status == ERROR_ACCESS_DENIED)
        return refused();
    return std::unexpected(
        RegistryError{Kind::unavailable, os_error_text({static_cast<int>(status), std::system_category()})});
}

// Owns one open key and closes it on scope exit, which covers the early returns of the methods
// below. Copying is disabled because two owners would close the same key twice.
class Key {
public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (m_key != nullptr)
            ::RegCloseKey(m_key);
    }
    // For the open and create calls to store into. It does not close a key already held, so use it
    // only on an empty Key.
    HKEY* out() { return &m_key; }
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

struct KeyPath {
    HKEY root;
    std::wstring subkey;
};

// Splits a path such as "HKCU\Software\X" into HKEY_CURRENT_USER and "Software\X". Prefixes are
// case-sensitive and include the backslash, so a bare "HKCU" or another root gives nullopt.
std::optional<KeyPath> key_path(std::string_view key) {
    // Not constexpr, because the predefined roots are integers cast to pointers, which a constant
    // expression does not allow.
    const std::array<std::pair<std::string_view, HKEY>, 4> kRoots{{
        {"HKCU\\", HKEY_CURRENT_USER},
        {"HKEY_CURRENT_USER\\", HKEY_CURRENT_USER},
        {"HKLM\\", HKEY_LOCAL_MACHINE},
        {"HKEY_LOCAL_MACHINE\\", HKEY_LOCAL_MACHINE},
    }};
    for (const auto& [prefix, root] : kRoots) {
        if (key.size() >= prefix.size() && key.substr(0, prefix.size()) == prefix) {
            auto subkey = windows::wide_from_wtf8(key.substr(prefix.size()));
            if (!subkey)
                return std::nullopt;
            return KeyPath{root, std::move(*subkey)};
        }
    }
    return std::nullopt;
}

std::expected<void, LSTATUS> open_key(std::string_view key, REGSAM access, Key& out) {
    auto path = key_path(key);
    // A path that cannot be parsed is reported as a missing key, so error_of turns it into a plain
    // refusal.
    if (!path)
        return std::unexpected(ERROR_FILE_NOT_FOUND);
    const LSTATUS status = ::RegOpenKeyExW(path->root, path->subkey.c_str(), 0, access, out.out());
    if (status != ERROR_SUCCESS)
        return std::unexpected(status);
    return {};
}

// Copies the bytes rather than casting the pointer, which avoids relying on their alignment. An
// odd last byte is dropped from the result: 5 bytes give 2 units.
std::wstring units_of(const std::string& bytes) {
    std::wstring units(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(units.data(), bytes.data(), units.size() * sizeof(wchar_t));
    return units;
}

std::string hex(const std::string& bytes, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    // The unsigned type matters: a negative char would index outside the digits.
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

std::string number_text(const std::string& bytes, std::size_t width, bool big_endian) {
    // The registry does not force data to match its type, so a number of the wrong size is shown
    // as plain bytes.
    if (bytes.size() != width)
        return hex(bytes, true);
    unsigned long long number = 0;
    for (std::size_t i = 0; i < width; ++i) {
        // Takes the most significant byte first. The bytes 0A 00 00 00 give 0xa as little-endian
        // and 0xa000000 as big-endian.
        const auto b = static_cast<unsigned char>(bytes[big_endian ? i : width - 1 - i]);
        number = (number << 8) | b;
    }
    std::string digits;
    // Runs at least once, so that zero is shown as 0x0.
    do {
        digits.insert(digits.begin(), "0123456789abcdef"[number & 0xF]);
        number >>= 4;
    } while (number != 0);
    return "0x" + digits;
}

// The data as `reg query` shows it: strings up to their end, the strings of a list joined by "\0",
// numbers in hexadecimal, everything else as hexadecimal bytes.
std::string display_data(DWORD type, const std::string& bytes) {
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_LINK: {
        std::wstring units = units_of(bytes);
        // Stored strings may lack a terminator or carry bytes after it; the text stops at the
        // first one, if there is one.
        if (auto end = units.find(L'\0'); end != std::wstring::npos)
            units.resize(end);
        return windows::wtf8_from_wide(units);
    }
    case REG_MULTI_SZ: {
        std::wstring units = units_of(bytes);
        // Drops the last string's terminator and the list's own, which would otherwise show as
        // empty strings. Empty strings at the end go too; those in the middle stay.
        while (!units.empty() && units.back() == L'\0')
            units.pop_back();
        std::string out;
        // For "a", NUL, "b" the first pass takes units 0 to 1 and moves begin to 2; the second
        // finds no NUL, ends at 3 and adds a literal backslash and 0 before "b". Then begin is 4
        // and the loop ends.
        for (std::size_t begin = 0; begin <= units.size();) {
            const std::size_t end = std::min(units.find(L'\0', begin), units.size());
            if (begin != 0)
                out += "\\0";
            out += windows::wtf8_from_wide(std::wstring_view(units).substr(begin, end - begin));
            begin = end + 1;
        }
        return units.empty() ? std::string() : out;
    }
    case REG_DWORD:
        return number_text(bytes, 4, false);
    case REG_DWORD_BIG_ENDIAN:
        return number_text(bytes, 4, true);
    case REG_QWORD:
        return number_text(bytes, 8, false);
    default:
        return hex(bytes, true);
    }
}

RegistryValue value_of(const std::wstring& name, DWORD type, std::string bytes) {
    RegistryValue value;
    value.name = windows::wtf8_from_wide(name);
    value.type = type_name(type);
    // Has to run before the bytes are moved into raw. This form loses detail, such as anything
    // after a string's terminator, so it cannot stand in for raw.
    value.data = display_data(type, bytes);
    value.raw = std::move(bytes);
    return value;
}

class SystemRegistry final : public Registry {
public:
    std::expected<std::vector<RegistryValue>, RegistryError> list_values(std::string_view key) override {
        Key handle;
        if (auto opened = open_key(key, KEY_QUERY_VALUE, handle); !opened)
            return error_of(opened.error());
        std::vector<RegistryValue> values;
        std::wstring name(256, L'\0');
        std::string data(1024, '\0');
        // The index advances only after a value is stored, so a retry with larger buffers asks for
        // the same value again.
        for (DWORD index = 0;;) {
            // The call overwrites both sizes with what it used, so they are set back to the full
            // capacity on every pass.
            auto name_length = static_cast<DWORD>(name.size());
            auto data_size = static_cast<DWORD>(data.size());
            DWORD type = 0;
            const LSTATUS status = ::RegEnumValueW(handle.get(), index, name.data(), &name_length, nullptr,
                                                   &type, reinterpret_cast<BYTE*>(data.data()), &data_size);
            if (status == ERROR_NO_MORE_ITEMS)
                break;
            if (status == ERROR_MORE_DATA) {
                // Either buffer may be short; names are at most 16383 units, data any size.
                name.resize(32768);
                data.resize(std::max<std::size_t>(data.size() * 2, data_size));
                continue;
            }
            if (status != ERROR_SUCCESS)
                return error_of(status);
            // The lengths cut off leftovers of earlier values, and the copies leave both buffers
            // at full size for the next pass.
            values.push_back(value_of(name.substr(0, name_length), type, data.substr(0, data_size)));
            ++index;
        }
        return values;
    }

    std::expected<RegistryValue, RegistryError> read_value(std::string_view key,
                                                           std::string_view name) override {
        auto wide_name = windows::wide_from_wtf8(name);
        if (!wide_name)
            return refused();
        Key handle;
        if (auto opened = open_key(key, KEY_QUERY_VALUE, handle); !opened)
            return error_of(opened.error());
        std::string data(1024, '\0');
        // Loops rather than retrying once, because another program may enlarge the value between
        // two calls.
        for (;;) {
            auto size = static_cast<DWORD>(data.size());
            DWORD type = 0;
            const LSTATUS status = ::RegQueryValueExW(handle.get(), wide_name->c_str(), nullptr, &type,
                                                      reinterpret_cast<BYTE*>(data.data()), &size);
            if (status == ERROR_MORE_DATA) {
                // On this status the call has put the required byte count in size.
                data.resize(size);
                continue;
            }
            if (status != ERROR_SUCCESS)
                return error_of(status);
            // Trims the spare capacity so that raw holds exactly the stored bytes.
            data.resize(size);
            return value_of(*wide_name, type, std::move(data));
        }
    }

    std::expected<void, RegistryError> write_value(std::string_view key,
                                                   const RegistryValue& value) override {
        auto path = key_path(key);
        auto wide_name = windows::wide_from_wtf8(value.name);
        auto type = type_code(value.type);
        // Everything is checked before the key is created, so a refused write leaves the registry
        // untouched. The size limit is that of the DWORD passed below.
        if (!path || !wide_name || !type || value.raw.size() > 0xFFFFFFFFu)
            return refused();
        Key handle;
        // Opens the key if it exists, otherwise creates it along with missing parents. A key
        // created here remains even if setting the value then fails.
        LSTATUS status = ::RegCreateKeyExW(path->root, path->subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                           nullptr, handle.out(), nullptr);
        if (status != ERROR_SUCCESS)
            return error_of(status);
        // For a string type whose data does not end in a terminator, the registry adds one when the
        // character after the data in the caller's buffer is a terminator; a non-zero one after the data
        // keeps the bytes exactly as given.
        std::string data = value.raw;
        // Two bytes make one wide character. They lie beyond the size passed below, so they are
        // not stored: raw bytes 41 00 go in as 41 00 FF FF with a size of 2.
        data.append("\xFF\xFF");
        status = ::RegSetValueExW(handle.get(), wide_name->c_str(), 0, *type,
                                  reinterpret_cast<const BYTE*>(data.data()),
                                  static_cast<DWORD>(value.raw.size()));
        if (status != ERROR_SUCCESS)
            return error_of(status);
        return {};
    }

    // Removes a single value and leaves the key in place. A value or key that is already missing
    // comes back as refused, not as success.
    std::expected<void, RegistryError> delete_value(std::string_view key, std::string_view name) override {
        auto wide_name = windows::wide_from_wtf8(name);
        if (!wide_name)
            return refused();
        Key handle;
        if (auto opened = open_key(key, KEY_SET_VALUE, handle); !opened)
            return error_of(opened.error());
        if (const LSTATUS status = ::RegDeleteValueW(handle.get(), wide_name->c_str());
            status != ERROR_SUCCESS)
            return error_of(status);
        return {};
    }
};

} // namespace

// The object holds no key or other resource, so creating it cannot reveal whether the registry is
// accessible; that shows at the first call.
std::unique_ptr<Registry> open_system_registry() {
    return std::make_unique<SystemRegistry>();
}

} // namespace lumivane::platform
