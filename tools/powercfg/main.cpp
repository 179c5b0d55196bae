// `powercfg`: a stand-in for the Windows power-scheme tool on hosts that have none. It knows the three
// standard schemes, prints the active one as the real tool does and keeps the choice in a state file
// (see state_file.hpp for where). A fresh state is Balanced.
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "ascii.hpp"
#include "state_file.hpp"

namespace {

using namespace standin;

// The views point at string literals, so a scheme owns no text and stays valid for the whole run.
// `guid` and `alias` must be written in lower case, because find_scheme lowers only the text it is
// given.
struct Scheme {
    std::string_view guid;
    std::string_view name;
    std::string_view alias;
};

// The order matters: the first entry is the scheme reported when no choice is stored, and
// list_schemes prints the entries in this order.
constexpr std::array<Scheme, 3> kSchemes{{
    {"381b4222-f694-41f0-9685-ff5bb260df2e", "Balanced", "scheme_balanced"},
    {"8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c", "High performance", "scheme_min"},
    {"a1841308-3541-4fab-bc81-f71556f20b4a", "Power saver", "scheme_max"},
}};

void out(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// Flushes standard output first, so text printed earlier comes before the error when both streams
// go to one terminal. Returns 1 so that a caller can report and hand back the exit code in one
// statement.
int fail(std::string_view message) {
    std::fflush(stdout);
    std::string line = std::string(message) + "\r\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 1;
}

int invalid_parameters() {
    return fail("Invalid Parameters -- try \"/?\" for help");
}

std::expected<std::filesystem::path, Failure> state_file() {
    auto dir = user_state_dir();
    if (!dir)
        return std::unexpected(dir.error());
    return *dir / "power-scheme";
}

// Letter case does not count: "SCHEME_MIN" is lowered to "scheme_min" and gives High performance.
// The result points into the static table, so it does not expire; null means that neither a GUID
// nor an alias matched.
const Scheme* find_scheme(std::string_view guid_or_alias) {
    std::string wanted = ascii_lower(guid_or_alias);
    for (const auto& scheme : kSchemes) {
        if (wanted == scheme.guid || wanted == scheme.alias)
            return &scheme;
    }
    return nullptr;
}

// The active scheme's identifier as stored; a file may name a scheme of the user's own, which is shown
// with the name after the identifier in the file, or "Custom".
std::string scheme_line(std::string_view stored) {
    // The identifier ends at the first blank or line break, which also cuts off the newline that
    // set_active stores.
    std::string_view guid = stored.substr(0, stored.find_first_of(" \t\r\n"));
    std::string name = "Custom";
    if (const Scheme* scheme = find_scheme(guid)) {
        name = scheme->name;
    } else if (auto space = stored.find(' '); space != std::string_view::npos) {
        // Stored text "1234 Gaming\n" gives the name "Gaming". An identifier from the table does
        // not reach this branch, so its built-in name wins over one in the file.
        std::string_view rest = stored.substr(space + 1);
        name = std::string(rest.substr(0, rest.find_first_of("\r\n")));
    }
    return "Power Scheme GUID: " + std::string(guid) + "  (" + name + ")";
}

// Touches `status` only on failure, after the message has gone to stderr; callers return it when
// the result is empty.
std::optional<std::string> active(int& status) {
    auto file = state_file();
    if (!file) {
        status = fail(file.error().message);
        return std::nullopt;
    }
    auto content = read_state(*file);
    if (!content) {
        status = fail(content.error().message);
        return std::nullopt;
    }
    // Having no stored content is the normal first run, not an error.
    return content->value_or(std::string(kSchemes[0].guid));
}

int get_active_scheme() {
    int status = 0;
    auto stored = active(status);
    if (!stored)
        return status;
    out(scheme_line(*stored) + "\r\n");
    return 0;
}

int list_schemes() {
    int status = 0;
    auto stored = active(status);
    if (!stored)
        return status;
    std::string active_guid = ascii_lower(stored->substr(0, stored->find_first_of(" \t\r\n")));
    std::string text = "\r\nExisting Power Schemes (* Active)\r\n-----------------------------------\r\n";
    for (const auto& scheme : kSchemes) {
        text += "Power Scheme GUID: " + std::string(scheme.guid) + "  (" + std::string(scheme.name) + ")";
        // When the stored scheme is not one of the table's, no line gets the star.
        text += scheme.guid == active_guid ? " *\r\n" : "\r\n";
    }
    out(text);
    return 0;
}

int set_active(std::string_view argument) {
    const Scheme* scheme = find_scheme(argument);
    if (scheme == nullptr)
        return fail("The power scheme, subgroup or setting specified does not exist.");
    auto file = state_file();
    if (!file)
        return fail(file.error().message);
    // The previous content is ignored, since the new line replaces it whole. The GUID is stored
    // even when an alias was given, so "/S SCHEME_MAX" writes the Power saver GUID.
    auto done =
        update_state(*file, [&](const std::optional<std::string>&) -> std::expected<std::string, Failure> {
            return std::string(scheme->guid) + "\n";
        });
    if (!done)
        return fail(done.error().message);
    return 0;
}

std::string_view usage() {
    return "\r\nPOWERCFG /COMMAND [ARGUMENTS]\r\n\r\n"
           "  /LIST, /L              lists the power schemes\r\n"
           "  /GETACTIVESCHEME       shows the active power scheme\r\n"
           "  /SETACTIVE, /S SCHEME  makes a scheme active: its GUID, SCHEME_MIN (High performance),\r\n"
           "                         SCHEME_BALANCED or SCHEME_MAX (Power saver)\r\n\r\n"
           "This is LumiVane's stand-in for the power-scheme tool. It keeps the active scheme in the "
           "user's\r\n"
           "data folder, or in $LUMIVANE_STANDIN_DIR when that is set.\r\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return invalid_parameters();
    std::string_view first = argv[1];
    // A command needs a slash or dash and at least one more character, so "/" alone is refused.
    if (first.size() < 2 || (first[0] != '/' && first[0] != '-'))
        return invalid_parameters();
    std::string command = ascii_lower(first.substr(1));
    if (command == "?") {
        out(usage());
        return 0;
    }
    // Each command demands its exact argument count, so "/LIST extra" falls through to the
    // invalid-parameters message.
    if ((command == "getactivescheme") && argc == 2)
        return get_active_scheme();
    if ((command == "list" || command == "l") && argc == 2)
        return list_schemes();
    if ((command == "setactive" || command == "s") && argc == 3)
        return set_active(argv[2]);
    return invalid_parameters();
}
