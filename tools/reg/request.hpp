#pragma once
// The command line of the `reg` stand-in: operation, key, options.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

struct KeyName {
    bool machine = false; ///< HKLM rather than HKCU
    std::string path;     ///< below the hive root, "" for the root itself
    std::string display;  ///< the full path as printed: long hive name, then the path as given
};

struct Request {
    std::string operation; ///< "query", "add" or "delete"
    bool help = false;     ///< "/?" was given
    KeyName key;
    std::optional<std::string> value_name; ///< /v
    std::optional<std::string> type;       ///< /t
    std::optional<std::string> data;       ///< /d
    bool force = false;                    ///< /f
};

/// Reads the arguments after the program name; an error text (without "ERROR: ") when they are not
/// a command this stand-in knows.
std::expected<Request, std::string> parse_request(const std::vector<std::string_view>& args);

struct TypedData {
    std::string type;
    std::string data;
};

/// Checks a value's type and data and brings them into the form `reg query` prints.
std::expected<TypedData, std::string> normalized_data(std::string_view type, std::string_view data);

/// The help text for an operation ("" for the tool as a whole).
std::string usage_text(std::string_view operation);

} // namespace standin
