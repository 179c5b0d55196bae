/*
 * Turns the bytes of a Windows shortcut into a ShellLink and that into a command line.
 * read_shell_link loads a file and hands it to parse_shell_link, which moves one position through
 * header, item-id list, link-info block, counted strings and extra-data blocks in that fixed
 * order. Each part's length decides where the next begins, so even ignored parts must be measured
 * and stepped over. Damage before the extra-data blocks gives nothing at all, while damage among
 * them only stops the reading. Helpers taking an offset count it from the start of the view they
 * are given.
 */
#include "startup/shell_link.hpp"

#include <array>
#include <cstdint>
#include <fstream>

#include "text/text.hpp"

namespace lumivane {

namespace {

// Link flags of the header that this reader looks at.
constexpr std::uint32_t kHasTargetIdList = 0x1;
constexpr std::uint32_t kHasLinkInfo = 0x2;
constexpr std::uint32_t kHasName = 0x4;
constexpr std::uint32_t kHasRelativePath = 0x8;
constexpr std::uint32_t kHasWorkingDir = 0x10;
constexpr std::uint32_t kHasArguments = 0x20;
constexpr std::uint32_t kHasIconLocation = 0x40;
constexpr std::uint32_t kIsUnicode = 0x80;
constexpr std::uint32_t kForceNoLinkInfo = 0x100;
constexpr std::uint32_t kHasExpString = 0x200;

// Link-info flags.
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr std::uint32_t kCommonNetworkRelativeLink = 0x2;

constexpr std::size_t kHeaderSize = 0x4C;
constexpr std::array<unsigned char, 16> kLinkClsid{0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                   0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr std::uint32_t kEnvironmentBlock = 0xA0000001;
// 0x314 is 788 bytes: 8 for size and signature, 260 for the 8-bit field and 520 for the 16-bit
// one.
constexpr std::size_t kEnvironmentBlockSize = 0x314;
constexpr std::size_t kEnvironmentAnsiSize = 260;
constexpr std::size_t kEnvironmentUnicodeSize = 520;

// Little-endian numbers at an offset, or nothing past the end.
std::optional<std::uint32_t> u16_at(std::string_view bytes, std::size_t at) {
    // The first test keeps the subtraction from wrapping when `at` lies past the end. With 10
    // bytes, offset 8 is readable and offset 9 is not.
    if (at > bytes.size() || bytes.size() - at < 2)
        return std::nullopt;
    // Going through unsigned char matters where char is signed: a byte such as 0x80 would
    // otherwise spread its sign bit over the upper bits.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

std::optional<std::uint32_t> u32_at(std::string_view bytes, std::size_t at) {
    auto low = u16_at(bytes, at);
    if (!low)
        return std::nullopt;
    auto high = u16_at(bytes, at + 2);
    if (!high)
        return std::nullopt;
    return *low | *high << 16;
}

// 8-bit text in the system's code page, which this reader cannot know: ASCII and the Latin-1 letters
// (where Windows-1252 agrees with Latin-1) are kept, the rest is U+FFFD.
std::string from_ansi(std::string_view bytes) {
    std::string out;
    for (char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        text::append_utf8(out, b < 0x80 || b >= 0xA0 ? char32_t{b} : char32_t{0xFFFD});
    }
    return out;
}

// `units` 16-bit code units from `at`, little-endian; unpaired surrogates become U+FFFD.
std::string from_utf16(std::string_view bytes, std::size_t at, std::size_t units) {
    std::string out;
    for (std::size_t i = 0; i < units; ++i) {
        // The result is dereferenced unchecked, so callers must make sure that all `units` lie
        // inside `bytes`.
        const std::uint32_t unit = *u16_at(bytes, at + 2 * i);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units) {
            const std::uint32_t next = *u16_at(bytes, at + 2 * (i + 1));
            if (next >= 0xDC00 && next < 0xE000) {
                // A high and a low surrogate make one code point: D83D DE00 gives 0x10000 + (0x3D
                // << 10) + 0x200 = 0x1F600. The extra increment skips the low half.
                text::append_utf8(out,
                                  static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00)));
                ++i;
                continue;
            }
        }
        text::append_utf8(out,
                          unit >= 0xD800 && unit < 0xE000 ? char32_t{0xFFFD} : static_cast<char32_t>(unit));
    }
    return out;
}

// A NUL-terminated string starting at `at` inside `block`; nothing when it runs past the block.
std::optional<std::string> ansi_string_at(std::string_view block, std::size_t at) {
    if (at >= block.size())
        return std::nullopt;
    const auto end = block.find('\0', at);
    if (end == std::string_view::npos)
        return std::nullopt;
    return from_ansi(block.substr(at, end - at));
}

// The 16-bit counterpart of ansi_string_at. It steps two bytes at a time from `at`, so a zero byte
// inside a unit does not end the string. Each unit before the terminator has been read by then,
// which is what from_utf16 relies on.
std::optional<std::string> unicode_string_at(std::string_view block, std::size_t at) {
    for (std::size_t end = at;; end += 2) {
        auto unit = u16_at(block, end);
        if (!unit)
            return std::nullopt;
        if (*unit == 0)
            return from_utf16(block, at, (end - at) / 2);
    }
}

// The target path of a link-info block: the local base path and the common suffix, or the network
// share's name and the suffix. Nothing when the block is damaged.
std::optional<std::string> link_info_target(std::string_view info) {
    auto header_size = u32_at(info, 4);
    auto flags = u32_at(info, 8);
    auto local_offset = u32_at(info, 16);
    auto network_offset = u32_at(info, 20);
    auto suffix_offset = u32_at(info, 24);
    if (!header_size || !flags || !local_offset || !network_offset || !suffix_offset)
        return std::nullopt;
    // A header of at least 0x24 (36) bytes has room for the 16-bit offsets at 28 and 32; a shorter
    // one has only the 8-bit strings.
    const bool wide = *header_size >= 0x24;
    auto text_at = [&](std::uint32_t ansi_offset, std::size_t wide_field) -> std::optional<std::string> {
        if (wide) {
            auto offset = u32_at(info, wide_field);
            if (!offset)
                return std::nullopt;
            // A zero offset means no 16-bit string, and the 8-bit one is used instead.
            if (*offset != 0)
                return unicode_string_at(info, *offset);
        }
        return ansi_string_at(info, ansi_offset);
    };
    auto suffix = text_at(*suffix_offset, 32);
    if (!suffix)
        return std::nullopt;
    // The local path wins when both flags are set. Base and suffix are joined as they stand, with
    // no separator added.
    if ((*flags & kVolumeIdAndLocalBasePath) != 0) {
        auto base = text_at(*local_offset, 28);
        if (!base)
            return std::nullopt;
        return *base + *suffix;
    }
    if ((*flags & kCommonNetworkRelativeLink) != 0) {
        if (*network_offset >= info.size())
            return std::nullopt;
        std::string_view network = info.substr(*network_offset);
        auto size = u32_at(network, 0);
        auto name_offset = u32_at(network, 8);
        if (!size || !name_offset || *size < 0x14 || *size > network.size())
            return std::nullopt;
        // Offsets in the network record count from its own start, and cutting the view to its size
        // keeps a string from running on into the bytes behind it.
        network = network.substr(0, *size);
        std::optional<std::string> name;
        // The fixed part takes 0x14 (20) bytes, so a name starting later leaves room for another
        // field there: the offset of the 16-bit name.
        if (*name_offset > 0x14) {
            auto wide_offset = u32_at(network, 0x14);
            if (!wide_offset)
                return std::nullopt;
            name = unicode_string_at(network, *wide_offset);
        } else {
            name = ansi_string_at(network, *name_offset);
        }
        if (!name)
            return std::nullopt;
        // Here the separator is added, but only before a suffix: `\\srv\share` and `docs\a.exe`
        // give `\\srv\share\docs\a.exe`.
        return suffix->empty() ? *name : *name + "\\" + *suffix;
    }
    // Neither kind of path is present. An empty string, unlike nothing, lets the caller go on and
    // read the other parts.
    return std::string();
}

// The target from an environment-variable block, which keeps it with its %VARIABLES%.
std::string environment_target(std::string_view block) {
    // The block must hold at least kEnvironmentBlockSize bytes, which the caller checks; substr
    // throws when its start is past the end. Cutting out the field makes a string without a
    // terminator inside it count as absent.
    std::string_view wide = block.substr(8 + kEnvironmentAnsiSize, kEnvironmentUnicodeSize);
    if (auto target = unicode_string_at(wide, 0); target && !target->empty())
        return *target;
    if (auto target = ansi_string_at(block.substr(8, kEnvironmentAnsiSize), 0))
        return *target;
    return {};
}

} // namespace

