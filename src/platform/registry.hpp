#pragma once
// The registry as the startup manager uses it: list a key's values, read, write and delete one value.
// Two routes stand behind it: the system's own registry calls where there is a registry (Windows),
// and the `reg` tool everywhere (startup/reg_tool_registry.hpp).
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane::platform {

/// One value of a key.
struct RegistryValue {
    std::string name; ///< as the route reads it; handed back unchanged to read, write or delete it
    std::string type; ///< "REG_SZ", "REG_EXPAND_SZ" and so on
    std::string data; ///< the data as text for people (UTF-8), as `reg query` shows it; may be empty
    /// The data as the route stores it, written back unchanged: the exact bytes for the system's
    /// registry, the text itself for the tool.
    std::string raw;
};

struct RegistryError {
    enum class Kind : std::uint8_t {
        unavailable, ///< the registry could not be asked at all; `message` says why
        refused,     ///< asked, and it said no: the key or value is not there, or may not be written
        unusable,    ///< the value is there but cannot be carried exactly; `message` says so in full
    };
    Kind kind = Kind::refused;
    std::string message;
};

class Registry {
public:
    virtual ~Registry() = default;
    /// Every value of `key` ("HKCU\\…" or "HKLM\\…"), in the order the registry lists them.
    virtual std::expected<std::vector<RegistryValue>, RegistryError> list_values(std::string_view key) = 0;
    /// The value `name` of `key`.
    virtual std::expected<RegistryValue, RegistryError> read_value(std::string_view key,
                                                                   std::string_view name) = 0;
    /// Writes `value` (read by this route) to `key`, creating the key and replacing a value of that name.
    virtual std::expected<void, RegistryError> write_value(std::string_view key,
                                                           const RegistryValue& value) = 0;
    virtual std::expected<void, RegistryError> delete_value(std::string_view key, std::string_view name) = 0;
};

/// The system's own registry, or nothing on a system without one.
std::unique_ptr<Registry> open_system_registry();

} // namespace lumivane::platform
