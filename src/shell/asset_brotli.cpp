// The embedded files, Brotli-compressed by the build.
#include <cstdint>

#include <brotli/decode.h>

#include "shell/assets.hpp"

namespace lumivane::shell {

std::optional<std::string> decompress(const Asset& asset) {
    std::string out(asset.size, '\0');
    // In: the room in `out`. Back: the bytes written.
    std::size_t size = out.size();
    auto result = BrotliDecoderDecompress(asset.data.size(), asset.data.data(), &size,
                                          reinterpret_cast<std::uint8_t*>(out.data()));
    // Data that unpacks to fewer bytes than declared still decodes successfully; only the size
    // comparison catches it.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.size)
        return std::nullopt;
    return out;
}

} // namespace lumivane::shell
