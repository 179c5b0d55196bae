// The rule for which folders a cleanup may walk, read in both systems' path styles on every build.
#include <gtest/gtest.h>

#include "cleanup/cleanup_folder_rule.hpp"

using namespace lumivane;

namespace {

// Pins both the verdict and its exact wording. A folder inside a protected one may be walked, but
// one above it may not, since the walk would reach the protected folder: "/home/ann/.cache/tmp"
// passes while "/home" is refused.
TEST(CleanupFolderRule, RootsRelativePathsAndProtectedFolders) {
    // The first field is the wording that follows "is" or "contains" in a refusal, so changing a
    // name here means changing the rows that quote it. Where a folder lies above several entries,
    // the rows expect the one listed first: "/home" contains both the home folder and APPDATA, and
    // the answer names the home folder.
    const std::vector<ProtectedFolder> posix_protected = {
        {"the user's home folder", "/home/ann"},
        {"APPDATA", "/home/ann/.wine/AppData/Roaming"},
        {"the Windows folder", "/srv/win/Windows"},
    };
    // The entries mix forward slashes, a trailing separator, upper case and the "\\?\" prefix, so
    // the rows pass only if protected paths are normalised like the folder under test. "Temp" is
    // not absolute and must neither protect anything nor disturb the other entries: the row for
    // the relative folder "Temp" is still refused for not being absolute, and "C:\Windows\Temp" is
    // still allowed.
    const std::vector<ProtectedFolder> windows_protected = {
        {"the user's profile folder", "C:\\Users\\Ann"}, {"APPDATA", "C:\\Users\\Ann\\AppData\\Roaming"},
        {"LOCALAPPDATA", "C:/Users/Ann/AppData/Local/"}, {"the Windows folder", "C:\\WINDOWS"},
        {"PROGRAMDATA", "\\\\?\\C:\\ProgramData"},       {"a folder whose name is not absolute", "Temp"},
    };
    // Rows are judged by the folder a path resolves to, not by its spelling.
    // "/home/ann/Downloads/.." loses its last two parts and is the home folder; "/../.." cannot
    // climb above "/" and is the root. "C:\Windows \." drops the "." part and the trailing space
    // and is the Windows folder.
    struct Case {
        // Chooses the parsing rules as well as the protected list, so the same text can have two
        // answers: "/tmp" is allowed as a POSIX path and is not absolute as a Windows one.
        PathStyle style;
        const char* folder;
        const char* refusal; // nullptr: allowed
    } cases[] = {
        // POSIX: only "/" separates, case matters, "." and ".." are resolved as written.
        {PathStyle::posix, "/tmp", nullptr},
        {PathStyle::posix, "/var/tmp/", nullptr},
        {PathStyle::posix, "/home/ann/.cache/tmp", nullptr}, // inside the home folder is fine
        {PathStyle::posix, "/home/ann/.wine/AppData/Local/Temp", nullptr},
        {PathStyle::posix, "/Home/ann", nullptr}, // another folder on a case-sensitive system
        {PathStyle::posix, "/", "is the root of a drive or file system"},
        {PathStyle::posix, "//", "is the root of a drive or file system"},
        {PathStyle::posix, "/tmp/..", "is the root of a drive or file system"},
        {PathStyle::posix, "/../..", "is the root of a drive or file system"},
        {PathStyle::posix, ".", "is not an absolute path"},
        {PathStyle::posix, "", "is not an absolute path"},
        {PathStyle::posix, "tmp", "is not an absolute path"},
        {PathStyle::posix, "C:\\", "is not an absolute path"},
        {PathStyle::posix, "/home/ann", "is the user's home folder"},
        {PathStyle::posix, "/home/ann/", "is the user's home folder"},
        {PathStyle::posix, "/home//ann/./", "is the user's home folder"},
        {PathStyle::posix, "/home/ann/Downloads/..", "is the user's home folder"},
        {PathStyle::posix, "/home", "contains the user's home folder"},
        {PathStyle::posix, "/home/ann/.wine/AppData", "contains APPDATA"},
        {PathStyle::posix, "/srv/win/Windows/", "is the Windows folder"},
        {PathStyle::posix, "/srv/win/Windows/Temp", nullptr},
        {PathStyle::posix, "/srv/win/Windows/Temp/..", "is the Windows folder"},
        // Windows: drive letters and UNC shares, both separators, case ignored, trailing dots
        // and spaces dropped from a component.
        {PathStyle::windows, "C:\\Users\\Ann\\AppData\\Local\\Temp", nullptr},
        {PathStyle::windows, "c:/users/ann/appdata/local/temp/", nullptr},
        {PathStyle::windows, "D:\\Users\\Ann", nullptr},
        {PathStyle::windows, "C:\\Windows\\Temp", nullptr},
        {PathStyle::windows, "\\\\server\\share\\temp", nullptr},
        {PathStyle::windows, "C:\\", "is the root of a drive or file system"},
        {PathStyle::windows, "C:/", "is the root of a drive or file system"},
        {PathStyle::windows, "d:\\\\", "is the root of a drive or file system"},
        {PathStyle::windows, "C:\\Temp\\..", "is the root of a drive or file system"},
        {PathStyle::windows, "\\\\?\\C:\\", "is the root of a drive or file system"},
        {PathStyle::windows, "\\\\server\\share", "is the root of a drive or file system"},
        {PathStyle::windows, "\\\\server\\share\\", "is the root of a drive or file system"},
        {PathStyle::windows, "//server/share/x/..", "is the root of a drive or file system"},
        {PathStyle::windows, "\\\\?\\UNC\\server\\share", "is the root of a drive or file system"},
        {PathStyle::windows, "\\\\server", "is the root of a drive or file system"},
        {PathStyle::windows, ".", "is not an absolute path"},
        {PathStyle::windows, "C:", "is not an absolute path"},     // the drive's current folder
        {PathStyle::windows, "C:Temp", "is not an absolute path"}, // relative to it
        {PathStyle::windows, "\\Temp", "is not an absolute path"}, // on the current drive
        {PathStyle::windows, "Temp", "is not an absolute path"},
        {PathStyle::windows, "", "is not an absolute path"},
        {PathStyle::windows, "/tmp", "is not an absolute path"},
        {PathStyle::windows, "C:\\Windows", "is the Windows folder"},
        {PathStyle::windows, "c:/windows/", "is the Windows folder"},
        {PathStyle::windows, "C:\\Windows.", "is the Windows folder"},
        {PathStyle::windows, "C:\\Windows \\.", "is the Windows folder"},
        {PathStyle::windows, "C:\\Windows\\Temp\\..", "is the Windows folder"},
        {PathStyle::windows, "\\\\?\\c:\\WINDOWS", "is the Windows folder"},
        {PathStyle::windows, "\\\\.\\C:\\Windows", "is the Windows folder"},
        {PathStyle::windows, "C:\\USERS\\ANN", "is the user's profile folder"},
        {PathStyle::windows, "C:\\Users", "contains the user's profile folder"},
        {PathStyle::windows, "C:\\Users\\Ann\\AppData", "contains APPDATA"},
        {PathStyle::windows, "C:\\Users\\Ann\\AppData\\Local", "is LOCALAPPDATA"},
        {PathStyle::windows, "C:\\Users\\Ann\\AppData\\Roaming\\", "is APPDATA"},
        {PathStyle::windows, "C:\\programdata", "is PROGRAMDATA"},
    };
    // The checks in this loop are EXPECT, not ASSERT, so a failing row does not hide the results
    // of the rows after it.
    for (const auto& c : cases) {
        const auto& guarded = c.style == PathStyle::posix ? posix_protected : windows_protected;
        const auto refusal = refuse_cleanup_folder(c.folder, guarded, c.style);
        // An empty result means the folder may be walked. Both sides turn that case into the word
        // "allowed", because a null `refusal` cannot be compared as text. The style goes into the
        // message because some folders, such as "." and the empty one, occur under both styles.
        EXPECT_EQ(refusal.value_or("allowed"), c.refusal != nullptr ? c.refusal : "allowed")
            << (c.style == PathStyle::posix ? "posix: " : "windows: ") << c.folder;
    }
}

// Checks the normal form itself, without any protected list: spellings of one folder must compare
// equal, and different folders must not.
TEST(CleanupFolderRule, NormalFormsOfOneFolderAreEqual) {
    const auto a = normalise_path("C:\\Users\\Ann\\AppData\\Local\\Temp", PathStyle::windows);
    // This has to be ASSERT, since the next lines dereference `a`. It also means that the loop
    // below compares against a real path, so a spelling that fails to parse cannot match it.
    ASSERT_TRUE(a);
    // The root is kept apart from the parts, in lower case and without its separator. The spelling
    // with the "\\?\" prefix must reduce to this same root.
    EXPECT_EQ(a->root, "c:");
    EXPECT_EQ(a->parts, (std::vector<std::string>{"users", "ann", "appdata", "local", "temp"}));
    // In the last spelling "x" is cancelled by the ".." after it and the "." vanishes, which
    // leaves the five parts above. A trailing separator must not add an empty sixth part.
    for (const char* other :
         {"c:/users/ann/appdata/local/temp", "C:\\Users\\Ann\\AppData\\Local\\Temp\\",
          "\\\\?\\C:\\Users\\Ann\\AppData\\Local\\Temp", "C:\\Users\\Ann\\x\\..\\AppData\\Local\\.\\Temp"})
        EXPECT_EQ(normalise_path(other, PathStyle::windows), a) << other;
    // Full Unicode case folding, as for every case-insensitive comparison here.
    EXPECT_EQ(normalise_path("C:\\ÜBER", PathStyle::windows), normalise_path("c:\\über", PathStyle::windows));
    // On POSIX systems "\" is part of a name and case tells folders apart.
    EXPECT_NE(normalise_path("/tmp/a\\b", PathStyle::posix), normalise_path("/tmp/a/b", PathStyle::posix));
    EXPECT_NE(normalise_path("/tmp/Tmp", PathStyle::posix), normalise_path("/tmp/tmp", PathStyle::posix));
    // Doubled and trailing separators leave no empty parts, so both paths come down to "tmp" and
    // "x".
    EXPECT_EQ(normalise_path("/tmp/x/", PathStyle::posix), normalise_path("/tmp//x", PathStyle::posix));
}

} // namespace
