#pragma once
// Who may call. The address that starts the page (on a command line or in a printed link) carries a
// one-time secret; the page trades it once, at POST /session, for a session cookie (HttpOnly,
// SameSite=Strict, Path=/), and from then on each call needs that cookie and the X-LumiVane-Call
// header. A page of another origin can send neither: the header makes its request need a preflight,
// which the server refuses, and the cookie is not sent for a request another site starts. A secret that
// was traded is refused from then on, so one read off a command line later is worth nothing.
#include <atomic>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/call.hpp"

namespace lumivane::shell {

inline constexpr std::string_view kSessionPath = "/session";
/// The header that carries the one-time secret to /session.
inline constexpr const char* kLinkSecretHeader = "X-LumiVane-Token";

class Sessions {
public:
    /// `first_link` is the secret of the address printed at start; `port` names the cookie, so servers
    /// on other ports of the same host name keep their own sessions.
    Sessions(std::string first_link, unsigned port);

    /// A further one-time secret, for another address to open.
    std::expected<std::string, std::string> new_link();

    /// Trades an unused one-time secret for a new session: the Set-Cookie value, or nothing when the
    /// secret is unknown or was traded before.
    std::expected<std::string, std::string> redeem(std::string_view link);

    /// Whether a Cookie header carries one of this server's sessions.
    bool admits(std::string_view cookie_header) const;

    /// Whether a page has traded a secret yet.
    bool contacted() const { return m_contacted.load(); }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_links;    // unused one-time secrets
    std::vector<std::string> m_sessions; // session cookie values handed out
    std::string m_cookie_name;
    std::atomic<bool> m_contacted{false};
};

/// 256 random bits as hex.
std::expected<std::string, std::string> random_secret();

} // namespace lumivane::shell
