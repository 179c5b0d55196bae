#pragma once
// Windows names are sequences of 16-bit units that need not be valid UTF-16: an unpaired surrogate is
// a legal NTFS name. WTF-8 encodes every such sequence losslessly and equals UTF-8 wherever the name
// is valid Unicode, so a name read from a listing can always be handed back to the system unchanged.
#include <optional>
#include <string>
#include <string_view>

namespace lumivane::platform::windows {

/// The WTF-8 form of `units` (UTF-8, with lone surrogates encoded as three bytes each).
std::string wtf8_from_wide(std::wstring_view units);

/// The 16-bit units that WTF-8 `bytes` encode; nothing when the bytes are not WTF-8 (including a
/// surrogate pair spelled as two three-byte sequences, which would not round-trip).
std::optional<std::wstring> wide_from_wtf8(std::string_view bytes);

} // namespace lumivane::platform::windows
