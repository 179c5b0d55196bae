// The embedded files, stored as they are: for targets without a Brotli decoder.
#include "shell/assets.hpp"

namespace lumivane::shell {

std::optional<std::string> decompress(const Asset& asset) {
    if (asset.data.size() != asset.size)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(asset.data.data()), asset.data.size());
}

} // namespace lumivane::shell
