#pragma once
// One registry hive of the `reg` stand-in: keys with their values, kept as a small text file.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

struct RegValue {
    std::string name;
    std::string type; ///< REG_SZ and the like, upper case
    std::string data; ///< as `reg query` prints it
};

struct RegKey {
    std::string path; ///< below the hive root, components joined by "\"; "" is the root
    std::vector<RegValue> values;
};

/// Keys are found by path and values by name without regard to ASCII letter case, as the registry does.
class Hive {
public:
    Hive() { m_keys.push_back({"", {}}); }

    /// A hive that has never been written: the Run key exists and is empty, as on a fresh system.
    static Hive fresh();
    /// Reads the file form; nothing when the text is not a hive.
    static std::optional<Hive> parse(std::string_view text);
    std::string serialize() const;

    RegKey* find_key(std::string_view path);
    /// The key, created with every missing parent.
    RegKey& create_key(std::string_view path);
    /// The names of the key's direct subkeys, sorted without regard to case.
    std::vector<std::string> subkeys(std::string_view path) const;
    /// Removes the key and everything below it; false when it does not exist.
    bool remove_key(std::string_view path);

    static RegValue* find_value(RegKey& key, std::string_view name);
    /// Sets a value, keeping its place when it already exists.
    static void set_value(RegKey& key, RegValue value);
    static bool remove_value(RegKey& key, std::string_view name);

private:
    std::vector<RegKey> m_keys;
};

} // namespace standin
