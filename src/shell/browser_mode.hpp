#pragma once
// Browser mode: the embedded page and the command table over HTTP on 127.0.0.1. Portable and free of
// any toolkit, so the executable runs it itself on every system.
#include <cstddef>
#include <functional>
#include <string>

#include "shell/window.hpp"

namespace lumivane::shell {

/// Limits on what one request may carry; anything larger is refused from its headers.
inline constexpr std::size_t kMaxRequestBody = 1024 * 1024;
inline constexpr std::size_t kMaxRequestHeader = 16 * 1024;

/// Called once the server accepts connections, with the address to open (the token included).
using ReadyFn = std::function<void(const std::string& url)>;

/// Serves on 127.0.0.1:`launch.port` (0 picks a free port) until SIGINT or SIGTERM, after printing the
/// one line with the address and the token and calling `on_ready`. Calls run one at a time, in order,
/// on a thread of their own; the server keeps answering other requests on the caller's thread while
/// one runs. Returns true after a stop (once a call under way has finished), or false with `failure`
/// set when the server could not start.
bool run_browser_mode(const Launch& launch, std::string& failure, const ReadyFn& on_ready = {});

} // namespace lumivane::shell
