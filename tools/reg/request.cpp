/*
 * Turns the command line of the registry tool into a checked request, and value data into the form
 * in which it is stored. Parsing settles the operation first, then the key, then the options,
 * because the operation decides which options are allowed. Errors come back as finished message
 * text without the "ERROR: " prefix, and nothing here prints or touches a hive. Data is normalized
 * in a separate call, since only adding a value needs it.
 */
#include "request.hpp"

#include <array>
#include <charconv>
#include <cstdint>

#include "ascii.hpp"
#include "hive.hpp"

namespace standin {

namespace {

// An empty operation points to the general help, "REG /?"; "query" gives "REG QUERY /?".
std::unexpected<std::string> syntax_error(std::string_view operation) {
    std::string op = operation.empty() ? "" : " " + ascii_upper(operation);
    return std::unexpected("Invalid syntax.\r\nType \"REG" + op + " /?\" for usage.");
}

// Splits at the first backslash: "hklm\SOFTWARE\App" gives the machine hive, the path
// "SOFTWARE\App" and the display name "HKEY_LOCAL_MACHINE\SOFTWARE\App". Without a backslash the
// path is empty and means the hive's root. The path keeps its letter case, as Hive ignores case on
// lookup.
std::expected<KeyName, std::string> parse_key(std::string_view text) {
    auto slash = text.find('\\');
    std::string hive = ascii_upper(text.substr(0, slash));
    std::string_view path = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
    // One closing backslash is accepted, so "HKCU\Software\" names the same key as
    // "HKCU\Software", and "HKCU\" names the root.
    if (path.ends_with('\\'))
        path.remove_suffix(1);
    KeyName key;
    if (hive == "HKCU" || hive == "HKEY_CURRENT_USER") {
        key.display = "HKEY_CURRENT_USER";
    } else if (hive == "HKLM" || hive == "HKEY_LOCAL_MACHINE") {
        key.machine = true;
        key.display = "HKEY_LOCAL_MACHINE";
    } else {
        return std::unexpected("Invalid key name.\r\nType \"REG /?\" for usage.");
    }
    // The depth limit is enforced here because Hive::create_key leaves it to its caller; a deeper
    // key could be written but would be refused when the file is next read.
    if (path.starts_with('\\') || path.find("\\\\") != std::string_view::npos ||
        key_depth(path) > kMaxKeyDepth)
        return std::unexpected("Invalid key name.\r\nType \"REG /?\" for usage.");
    key.path = std::string(path);
    if (!path.empty())
        key.display += "\\" + key.path;
    return key;
}

// "/v", "-V" and the like as the lower-case letter; nothing for an argument that is no option.
std::optional<std::string> option_name(std::string_view arg) {
    // A lone "/" or "-" is too short to be an option.
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-'))
        return std::nullopt;
    return ascii_lower(arg.substr(1));
}

// "0x1F" gives 31, and "010" gives 10, since a leading zero does not mean octal. The prefix is
// removed by hand because from_chars does not accept it. "0x" alone stays decimal and fails at the
// "x".
template <class Number> std::optional<Number> parse_number(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be used up, so "12abc" is refused. A number too large for the type is an
    // error as well: 4294967296 does not fit 32 bits. For the unsigned types used here, a minus
    // sign is refused too.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

template <class Number> std::string hex(Number value) {
    // A 64-bit number needs at most 16 hexadecimal digits, so to_chars cannot run out of room and
    // its error code needs no check.
    std::array<char, 32> buffer{};
    auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, 16).ptr;
    return "0x" + std::string(buffer.data(), end);
}

} // namespace

std::expected<Request, std::string> parse_request(const std::vector<std::string_view>& args) {
    Request request;
    if (args.empty())
        return syntax_error("");
    request.operation = ascii_lower(args[0]);
    if (request.operation == "/?" || request.operation == "-?") {
        // The empty operation makes usage_text choose the general help.
        request.operation.clear();
        request.help = true;
        return request;
    }
    if (request.operation != "query" && request.operation != "add" && request.operation != "delete")
        return std::unexpected("Invalid syntax.\r\nType \"REG /?\" for usage.");
    if (args.size() == 2 && option_name(args[1]) == "?") {
        request.help = true;
        return request;
    }
    // The key must come directly after the operation, so an option in its place is a syntax error.
    if (args.size() < 2 || option_name(args[1]))
        return syntax_error(request.operation);
    auto key = parse_key(args[1]);
    if (!key)
        return std::unexpected(key.error());
    request.key = std::move(*key);

    // The option letters each operation accepts; "/f" on a query is refused because "f" is missing
    // from its set.
    const std::string_view allowed = request.operation == "query" ? "v"
                                     : request.operation == "add" ? "vtdf"
                                                                  : "vf";
    for (std::size_t i = 2; i < args.size(); ++i) {
        auto option = option_name(args[i]);
        // Options are single letters, so "/ve" is refused. The length test also has to come before
        // the letter is read.
        if (!option || option->size() != 1 || allowed.find((*option)[0]) == std::string_view::npos)
            return syntax_error(request.operation);
        char letter = (*option)[0];
        if (letter == 'f') {
            // Giving an option twice is an error, for "/f" here and for those with a value below.
            if (request.force)
                return syntax_error(request.operation);
            request.force = true;
            continue;
        }
        if (i + 1 == args.size())
            return syntax_error(request.operation);
        // Only "d" can be left for the last case, as `allowed` has ruled out other letters and "f"
        // was handled above.
        std::optional<std::string>& slot = letter == 'v'   ? request.value_name
                                           : letter == 't' ? request.type
                                                           : request.data;
        if (slot)
            return syntax_error(request.operation);
        // Takes the next argument as it stands, even if it starts with a slash or dash, so "/d
        // -quiet" stores "-quiet". The increment keeps the loop from reading it as an option. An
        // empty argument still fills the slot, which is how the default value is named.
        slot = std::string(args[++i]);
    }
    return request;
}

// Numbers are stored as lower-case hexadecimal, so "16" and "0x10" both become "0x10". Text types
// keep their data unchanged. The type is put in upper case first, so "reg_dword" is accepted.
std::expected<TypedData, std::string> normalized_data(std::string_view type, std::string_view data) {
    TypedData typed{ascii_upper(type), std::string(data)};
    const std::string& t = typed.type;
    if (t == "REG_DWORD" || t == "REG_QWORD") {
        auto bad = std::unexpected("Invalid syntax.\r\nSpecify valid numeric value for '/d'.");
        if (t == "REG_DWORD") {
            // Empty data counts as zero and is stored as "0x0"; parse_number itself would refuse
            // it.
            auto value = data.empty() ? std::optional<std::uint32_t>(0) : parse_number<std::uint32_t>(data);
            if (!value)
                return bad;
            typed.data = hex(*value);
        } else {
            auto value = data.empty() ? std::optional<std::uint64_t>(0) : parse_number<std::uint64_t>(data);
            if (!value)
                return bad;
            typed.data = hex(*value);
        }
    } else if (t == "REG_BINARY") {
        // Two digits make one byte, so an odd count is refused. Empty data passes, and "0aff" is
        // stored as "0AFF".
        if (data.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos ||
            data.size() % 2 != 0)
            return std::unexpected("Invalid syntax.\r\nSpecify valid hexadecimal value for '/d'.");
        typed.data = ascii_upper(data);
    } else if (t != "REG_SZ" && t != "REG_EXPAND_SZ" && t != "REG_MULTI_SZ" && t != "REG_NONE") {
        return std::unexpected("Invalid syntax.\r\nType \"REG ADD /?\" for usage.");
    }
    return typed;
}

std::string usage_text(std::string_view operation) {
    if (operation == "query")
        return "\r\nREG QUERY KeyName [/v ValueName]\r\n\r\n  KeyName  HKCU\\Path or HKLM\\Path (long names "
               "such as "
               "HKEY_CURRENT_USER too)\r\n  /v       show one value instead of the whole key\r\n";
    if (operation == "add")
        return "\r\nREG ADD KeyName [/v ValueName] [/t Type] [/d Data] [/f]\r\n\r\n  Creates missing keys. "
               "Types: "
               "REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ,\r\n  REG_DWORD, REG_QWORD, REG_BINARY, "
               "REG_NONE.\r\n"
               "  /f       overwrite an existing value without asking\r\n";
    if (operation == "delete")
        return "\r\nREG DELETE KeyName [/v ValueName] [/f]\r\n\r\n  Without /v the key and everything below "
               "it is "
               "deleted.\r\n  /f       delete without asking\r\n";
    // Reached for the empty operation, the general help.
    return "\r\nREG Operation [Parameter List]\r\n\r\n  Operation  [ QUERY | ADD | DELETE ]\r\n\r\n"
           "This is LumiVane's stand-in for the registry tool. It keeps HKCU in the user's data folder "
           "and\r\n"
           "HKLM in /var/lib/lumivane, or both in $LUMIVANE_STANDIN_DIR when that is set.\r\n"
           "Type \"REG Operation /?\" for help on one operation.\r\n";
}

} // namespace standin
