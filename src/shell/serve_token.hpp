#pragma once
// The secret that browser mode's calls must carry.
#include <expected>
#include <string>
#include <string_view>

namespace lumivane::shell {

/// LUMIVANE_SERVE_TOKEN when set (it must be non-empty and use only letters, digits and "-._~", so
/// it fits a header and a URL fragment unchanged), else 256 random bits from the kernel as hex.
std::expected<std::string, std::string> serve_token();

/// Compares a given secret with the expected one in time that depends only on the expected length.
bool same_secret(std::string_view given, std::string_view expected);

} // namespace lumivane::shell
