#pragma once
// The environment variables the backend reads, with "not set" and "not valid Unicode" told apart.
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace lumivane::platform::env {

enum class EnvError { not_set, not_unicode };

/// The value of `name`, or why there is none.
std::expected<std::string, EnvError> get(std::string_view name);

/// A time in milliseconds from the variable `name` (a whole number from 1 up), or `fallback` when
/// the variable is not set or holds anything else. Lets tests shorten the program's time limits.
std::chrono::milliseconds milliseconds(std::string_view name, std::chrono::milliseconds fallback);

} // namespace lumivane::platform::env
