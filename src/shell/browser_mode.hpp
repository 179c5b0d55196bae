#pragma once
// Browser mode: the embedded page and the command table over HTTP on 127.0.0.1. Portable and free of
// any toolkit, so the executable runs it itself on every system.
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shell/call.hpp"
#include "shell/window.hpp"

namespace lumivane::shell {

/// The most a request's headers may hold (its body: kMaxRequestBody); anything larger is refused from
/// its headers.
inline constexpr std::size_t kMaxRequestHeader = 16 * 1024;

/// What the code that opens the page may do with the running server, from any thread, also after the
/// server has ended (a stop then does nothing).
class ServerControl {
public:
    virtual ~ServerControl() = default;
    /// Ends the server: run_browser_mode returns.
    virtual void stop() = 0;
    /// Whether a page has traded a one-time secret for a session yet.
    virtual bool contacted() const = 0;
    /// The address again, with a fresh one-time secret.
    virtual std::expected<std::string, std::string> new_address() = 0;
};

/// Called once the server accepts connections, with the address to open (a one-time secret included).
using ReadyFn = std::function<void(const std::string& url, const std::shared_ptr<ServerControl>& server)>;

/// Where to serve when the origin is the user's own (shell/origin.hpp).
struct ServeAt {
    std::string host; ///< the one name the Host header may give
    unsigned port = 0;
    /// When set, called for another port to try when `port` is taken (a few times at most).
    std::function<std::expected<unsigned, std::string>()> other_port;
    /// Told the port that was bound, before anyone learns the address.
    std::function<void(unsigned port)> bound;
};

/// Serves on `at`, or without it on 127.0.0.1:`launch.port` (0 picks a free port; the Host may then be
/// 127.0.0.1 or localhost), until SIGINT, SIGTERM or a stop, after printing the one line with the
/// address and calling `on_ready`. Calls run one at a time, in order, on a thread of their own; the
/// server keeps answering other requests on the caller's thread while one runs. Returns true after a
/// stop (once a call under way has finished), or false with `failure` set when the server could not
/// start.
bool run_browser_mode(const Launch& launch, std::string& failure, const ReadyFn& on_ready = {},
                      const ServeAt* at = nullptr);

} // namespace lumivane::shell
