#pragma once
// The environment variables the backend reads, with "not set" and "not valid Unicode" told apart.
#include <expected>
#include <string>
#include <string_view>

namespace lumivane::platform::env {

enum class EnvError { not_set, not_unicode };

/// The value of `name`, or why there is none.
std::expected<std::string, EnvError> get(std::string_view name);

} // namespace lumivane::platform::env
