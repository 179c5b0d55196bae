/*
 * Trades one-time link secrets for session cookies and checks the cookies of later calls. Unused
 * secrets wait in one list, filled by the constructor and new_link; redeem takes the matching one
 * out and records a fresh session value, which admits then looks for. One mutex guards both lists,
 * and both live in memory only, so sessions end with the object.
 */
#include "shell/session_cookie.hpp"

#include "platform/random.hpp"
#include "shell/serve_token.hpp"

namespace lumivane::shell {

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::expected<std::string, std::string> random_secret() {
    unsigned char bytes[32];
    if (auto filled = platform::fill_random(bytes); !filled)
        return std::unexpected("cannot draw a secret: " + filled.error());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string secret;
    for (unsigned char b : bytes) {
        secret.push_back(kHex[b >> 4]);
        secret.push_back(kHex[b & 0x0f]);
    }
    return secret;
}

// Browsers share a host's cookies across its ports, so the port has to be part of the name: port
// 20500 gives "lumivane_session_20500".
Sessions::Sessions(std::string first_link, unsigned port)
    : m_links{std::move(first_link)}, m_cookie_name("lumivane_session_" + std::to_string(port)) {}

std::expected<std::string, std::string> Sessions::new_link() {
    auto secret = random_secret();
    if (!secret)
        return secret;
    std::lock_guard lock(m_mutex);
    m_links.push_back(*secret);
    return secret;
}

std::expected<std::string, std::string> Sessions::redeem(std::string_view link) {
    std::lock_guard lock(m_mutex);
    // Every unused secret is compared in full, so the time taken says nothing about which matched.
    std::size_t found = m_links.size();
    for (std::size_t i = 0; i < m_links.size(); ++i)
        if (same_secret(link, m_links[i]))
            found = i;
    if (found == m_links.size())
        return std::unexpected(std::string("this address was used before or was never given out"));
    // Drawn before the link is erased: if the draw fails, the link is still unused and can be
    // traded on another try.
    auto session = random_secret();
    if (!session)
        return session;
    m_links.erase(m_links.begin() + static_cast<std::ptrdiff_t>(found));
    m_sessions.push_back(*session);
    m_contacted.store(true);
    return m_cookie_name + "=" + *session + "; HttpOnly; SameSite=Strict; Path=/";
}

bool Sessions::admits(std::string_view cookie_header) const {
    std::lock_guard lock(m_mutex);
    bool admitted = false;
    // Takes one pair per turn, cut at ';'. With port 20500, "a=1; lumivane_session_20500=ab" has
    // its first pair skipped by name, then "ab" is compared with the sessions.
    while (!cookie_header.empty()) {
        auto end = cookie_header.find(';');
        std::string_view pair = trim(cookie_header.substr(0, end));
        cookie_header = end == std::string_view::npos ? std::string_view{} : cookie_header.substr(end + 1);
        auto equals = pair.find('=');
        if (equals == std::string_view::npos || trim(pair.substr(0, equals)) != m_cookie_name)
            continue;
        std::string_view value = trim(pair.substr(equals + 1));
        // Goes on after a match, so the time taken does not show which session it was.
        for (const auto& session : m_sessions)
            if (same_secret(value, session))
                admitted = true;
    }
    return admitted;
}

} // namespace lumivane::shell
