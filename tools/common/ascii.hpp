#pragma once
// Letter case as the stand-ins compare names: ASCII letters fold, everything else is compared as is.
#include <string>
#include <string_view>

namespace standin {

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool equals_ignoring_case(std::string_view a, std::string_view b);

} // namespace standin
