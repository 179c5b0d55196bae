/*
 * Remembers the host name and port a page is served at, so that later starts can use the same
 * ones; browsers tie a page's local storage to both. load_or_make_origin reads them from a small
 * text file, and draws and saves a new pair when parse_origin accepts nothing there. What
 * remember_origin writes, parse_origin must accept, so the two change together.
 */
#include "shell/origin.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/environment.hpp"
#include "platform/paths.hpp"
#include "platform/random.hpp"

namespace lumivane::shell {

namespace fs = std::filesystem;

namespace {

constexpr const char* kOriginFile = "origin";
constexpr std::string_view kHostSuffix = ".localhost";
// 120 random bits, in letters and digits a host name may hold.
constexpr std::size_t kNameCharacters = 24;
// 32 characters, a divisor of 256, so taking a random byte modulo the length favours none of them:
// byte 37 gives index 5, the letter f.
constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz234567";

std::expected<std::string, std::string> draw_host() {
    unsigned char bytes[kNameCharacters];
    if (auto filled = platform::fill_random(bytes); !filled)
        return std::unexpected("cannot draw a host name: " + filled.error());
    std::string host = "lv-";
    for (unsigned char b : bytes)
        host.push_back(kAlphabet[b % kAlphabet.size()]);
    host += kHostSuffix;
    return host;
}

// Looser than draw_host: a single label of 4 to 63 characters passes, with or without the "lv-"
// start. 63 is the longest label DNS allows; a dot or a capital letter in it is refused.
bool valid_host(std::string_view host) {
    if (!host.ends_with(kHostSuffix) || host.size() <= kHostSuffix.size() + 3 ||
        host.size() > 63 + kHostSuffix.size())
        return false;
    for (char c : host.substr(0, host.size() - kHostSuffix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

std::expected<fs::path, std::string> folder_under(std::string_view variable, std::string_view below) {
    auto value = platform::env::get(variable);
    if (!value || value->empty())
        return std::unexpected(std::string(variable) + " is not set");
    fs::path base = platform::path_from_utf8(*value);
    // A relative path would depend on the directory the program was started in.
    if (!base.is_absolute())
        return std::unexpected(std::string(variable) + " is not an absolute path");
    return base / platform::path_from_utf8(below);
}

} // namespace

std::expected<fs::path, std::string> settings_folder() {
#ifdef _WIN32
    return folder_under("LOCALAPPDATA", "LumiVane");
#else
    // Unset, empty and relative values all fall through to HOME.
    if (auto data = folder_under("XDG_DATA_HOME", "lumivane"))
        return data;
    auto home = folder_under("HOME", ".local/share/lumivane");
    if (!home)
        return std::unexpected("no settings folder: neither XDG_DATA_HOME nor HOME is set");
    return home;
#endif
}

std::expected<Origin, std::string> parse_origin(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::string host_line;
    std::string port_line;
    // Lines after the second are ignored; a carriage return left at the end of either line fails
    // the checks below.
    if (!std::getline(in, host_line) || !std::getline(in, port_line))
        return std::unexpected(std::string("the origin file has fewer than two lines"));
    if (!host_line.starts_with("host=") || !port_line.starts_with("port="))
        return std::unexpected(std::string("the origin file does not name a host and a port"));
    Origin origin{host_line.substr(5), 0};
    if (!valid_host(origin.host))
        return std::unexpected("the remembered host name '" + origin.host + "' is not one of ours");
    std::string digits = port_line.substr(5);
    // At most five digits, so stoul cannot throw; 99999 passes here and is refused by the range
    // test.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::unexpected("the remembered port '" + digits + "' is not a number");
    origin.port = static_cast<unsigned>(std::stoul(digits));
    if (origin.port == 0 || origin.port > 65535)
        return std::unexpected("the remembered port " + digits + " is out of range");
    return origin;
}

std::expected<unsigned, std::string> draw_port() {
    unsigned char bytes[4];
    if (auto filled = platform::fill_random(bytes); !filled)
        return std::unexpected("cannot draw a port: " + filled.error());
    // Widened to unsigned before the shift, since a byte of 128 or more moved up 24 places would
    // not fit an int. Bytes 0, 0, 1, 2 give 258.
    unsigned value =
        (unsigned{bytes[0]} << 24) | (unsigned{bytes[1]} << 16) | (unsigned{bytes[2]} << 8) | bytes[3];
    return kFirstDrawnPort + value % (kEndDrawnPort - kFirstDrawnPort);
}

std::expected<void, std::string> remember_origin(const fs::path& folder, const Origin& origin) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return std::unexpected("cannot make the settings folder " + platform::path_to_utf8(folder) + ": " +
                               error.message());
#ifndef _WIN32
    // What the folder holds is the user's own: the host name is what keeps other users off the origin.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
#endif
    fs::path file = folder / kOriginFile;
    // Written beside the real file and then renamed over it, so a write that fails leaves the old
    // origin whole.
    fs::path next = folder / (std::string(kOriginFile) + ".new");
    {
        std::ofstream out(next, std::ios::binary | std::ios::trunc);
        out << "host=" << origin.host << "\nport=" << origin.port << "\n";
        // Closing flushes the buffer, so a full disk shows in the test that follows.
        out.close();
        if (!out)
            return std::unexpected("cannot write " + platform::path_to_utf8(next));
    }
    fs::rename(next, file, error);
    if (error)
        return std::unexpected("cannot replace " + platform::path_to_utf8(file) + ": " + error.message());
    return {};
}

std::expected<Origin, std::string> load_or_make_origin(const fs::path& folder) {
    std::ifstream in(folder / kOriginFile, std::ios::binary);
    if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        // A damaged file counts as a missing one: the reason is dropped and a new pair replaces
        // it.
        if (auto origin = parse_origin(text.str()))
            return origin;
    }
    auto host = draw_host();
    if (!host)
        return std::unexpected(host.error());
    auto port = draw_port();
    if (!port)
        return std::unexpected(port.error());
    Origin origin{*host, *port};
    // An origin that cannot be saved is not handed out, as the next start would not find it.
    if (auto saved = remember_origin(folder, origin); !saved)
        return std::unexpected(saved.error());
    return origin;
}

} // namespace lumivane::shell
