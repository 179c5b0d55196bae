#pragma once
// What both transports do with one call: read the payload, dispatch, and never leave it unanswered.
#include <string>
#include <string_view>

#include "shell/window.hpp"

namespace lumivane::shell {

/// The payload of a call from its body text: empty means an empty object, JSON text its value, and
/// anything else stays raw bytes (which a command with an argument refuses).
Payload payload_from_text(std::string_view text);

/// Dispatches one call and answers it even when something below throws.
Reply answer_call(const Launch& launch, std::string_view name, const Payload& payload);

/// The plain text of an error reply (its JSON string decoded).
std::string error_text(const Reply& reply);

} // namespace lumivane::shell
