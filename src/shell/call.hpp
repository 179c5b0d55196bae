#pragma once
// What both transports do with one call: read the payload, dispatch, and never leave it unanswered.
#include <cstddef>
#include <string>
#include <string_view>

#include "shell/window.hpp"

namespace lumivane::shell {

/// Where a page's calls go, in the window and in browser mode alike: POST <prefix><command name>, the
/// body the argument object, marked with this header set to "1".
inline constexpr std::string_view kInvokePrefix = "/invoke/";
inline constexpr const char* kCallHeader = "X-LumiVane-Call";
/// The largest argument body either transport reads.
inline constexpr std::size_t kMaxRequestBody = 1024 * 1024;

/// The command name from a call's path (kInvokePrefix and the name), percent-decoded; a malformed
/// escape or an encoded NUL leaves the text as it came, which then names no command.
std::string command_name(std::string_view path);

/// The payload of a call from its body text: empty means an empty object, JSON text its value, and
/// anything else stays raw bytes (which a command with an argument refuses).
Payload payload_from_text(std::string_view text);

/// Dispatches one call and answers it even when something below throws.
Reply answer_call(const Launch& launch, std::string_view name, const Payload& payload);

/// The answer the page reads: {"ok":true,"value":<value>} or {"ok":false,"error":<error text>}.
std::string answer_text(const Reply& reply);

/// The plain text of an error reply (its JSON string decoded).
std::string error_text(const Reply& reply);

} // namespace lumivane::shell
