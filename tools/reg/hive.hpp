#pragma once
// One registry hive of the `reg` stand-in: keys with their values, kept as a small text file.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
    /// The lower-case name of each value to its place in `values`; kept by Hive's value functions.
    std::unordered_map<std::string, std::size_t> value_index;
};

/// Keys deeper than this are refused, as the registry refuses them: a hive stays small enough to
/// hold every key with all its parents.
inline constexpr std::size_t kMaxKeyDepth = 512;

/// The number of components of a key path ("" has none).
std::size_t key_depth(std::string_view path);

/// Keys are found by path and values by name without regard to ASCII letter case, as the registry does.
/// Both are looked up through hash indexes, so a hive of many keys or values reads in linear time.
class Hive {
public:
    Hive();

    /// A hive that has never been written: the Run key exists and is empty, as on a fresh system.
    static Hive fresh();
    /// Reads the file form; nothing when the text is not a hive. A key must follow its parent, as
    /// `serialize` writes them, and be at most `kMaxKeyDepth` deep.
    static std::optional<Hive> parse(std::string_view text);
    std::string serialize() const;

    RegKey* find_key(std::string_view path);
    /// The key, created with every missing parent (the caller keeps `path` within `kMaxKeyDepth`).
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
    RegKey& append_key(std::string path);
    void rebuild_key_index();

    std::vector<RegKey> m_keys;
    std::unordered_map<std::string, std::size_t> m_key_index; ///< lower-case path to place in m_keys
};

} // namespace standin
