/*
 * Supplies the secret that browser mode's callers must present and compares a presented one with
 * it. A value from the environment has to pass checks on its characters and length; only when the
 * variable is unset is a secret drawn at random. A bad setting therefore ends in an error text,
 * not in a silent switch to a random token.
 */
#include "shell/serve_token.hpp"

#include <cstdlib>
#include <string>

#include "platform/random.hpp"

namespace lumivane::shell {

namespace {

constexpr std::size_t kRandomBytes = 32;
// A fixed token stands in for 256 random bits; anything this short could be guessed by trying.
constexpr std::size_t kMinFixedLength = 16;

bool token_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Each byte gives two hex digits, high half first (0xa7 becomes "a7"), so 32 bytes make 64
// characters, all of them ones token_character accepts.
std::expected<std::string, std::string> random_token() {
    unsigned char bytes[kRandomBytes];
    if (auto filled = platform::fill_random(bytes); !filled)
        return std::unexpected("cannot draw a random token: " + filled.error());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token.push_back(kHex[b >> 4]);
        token.push_back(kHex[b & 0x0f]);
    }
    return token;
}

} // namespace

std::expected<std::string, std::string> serve_token() {
    const char* fixed = std::getenv("LUMIVANE_SERVE_TOKEN");
    if (fixed == nullptr)
        return random_token();
    std::string_view token = fixed;
    if (token.empty())
        return std::unexpected(std::string("LUMIVANE_SERVE_TOKEN is set but empty"));
    for (char c : token)
        if (!token_character(c))
            return std::unexpected(
                std::string("LUMIVANE_SERVE_TOKEN may hold only letters, digits and the characters - . _ ~"));
    if (token.size() < kMinFixedLength)
        return std::unexpected("LUMIVANE_SERVE_TOKEN must be at least " + std::to_string(kMinFixedLength) +
                               " characters long");
    return std::string(token);
}

// Differences are gathered with OR and read only after the loop, so no early exit tells where the
// first mismatch lies.
bool same_secret(std::string_view given, std::string_view expected) {
    // Nothing clears this bit again, so a longer `given` that merely begins with `expected` still
    // fails.
    unsigned difference = given.size() == expected.size() ? 0U : 1U;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        char other = i < given.size() ? given[i] : '\0';
        difference |= static_cast<unsigned char>(other ^ expected[i]);
    }
    return difference == 0;
}

} // namespace lumivane::shell
