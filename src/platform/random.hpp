#pragma once
// Secrets from the operating system's random source.
#include <expected>
#include <span>
#include <string>

namespace lumivane::platform {

/// Fills `out` from the kernel's cryptographic random source; the error says why it could not.
std::expected<void, std::string> fill_random(std::span<unsigned char> out);

} // namespace lumivane::platform
