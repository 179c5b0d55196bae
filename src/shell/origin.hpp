#pragma once
// The address the page is served under when the user starts the app: a host name drawn once per user
// at random under .localhost, with a remembered port, both kept in the user's settings folder. The page's
// local storage belongs to that origin, so it lasts from one start to the next, and no other local
// program can have served a page (or left a service worker) on an origin nobody else knows.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace lumivane::shell {

struct Origin {
    std::string host; ///< "<random>.localhost", lower case
    unsigned port = 0;
};

/// Ports drawn for a new origin lie here: above the well-known services most machines run and below
/// the ranges Linux (32768 up) and Windows (49152 up) hand out to outgoing connections.
inline constexpr unsigned kFirstDrawnPort = 20000;
inline constexpr unsigned kEndDrawnPort = 32000;

/// The user's settings folder: %LOCALAPPDATA%\LumiVane on Windows; $XDG_DATA_HOME/lumivane, or
/// ~/.local/share/lumivane, elsewhere. The error says which variable is missing.
std::expected<std::filesystem::path, std::string> settings_folder();

/// The origin remembered in `folder`, or a new one drawn and remembered there when there is none (or
/// what is there is not one of ours).
std::expected<Origin, std::string> load_or_make_origin(const std::filesystem::path& folder);

/// Remembers `origin` in `folder`, replacing what was there in one step.
std::expected<void, std::string> remember_origin(const std::filesystem::path& folder, const Origin& origin);

/// A port from the drawn range, at random.
std::expected<unsigned, std::string> draw_port();

/// Whether `text` reads as an origin file of ours; exposed for the tests.
std::expected<Origin, std::string> parse_origin(std::string_view text);

} // namespace lumivane::shell
