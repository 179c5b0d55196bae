// The deletion walker where Windows has rules of its own: files held open by other programs, the
// read-only attribute, the system's error codes, and names that are not valid Unicode.
#include <windows.h>

#include <gtest/gtest.h>

#include "../sandbox.hpp"
#include "../walk_helpers.hpp"
#include "cleanup/deletion_walker.hpp"
#include "platform/windows/wtf8.hpp"

using namespace lumivane;
using namespace lumivane::testing;
using Names = std::vector<std::string>;

namespace {

struct OpenFile {
    HANDLE handle;
    OpenFile(const std::filesystem::path& path, DWORD share)
        : handle(::CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~OpenFile() { close(); }
    void close() {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
};

DWORD attributes(const std::filesystem::path& path) {
    return ::GetFileAttributesW(path.c_str());
}

TEST(DeletionWalkerWindows, FilesHeldOpenByOtherPrograms) {
    Sandbox box;
    struct Case {
        const char* name;
        DWORD share;
        bool removed;
    } cases[] = {
        {"no-sharing", 0, false},
        {"read-sharing", FILE_SHARE_READ, false},
        {"write-sharing", FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"delete-sharing", FILE_SHARE_READ | FILE_SHARE_DELETE, true}, // gone once its holder closes it
    };
    std::vector<std::unique_ptr<OpenFile>> held;
    for (const auto& c : cases) {
        box.file(std::string("t/") + c.name, 3, kOld);
        held.push_back(std::make_unique<OpenFile>(box / (std::string("t/") + c.name), c.share));
        ASSERT_NE(held.back()->handle, INVALID_HANDLE_VALUE) << c.name;
    }
    box.file("t/read-only-held", 5, kOld);
    box.make_read_only("t/read-only-held");
    OpenFile read_only(box / "t/read-only-held", FILE_SHARE_READ);

    EXPECT_EQ(describe(clean(box / "t")), "1 files, 0 dirs, 4 skipped, 3 bytes");
    held.clear();
    read_only.close();
    EXPECT_EQ(box.names("t"), (Names{"no-sharing", "read-only-held", "read-sharing", "write-sharing"}));
    // A file that could not be removed keeps its read-only attribute.
    EXPECT_NE(attributes(box / "t/read-only-held") & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST(DeletionWalkerWindows, ReadOnlyDirectoriesGoWhenEmptyAndKeepTheAttributeOtherwise) {
    Sandbox box;
    box.dir("t/empty");
    box.file("t/full/young", 5, kYoung);
    box.file("t/emptied/old", 7, kOld);
    for (const char* dir : {"t/empty", "t/full", "t/emptied"})
        box.make_read_only(dir);
    box.age_dirs_below("t", kOld);
    // Wine takes the attribute on a folder but does not keep it; Windows does.
    const DWORD before = attributes(box / "t/full") & FILE_ATTRIBUTE_READONLY;

    // empty: removed; full: its young file and itself stay; emptied: its file goes, and it is now
    // too recent to go as well.
    EXPECT_EQ(describe(clean(box / "t")), "1 files, 1 dirs, 3 skipped, 7 bytes");
    EXPECT_EQ(box.names("t"), (Names{"emptied", "full"}));
    EXPECT_EQ(attributes(box / "t/full") & FILE_ATTRIBUTE_READONLY, before);
}

TEST(DeletionWalkerWindows, RefusalsCarryTheSystemsErrorCodes) {
    Sandbox box;
    box.dir("t/real");
    box.dir("t/other");
    box.file("t/file", 1, kOld);
    auto dir = platform::files::Directory::open(box / "t");
    ASSERT_TRUE(dir);
    auto real = dir->stat_child("real");
    ASSERT_TRUE(real);
    ASSERT_TRUE(dir->open_child("real", real->id));
    struct Case {
        const char* name;
        DWORD error;
    } cases[] = {
        {"other", ERROR_FILE_INVALID}, // another directory than the one seen
        {"file", ERROR_DIRECTORY},
        {"missing", ERROR_FILE_NOT_FOUND},
        {"missing/x", ERROR_INVALID_NAME},
        // Relative to a handle the system itself takes "a\b" and the empty name; both are refused
        // before it is asked.
        {"real\\..", ERROR_INVALID_NAME},
        {"", ERROR_INVALID_NAME},
        {".", ERROR_INVALID_NAME},
        {"..", ERROR_INVALID_NAME},
        {"real:stream", ERROR_INVALID_NAME},
        {"\xC3", ERROR_INVALID_NAME}, // not WTF-8
    };
    for (const auto& c : cases) {
        auto opened = dir->open_child(c.name, real->id);
        ASSERT_FALSE(opened) << c.name;
        EXPECT_EQ(opened.error(), std::error_code(static_cast<int>(c.error), std::system_category()))
            << c.name;
        if (c.error == ERROR_INVALID_NAME) {
            EXPECT_FALSE(dir->stat_child(c.name)) << c.name;
            EXPECT_FALSE(dir->remove_file(c.name)) << c.name;
            EXPECT_FALSE(dir->remove_empty_dir(c.name)) << c.name;
        }
    }
    EXPECT_TRUE(box.exists("t/real"));
    EXPECT_TRUE(box.exists("t/file"));
}

TEST(DeletionWalkerWindows, UnicodeNamesAreListedAndRemoved) {
    Sandbox box;
    box.file("t/Zoë Ω 漢.txt", 11, kOld);
    box.file("t/Zoë Ω 漢/😀", 13, kOld);
    box.age_dirs_below("t", kOld);
    auto dir = platform::files::Directory::open(box / "t");
    ASSERT_TRUE(dir);
    auto listing = dir->list();
    ASSERT_TRUE(listing);
    Names listed;
    for (const auto& entry : *listing)
        listed.push_back(entry.name);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (Names{"Zoë Ω 漢", "Zoë Ω 漢.txt"}));

    // The folder lost its file just now, so it is too recent to go.
    EXPECT_EQ(describe(clean(box / "t")), "2 files, 0 dirs, 1 skipped, 24 bytes");
    EXPECT_EQ(box.names("t"), Names{"Zoë Ω 漢"});
    EXPECT_EQ(box.names("t/Zoë Ω 漢"), Names{});
}

std::string with_reasons(const CleanupCounters& c) {
    const auto& why = c.skipped_because;
    return describe(c) + " (" + std::to_string(why.too_recent) + " recent, " + std::to_string(why.in_use) +
           " in use, " + std::to_string(why.link) + " links, " + std::to_string(why.other) + " other)";
}

TEST(DeletionWalkerWindows, APreviewCountsWhatTheCleanupThenDoes) {
    Sandbox box;
    box.file("t/old.tmp", 1000, kOld);
    box.file("t/young.tmp", 10, kYoung);
    box.file("t/read-only.tmp", 300, kOld);
    box.make_read_only("t/read-only.tmp");
    box.file("t/held.tmp", 50, kOld);
    box.file("t/nested/old.log", 2000, kOld); // nested loses its file: it stays, freshly written
    box.dir("t/empty-old");
    box.age_dirs_below("t", kOld);
    OpenFile held(box / "t/held.tmp", FILE_SHARE_READ);
    ASSERT_NE(held.handle, INVALID_HANDLE_VALUE);

    CleanupCounters preview;
    clean_directory(box / "t", preview, WalkMode::preview);
    const Names before = box.names("t");
    EXPECT_EQ(before, (Names{"empty-old", "held.tmp", "nested", "old.tmp", "read-only.tmp", "young.tmp"}));
    EXPECT_NE(attributes(box / "t/read-only.tmp") & FILE_ATTRIBUTE_READONLY, 0u);

    const CleanupCounters done = clean(box / "t");
    EXPECT_EQ(with_reasons(done),
              "3 files, 1 dirs, 3 skipped, 3300 bytes (2 recent, 1 in use, 0 links, 0 other)");
    EXPECT_EQ(with_reasons(preview), with_reasons(done));
    EXPECT_EQ(box.names("t"), (Names{"held.tmp", "nested", "young.tmp"}));
}

TEST(Wtf8, EveryUnitSequenceRoundTrips) {
    using platform::windows::wide_from_wtf8;
    using platform::windows::wtf8_from_wide;
    struct Case {
        std::wstring units;
        std::string bytes;
    } cases[] = {
        {L"", ""},
        {L"plain", "plain"},
        {L"Zo\u00EB \u03A9 \u6F22", "Zo\xC3\xAB \xCE\xA9 \xE6\xBC\xA2"},
        {L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},         // a pair: one four-byte sequence
        {L"\xD800", "\xED\xA0\x80"},                   // lone high surrogate
        {L"a\xDC00z", "a\xED\xB0\x80z"},               // lone low surrogate
        {L"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"}, // low before high: no pair
        {L"\xD800\xD800\xDC00", "\xED\xA0\x80\xF0\x90\x80\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wtf8_from_wide(c.units), c.bytes) << c.bytes;
        EXPECT_EQ(wide_from_wtf8(c.bytes), c.units) << c.bytes;
    }
    for (const char* bad : {"\xED\xA0\x80\xED\xB0\x80", // a pair spelled as two surrogates
                            "\xC0\x80", "\xE0\x80\x80", "\xF4\x90\x80\x80", "\xFF", "\x80", "\xE6\xBC"})
        EXPECT_FALSE(wide_from_wtf8(bad)) << bad;
}

} // namespace
