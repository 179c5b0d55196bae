// The thumbnail cleanup of the Linux desktop, on caches of real PNG thumbnails as desktop programs
// write them (with their Thumb::URI and Thumb::MTime text chunks): only `<md5>.png` files directly in
// the size folders and in the program folders under fail/ go; look-alikes, folders and links stay.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "../sandbox.hpp"
#include "cleanup/linux_targets.hpp"

using namespace lumivane;
using namespace lumivane::testing;

namespace {

// As in the temp cleanup's tests: a file made now is an hour old when looked at from an hour later.
constexpr seconds kAhead{3600};
constexpr seconds kOldNow{0};
// Stamped 3540 s in the future: looked at from kAhead, 3600 s on, such a file is 60 s old.
constexpr seconds kYoungThen = -(kAhead - seconds{60});

// The CRC-32 that PNG puts after each chunk, worked out bit by bit from the low end. The all-ones
// start and the final inversion belong to the definition.
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        // Without the cast, a byte above 0x7F would be sign-extended where char is signed and
        // would spoil the upper 24 bits.
        crc ^= static_cast<unsigned char>(c);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first, as PNG numbers and the zlib checksum are stored: 1 is appended as
// 00 00 00 01.
void put32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// Appends one PNG chunk: length, type, data, CRC. The length counts the data alone, while the CRC
// covers type and data but not the length.
void chunk(std::string& png, std::string_view type, std::string_view data) {
    put32(png, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type) + std::string(data);
    png += body;
    put32(png, crc32(body));
}

// A 1×1 RGBA thumbnail of `uri`: its pixel data in a stored (uncompressed) zlib block.
std::string thumbnail_png(std::string_view uri) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32(header, 1);
    put32(header, 1);
    // The explicit length keeps the zero bytes; built from the bare literal, the string would end
    // after the second byte.
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, no filter, no interlace
    chunk(png, "IHDR", header);
    // A zero byte parts keyword and text in a tEXt chunk. It is added as a one-character string
    // because inside a literal it would cut the rest off.
    chunk(png, "tEXt", "Thumb::URI" + std::string(1, '\0') + std::string(uri));
    chunk(png, "tEXt", "Thumb::MTime" + std::string(1, '\0') + "1700000000");
    const std::string row("\x00\x20\x40\x60\xff", 5); // filter byte, then one pixel
    // The Adler-32 sum that ends a zlib stream, taken over the uncompressed row. For the bytes 0,
    // 32, 64, 96, 255, a runs 1, 33, 97, 193, 448 and b runs 1, 34, 131, 324, 772.
    std::uint32_t a = 1, b = 0;
    for (char c : row) {
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    // Two bytes of zlib header, 01 for a last block that is stored, then the length 5 and its
    // complement, both low byte first. A row of another length needs new values here.
    std::string zlib("\x78\x01\x01\x05\x00\xfa\xff", 7);
    zlib += row;
    // b goes in the upper half and the sum is written high byte first, unlike the block length
    // above: 03 04 01 C0 for this row.
    put32(zlib, (b << 16) | a);
    chunk(png, "IDAT", zlib);
    chunk(png, "IEND", "");
    return png;
}

// The thumbnail's name: the 32 hex digits of `n`, as an MD5 is written.
std::string md5_name(unsigned n, bool upper = false) {
    // 32 digits and the terminating zero.
    char digits[33];
    // Padded with zeros, so 7 becomes 31 zeros and a 7. The upper-case form differs only if n has
    // a digit from a to f, which is why the tests use 0xabcdef for it.
    std::snprintf(digits, sizeof digits, upper ? "%032X" : "%032x", n);
    return std::string(digits) + ".png";
}

class ThumbnailCache : public ::testing::Test {
protected:
    // Puts a real thumbnail at a path below the sandbox. box.file is called for the parent folders
    // it creates; its empty file is then overwritten.
    void thumb(const std::string& relative, seconds age = kOldNow) {
        box.file(relative, 0, age);
        std::ofstream(box / relative, std::ios::binary | std::ios::trunc)
            << thumbnail_png("file:///home/me/" + relative);
        // Writing the PNG refreshed the file's time, so the age has to be set again.
        box.age(relative, age);
    }
    Sandbox box;
};

TEST(LinuxThumbnails, NameRule) {
    EXPECT_TRUE(is_freedesktop_thumbnail_name("0123456789abcdef0123456789abcdef.png"));
    EXPECT_TRUE(is_freedesktop_thumbnail_name(md5_name(7)));
    // Near misses: upper-case digits, one digit too few or too many, a wrong or missing ending, a
    // letter outside a to f, and a name of the right length without its dot.
    for (const std::string& name :
         {md5_name(0xabcdef, true), std::string(31, 'a') + ".png", std::string(33, 'a') + ".png",
          md5_name(7) + ".tmp", std::string(32, 'a') + ".PNG", std::string(32, 'a') + ".jpg",
          "g" + std::string(31, 'a') + ".png", std::string(32, 'a'), std::string(".png"),
          std::string(32, 'a') + "-png", std::string()})
        EXPECT_FALSE(is_freedesktop_thumbnail_name(name)) << name;
}

TEST_F(ThumbnailCache, RemovesOldThumbnailsOnlyAndKeepsLookAlikesFoldersAndLinks) {
    // Only root can give a file to another user, so that case and the counts that depend on it are
    // switched by this flag.
    const bool root = ::geteuid() == 0;
    const std::string n = "xdg/thumbnails/normal/";
    thumb(n + md5_name(1));             // goes
    thumb(n + md5_name(2), kYoungThen); // too recent
    for (const std::string& look_alike :
         {md5_name(0xabcdef, true), std::string(31, 'a') + ".png", std::string(33, 'a') + ".png",
          md5_name(3) + ".tmp", std::string(32, 'a') + ".PNG", std::string(32, 'b') + ".jpg"})
        thumb(n + look_alike);
    // The inner file has a proper name but lies one level too deep, and the outer name belongs to
    // a folder, so both stay.
    thumb(n + md5_name(4) + "/" + md5_name(5)); // a folder named as a thumbnail, and what it holds
    thumb("outside/" + md5_name(6));
    box.symlink(n + md5_name(6), box / "outside" / md5_name(6));
    thumb(n + "sub/" + md5_name(7)); // not directly in the size folder
    thumb("xdg/thumbnails/large/" + md5_name(8));
    thumb("xdg/thumbnails/x-large/" + md5_name(9));
    thumb("xdg/thumbnails/xx-large/" + md5_name(10));
    thumb("xdg/thumbnails/fail/gnome-thumbnail-factory/" + md5_name(11));
    thumb("xdg/thumbnails/fail/" + md5_name(12)); // fail/ holds program folders, not thumbnails
    thumb("outside-dir/" + md5_name(13));
    // A program folder that is a link is not entered: thumbnail 13 behind it must survive.
    box.symlink("xdg/thumbnails/fail/linked-program", box / "outside-dir");
    thumb("xdg/thumbnails/" + md5_name(14));
    thumb("xdg/thumbnails/other-size/" + md5_name(15));
    thumb("home/.thumbnails/normal/" + md5_name(16)); // the old cache: goes
    thumb("outside-large/" + md5_name(17));
    // The same for a linked size folder of the old cache, which protects thumbnail 17.
    box.symlink("home/.thumbnails/large", box / "outside-large");
    if (root) {
        thumb(n + md5_name(18)); // someone else's
        ::lchown((box / n / md5_name(18)).c_str(), 54321, 54321);
    }
    const std::vector<std::string> gone = {n + md5_name(1),
                                           "xdg/thumbnails/large/" + md5_name(8),
                                           "xdg/thumbnails/x-large/" + md5_name(9),
                                           "xdg/thumbnails/xx-large/" + md5_name(10),
                                           "xdg/thumbnails/fail/gnome-thumbnail-factory/" + md5_name(11),
                                           "home/.thumbnails/normal/" + md5_name(16)};
    // Added up before the cleanup, while the files still exist. The sizes differ because each file
    // holds its own path in its URI text.
    std::uint64_t gone_bytes = 0;
    for (const auto& path : gone)
        gone_bytes += std::filesystem::file_size(box / path);
    const ThumbnailRoots roots{box / "xdg", box / "home", kAhead};

    const auto preview = preview_linux_thumbnail_cleanup(roots);
    ASSERT_EQ(preview.targets.size(), 2u);
    EXPECT_EQ(preview.targets[0].label, "Thumbnail Cache");
    EXPECT_EQ(preview.targets[0].path, (box / "xdg/thumbnails").string());
    EXPECT_EQ(preview.targets[1].label, "Old Thumbnail Cache");
    // One each from normal, large, x-large, xx-large and the program folder under fail/.
    EXPECT_EQ(preview.targets[0].files, 5u);
    EXPECT_EQ(preview.targets[0].skipped_because.too_recent, 1u);
    EXPECT_EQ(preview.targets[0].skipped_because.other, root ? 1u : 0u);
    EXPECT_EQ(preview.targets[1].files, 1u);
    // The linked large folder is passed over without being counted as a skip.
    EXPECT_EQ(preview.targets[1].skipped_entries, 0u);

    const auto result = run_linux_thumbnail_cleanup(roots);
    EXPECT_EQ(result.deleted_files, 6u);
    EXPECT_EQ(result.freed_bytes, gone_bytes);
    EXPECT_EQ(result.deleted_dirs, 0u);
    // Thumbnail 2 is too recent and, under root, 18 belongs to someone else. Look-alikes, folders
    // and links are not counted.
    EXPECT_EQ(result.skipped_entries, root ? 2u : 1u);
    EXPECT_EQ(result.summary, "Thumbnail cache cleanup finished: removed 6 files, freed 0.0 MB");
    EXPECT_EQ(result.warnings,
              std::vector<std::string>{
                  "Some thumbnails were skipped because they were too recent or belong to another user"});

    for (const auto& path : gone)
        EXPECT_FALSE(box.exists(path)) << path;
    for (const std::string& kept :
         {n + md5_name(2), n + md5_name(0xabcdef, true), n + md5_name(4) + "/" + md5_name(5), n + md5_name(6),
          "outside/" + md5_name(6), n + "sub/" + md5_name(7), "xdg/thumbnails/fail/" + md5_name(12),
          "outside-dir/" + md5_name(13), "xdg/thumbnails/" + md5_name(14),
          "xdg/thumbnails/other-size/" + md5_name(15), "outside-large/" + md5_name(17),
          std::string("xdg/thumbnails/fail/gnome-thumbnail-factory")})
        EXPECT_TRUE(box.exists(kept)) << kept;
    // Thumbnail 2, six look-alikes, the folder named as thumbnail 4, the link 6 and sub make 10;
    // under root the foreign file 18 makes 11.
    EXPECT_EQ(box.names(n).size(), root ? 11u : 10u) << "look-alikes, folders and links all stay";
}

TEST_F(ThumbnailCache, Folders) {
    box.dir("home/.cache/thumbnails");
    box.dir("xdg/thumbnails");
    box.dir("linked-home");
    box.symlink("linked-home/.thumbnails", box / "home/.cache/thumbnails");
    box.dir("empty-home");
    // Turns either outcome into one string: label=path; for each folder found, or the summary and
    // first warning of the error.
    const auto describe = [](const ThumbnailRoots& roots) {
        auto folders = linux_thumbnail_folders(roots);
        if (!folders)
            return folders.error().summary + " / " + folders.error().warnings.at(0);
        std::string out;
        for (const auto& f : *folders)
            out += f.label + "=" + f.path.string() + ";";
        return out;
    };
    const std::string s = box.root().string();
    // Without an XDG folder the cache is looked for in .cache below the home folder.
    EXPECT_EQ(describe({std::nullopt, box / "home", kAhead}),
              "Thumbnail Cache=" + s + "/home/.cache/thumbnails;");
    // The XDG folder replaces home/.cache, which exists too but is not listed.
    EXPECT_EQ(describe({box / "xdg", box / "home", kAhead}), "Thumbnail Cache=" + s + "/xdg/thumbnails;");
    EXPECT_EQ(describe({box / "home/.cache", box / "linked-home", kAhead}),
              "Thumbnail Cache=" + s + "/home/.cache/thumbnails;")
        << "~/.thumbnails linked to the cache is the same folder";
    EXPECT_EQ(describe({std::nullopt, box / "empty-home", kAhead}),
              "Thumbnail cache folder was not found / LumiVane could not find a thumbnail cache folder");
    EXPECT_EQ(describe({std::nullopt, std::nullopt, kAhead}),
              "Thumbnail cache path was not found / HOME is not available on this system");
    // Finding no folder makes the run a failure, not a success with zero files.
    EXPECT_FALSE(run_linux_thumbnail_cleanup({std::nullopt, box / "empty-home", kAhead}).success);
}

} // namespace