std::optional<ShellLink> parse_shell_link(std::string_view bytes) {
    // An empty optional differs from any number, so input under four bytes fails here too. The
    // size test then covers the unchecked header reads below.
    if (u32_at(bytes, 0) != kHeaderSize || bytes.size() < kHeaderSize)
        return std::nullopt;
    for (std::size_t i = 0; i < kLinkClsid.size(); ++i)
        if (static_cast<unsigned char>(bytes[4 + i]) != kLinkClsid[i])
            return std::nullopt;
    const std::uint32_t flags = *u32_at(bytes, 20);
    std::size_t pos = kHeaderSize;

    if ((flags & kHasTargetIdList) != 0) {
        auto size = u16_at(bytes, pos);
        if (!size || bytes.size() - pos - 2 < *size)
            return std::nullopt;
        // This size leaves out its own two bytes, hence the 2 added.
        pos += 2 + *size;
    }

    ShellLink link;
    if ((flags & kHasLinkInfo) != 0) {
        auto size = u32_at(bytes, pos);
        // This size includes its own four bytes. The minimum 0x1C (28) covers the fixed fields up
        // to the suffix offset at 24.
        if (!size || *size < 0x1C || *size > bytes.size() - pos)
            return std::nullopt;
        // With this flag the block's content is ignored, but `pos` still has to move past it.
        if ((flags & kForceNoLinkInfo) == 0) {
            auto target = link_info_target(bytes.substr(pos, *size));
            if (!target)
                return std::nullopt;
            link.target = std::move(*target);
        }
        pos += *size;
    }

    const bool wide = (flags & kIsUnicode) != 0;
    // The table's order is the order in the file. The strings carry no mark of their own, so
    // swapping rows would put text into the wrong fields.
    const std::pair<std::uint32_t, std::string*> strings[] = {
        {kHasName, &link.description},           {kHasRelativePath, &link.relative_path},
        {kHasWorkingDir, &link.working_dir},     {kHasArguments, &link.arguments},
        {kHasIconLocation, &link.icon_location},
    };
    for (const auto& [flag, out] : strings) {
        if ((flags & flag) == 0)
            continue;
        auto count = u16_at(bytes, pos);
        if (!count)
            return std::nullopt;
        pos += 2;
        // The count is in characters: 5 means 10 bytes of 16-bit text or 5 bytes of 8-bit text.
        const std::size_t length = wide ? std::size_t{*count} * 2 : *count;
        if (bytes.size() - pos < length)
            return std::nullopt;
        *out = wide ? from_utf16(bytes, pos, *count) : from_ansi(bytes.substr(pos, length));
        // The count should leave out a terminator, but some writers (Wine's shell among them) count
        // one in: a string ends at its first NUL.
        if (auto end = out->find('\0'); end != std::string::npos)
            out->resize(end);
        pos += length;
    }

    // Extra-data blocks follow one after the other until one shorter than four bytes ends them. A
    // block that claims more than there is ends the reading; what was read so far stands.
    while (bytes.size() - pos >= 4) {
        const std::uint32_t size = *u32_at(bytes, pos);
        // At least 8 bytes are needed for size and signature, which makes the read at `pos + 4`
        // valid. It also means each round moves forward, so the loop ends.
        if (size < 8 || size > bytes.size() - pos)
            break;
        if (*u32_at(bytes, pos + 4) == kEnvironmentBlock && size >= kEnvironmentBlockSize &&
            (flags & kHasExpString) != 0) {
            // A non-empty target from here replaces the link-info one; an empty one leaves it
            // alone.
            if (auto target = environment_target(bytes.substr(pos, size)); !target.empty())
                link.target = std::move(target);
        }
        pos += size;
    }
    return link;
}

std::optional<ShellLink> read_shell_link(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    // The one byte above the limit tells a file of exactly the limit, which is accepted, from a
    // longer one.
    std::string bytes(kMaxShellLinkSize + 1, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const auto got = static_cast<std::size_t>(file.gcount());
    if (got > kMaxShellLinkSize)
        return std::nullopt;
    bytes.resize(got);
    return parse_shell_link(bytes);
}

std::string shell_link_command(const ShellLink& link) {
    std::string program = link.target.empty() ? link.relative_path : link.target;
    if (program.empty())
        return {};
    // Only the program is quoted; the arguments follow unchanged. `C:\My App\a.exe` with `-q`
    // becomes `"C:\My App\a.exe" -q`.
    if (program.find(' ') != std::string::npos)
        program = "\"" + program + "\"";
    if (!link.arguments.empty())
        program += " " + link.arguments;
    return program;
}

} // namespace lumivane
