// The temp cleanup of the Linux desktop: which folders it takes, what it keeps and why, and that a
// preview and the cleanup agree. Every tree is a scratch folder named to the cleanup as its roots; the
// machine's /tmp and /var/tmp are never among them.
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "../sandbox.hpp"
#include "cleanup/linux_targets.hpp"
#include "holder.hpp"
#include "platform/open_files.hpp"

using namespace lumivane;
using namespace lumivane::testing;
namespace files = lumivane::platform::files;

namespace {

// A file's change time is always "now" when a test makes it, so the cleanups under test look from an
// hour later; an entry is then old unless it is dated into that hour.
constexpr seconds kAhead{3600};
constexpr seconds kOldNow{0};                           // made now: an hour old when looked at
// This is -3540 seconds, a date 59 minutes ahead of the real clock; a cleanup that looks from 3600
// seconds ahead sees an age of 60 seconds, below the ten minutes it asks for.
constexpr seconds kYoungThen = -(kAhead - seconds{60}); // a minute old when looked at

// Putting the counters into one string lets a single comparison check them together and show the
// whole set when one differs. The overload for previews adds the split by reason, which a cleanup
// result is not asked for here.
std::string describe(const CleanupResult& r) {
    return std::to_string(r.deleted_files) + " files, " + std::to_string(r.deleted_dirs) + " dirs, " +
           std::to_string(r.freed_bytes) + " bytes, " + std::to_string(r.skipped_entries) + " skipped";
}

std::string describe(const CleanupPreview& p) {
    const auto& why = p.skipped_because;
    return std::to_string(p.files) + " files, " + std::to_string(p.dirs) + " dirs, " +
           std::to_string(p.bytes) + " bytes, " + std::to_string(p.skipped_entries) + " skipped (" +
           std::to_string(why.too_recent) + " recent, " + std::to_string(why.in_use) + " in use, " +
           std::to_string(why.link) + " links, " + std::to_string(why.other) + " other)";
}

// A user id that no account has: owning a file by it makes the file someone else's.
uid_t unused_uid() {
    // The loop has no upper end: it stops at the first id from 54321 on for which the account
    // lookup finds nothing.
    for (uid_t uid = 54321;; ++uid)
        if (::getpwuid(uid) == nullptr)
            return uid;
}

void make_socket(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path field of a socket address is a fixed array, and the strict comparison keeps a byte
    // for the terminating zero that strcpy writes. A failed assertion leaves only this helper, not
    // the test that called it.
    ASSERT_LT(path.string().size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, path.c_str());
    // Binding is what creates the socket file; nobody has to listen on it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
    ::close(fd); // the socket file stays
}

// Sets the access time of `path` to `age` ago, keeping its modification time.
void set_access(const std::filesystem::path& path, seconds age) {
    // Read first because utimensat below sets both times at once, so the modification time has to
    // be handed back unchanged.
    struct stat st {};
    ::lstat(path.c_str(), &st);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The first element is the access time, the second the modification time. A negative age gives
    // a date in the future, which is how kYoungThen is used. The call also moves the change time
    // to the present, and that cannot be set by hand.
    const timespec times[2] = {{now.tv_sec - age.count(), 0}, st.st_mtim};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

TEST(LinuxTemp, ProtectedNames) {
    for (const char* name : {"systemd-private-0123-colord.service-AbC", ".X11-unix", ".XIM-unix", ".X-unix",
                             ".ICE-unix", ".font-unix", ".X0-lock", ".X1024-lock", "krb5cc_1000"})
        EXPECT_TRUE(is_protected_temp_name(name)) << name;
    // Apart from the ordinary tmp.abc these are near misses: a cut-off prefix, a missing dot,
    // other letter case, or extra characters in front or behind. The match must therefore respect
    // case and start at the first character.
    for (const char* name : {"systemd-privat", "X11-unix", ".x11-unix", "a.X11-unix", ".ICE-unix2", ".font",
                             "ICE-unix", ".X11-unixx", "my-krb5cc", "tmp.abc"})
        EXPECT_FALSE(is_protected_temp_name(name)) << name;
}

// The newest of the three times decides, so a single recent one is enough to keep an entry. Ten
// minutes is the limit and counts as old: 600 seconds passes, 599 does not. A date in the future
// gives a negative age and so counts as recent.
TEST(LinuxTemp, AgeIsTheNewestOfAccessModificationAndChange) {
    const auto now = std::chrono::system_clock::now();
    // No list of held files is needed here, since only the age is asked about.
    const LinuxRules rules(1000, nullptr, true);
    struct Case {
        const char* what;
        seconds accessed, modified, changed; // how long before `now`
        bool old_enough;
    } cases[] = {
        {"all three old", seconds{7200}, seconds{7200}, seconds{7200}, true},
        {"read a minute ago", seconds{60}, seconds{7200}, seconds{7200}, false},
        {"written a minute ago", seconds{7200}, seconds{60}, seconds{7200}, false},
        {"renamed or chmod-ed a minute ago", seconds{7200}, seconds{7200}, seconds{60}, false},
        {"exactly ten minutes", seconds{600}, seconds{600}, seconds{600}, true},
        {"one second short", seconds{7200}, seconds{599}, seconds{7200}, false},
        {"dated in the future", seconds{7200}, seconds{-7200}, seconds{7200}, false},
    };
    for (const auto& c : cases) {
        files::Metadata m;
        m.accessed = now - c.accessed;
        m.modified = now - c.modified;
        m.status_changed = now - c.changed;
        EXPECT_EQ(rules.old_enough(m, now), c.old_enough) << c.what;
    }
    files::Metadata m;
    // Sixty seconds is too young by itself; with the rules looking from 600 seconds later the age
    // becomes 660 and passes.
    m.accessed = m.modified = m.status_changed = now - seconds{60};
    EXPECT_TRUE(LinuxRules(1000, nullptr, true, seconds{600}).old_enough(m, now)) << "looked at from later";
}

TEST(LinuxTemp, KeepRules) {
    platform::HeldFiles held;
    // Open and locked files are known by device and inode together, so {8, 1} does not match this
    // entry. Mapped files are known by inode alone, so {8, 3} matches inode 3 whatever its device;
    // at worst that keeps a file too many.
    held.open.insert({7, 1});
    held.locked.insert({7, 2});
    held.mapped_inodes.insert(3); // a map that names another device than the file's own
    const LinuxRules rules(1000, &held, true);
    // Without held files and with the last argument false, neither use nor a protected name keeps
    // an entry, but the owner and sticky rules still hold. The last two columns of the table
    // differ in just those cases.
    const LinuxRules thumbnails(1000, nullptr, false);
    struct Case {
        const char* what;
        const char* name;
        files::FileId id;
        // An owner that could not be found out is treated like a stranger's, so the entry is kept.
        std::optional<std::uint32_t> owner;
        bool sticky;
        // No value means that the rules have no objection to removal.
        std::optional<SkipReason> temp, thumbnail;
    } cases[] = {
        {"ours, plain", "a.tmp", {7, 9}, 1000, false, std::nullopt, std::nullopt},
        {"open", "a.tmp", {7, 1}, 1000, false, SkipReason::in_use, std::nullopt},
        {"locked", "a.tmp", {7, 2}, 1000, false, SkipReason::in_use, std::nullopt},
        {"mapped", "a.tmp", {8, 3}, 1000, false, SkipReason::in_use, std::nullopt},
        {"same inode, another device, not mapped", "a.tmp", {8, 1}, 1000, false, std::nullopt, std::nullopt},
        {"another user's", "a.tmp", {7, 9}, 1001, false, SkipReason::other, SkipReason::other},
        {"root's, when we are not root", "a.tmp", {7, 9}, 0, false, SkipReason::other, SkipReason::other},
        {"owner unknown", "a.tmp", {7, 9}, std::nullopt, false, SkipReason::other, SkipReason::other},
        {"sticky", "a.tmp", {7, 9}, 1000, true, SkipReason::other, SkipReason::other},
        {"the session's sockets", ".X11-unix", {7, 9}, 1000, false, SkipReason::other, std::nullopt},
        {"systemd's private folder",
         "systemd-private-x",
         {7, 9},
         1000,
         false,
         SkipReason::other,
         std::nullopt},
    };
    for (const auto& c : cases) {
        // The times are left unset because keep does not judge age; that is the part of
        // old_enough.
        files::Metadata m;
        m.id = c.id;
        m.owner = c.owner;
        m.sticky = c.sticky;
        EXPECT_EQ(rules.keep(c.name, m), c.temp) << c.what;
        EXPECT_EQ(thumbnails.keep(c.name, m), c.thumbnail) << c.what;
    }
}

TEST(LinuxTemp, ScanFindsWhatChildrenHold) {
    Sandbox box;
    box.file("open.txt", 10, kOld);
    box.file("mapped.bin", 8192, kOld);
    box.dir("cwd");
    box.dir("locked");
    box.file("free.txt", 10, kOld);
    // Each holder's constructor returns only after its child has reported success, so the scan
    // below cannot run too early. The holders must also live until the scan is done, because their
    // destructors end the children.
    Holder open = Holder::open_file(box / "open.txt");
    Holder mapped = Holder::map_file(box / "mapped.bin");
    Holder cwd = Holder::work_in(box / "cwd");
    Holder lock = Holder::lock_folder(box / "locked");
    const auto held = platform::scan_held_files();
    const auto id = [&](const char* name) { return files::stat_path(box / name)->id; };
    EXPECT_TRUE(held.is_open(id("open.txt")));
    // The child closed its descriptor after mapping, so this answer can come only from the map.
    EXPECT_TRUE(held.is_open(id("mapped.bin")));
    EXPECT_TRUE(held.mapped_inodes.contains(id("mapped.bin").inode));
    // A process's working folder counts as open although no descriptor of the child points to it.
    EXPECT_TRUE(held.is_open(id("cwd")));
    EXPECT_TRUE(held.is_locked(id("locked")));
    // The control: a file that nobody holds must not be reported, or the checks above would pass
    // for a scan that reports everything.
    EXPECT_FALSE(held.is_open(id("free.txt")) || held.is_locked(id("free.txt")));
}

// One scratch folder standing for /tmp, with every kind of entry the cleanup meets there.
class LinuxTempTree : public ::testing::Test {
protected:
    void SetUp() override {
        box.dir("t");
        ::chmod((box / "t").c_str(), 01777); // as /tmp is
        // This file and old-empty are the two entries that no rule protects; the 1000 bytes
        // expected later are this file's size.
        box.file("t/old.txt", 1000, kOldNow);
        box.file("t/young.txt", 10, kYoungThen);
        // Its modification time is old and only the access time is then made young, so it is kept
        // by the access time alone.
        box.file("t/read-lately.txt", 10, kOldNow);
        set_access(box / "t/read-lately.txt", kYoungThen);
        box.file("t/sticky.txt", 10, kOldNow);
        ::chmod((box / "t/sticky.txt").c_str(), 01644);
        make_socket(box / "t/agent.sock");
        ::mkfifo((box / "t/pipe").c_str(), 0600);
        // The link points at a file that will be removed, which shows that the link is judged as
        // itself and not by its target.
        box.symlink("t/link", box / "t/old.txt");
        box.file("t/systemd-private-abc-colord.service-x/tmp/state", 10, kOldNow);
        box.dir("t/.X11-unix");
        make_socket(box / "t/.X11-unix/X99");
        box.file("t/.X99-lock", 11, kOldNow);
        box.dir("t/.ICE-unix");
        box.dir("t/.font-unix");
        box.file("t/open.txt", 100, kOldNow);
        box.file("t/mapped.bin", 8192, kOldNow);
        // This file is itself old and held by nobody; it survives only while its folder is some
        // process's working folder. The file in the locked folder depends on the lock in the same
        // way.
        box.file("t/work/old-in-cwd.txt", 10, kOldNow);
        box.file("t/locked/old-in-locked.txt", 10, kOldNow);
        box.dir("t/old-empty");
        // Changing owners and making device nodes need root, so an ordinary user gets a tree with
        // three entries fewer and the expected counts differ by three.
        if (::geteuid() == 0) {
            // Another user's file and folder (holding one of ours), and a device node.
            const uid_t other = unused_uid();
            box.file("t/theirs.txt", 10, kOldNow);
            box.file("t/their-folder/ours-inside.txt", 10, kOldNow);
            ::chown((box / "t/theirs.txt").c_str(), other, other);
            ::chown((box / "t/their-folder").c_str(), other, other);
            ::mknod((box / "t/null-device").c_str(), S_IFCHR | 0600, makedev(1, 3));
        }
    }

    // With no TMPDIR and no home folder given, the scratch folder is the single root, and kAhead
    // makes entries created a moment ago look an hour old.
    TempRoots roots() const { return {std::nullopt, std::nullopt, {{"Scratch Temp", box / "t"}}, kAhead}; }

    Sandbox box;
};

TEST_F(LinuxTempTree, KeepsEachKindWithItsReasonAndRemovesTheRest) {
    Holder open = Holder::open_file(box / "t/open.txt");
    Holder mapped = Holder::map_file(box / "t/mapped.bin");
    Holder cwd = Holder::work_in(box / "t/work");
    Holder lock = Holder::lock_folder(box / "t/locked");
    const bool root = ::geteuid() == 0;

    // The preview runs first on the same tree and with the same holders, so the equal figures of
    // the cleanup below also show that the preview removed nothing. A kept folder counts once and
    // its contents are not added: .X11-unix and the socket in it make one skipped entry, not two.
    const CleanupPreview preview = preview_linux_safe_cleanup(roots());
    // Too recent: young.txt, read-lately.txt. In use: open, mapped, the working folder, the locked
    // folder. A link. Other: sticky.txt, the socket, the pipe, systemd's folder, .X11-unix, .X99-lock,
    // .ICE-unix, .font-unix; as root also their file, their folder and the device.
    EXPECT_EQ(describe(preview), std::string("1 files, 1 dirs, 1000 bytes, ") +
                                     (root ? "18 skipped (2 recent, 4 in use, 1 links, 11 other)"
                                           : "15 skipped (2 recent, 4 in use, 1 links, 8 other)"));
    ASSERT_EQ(preview.targets.size(), 1u);
    EXPECT_EQ(preview.targets[0].label, "Scratch Temp");

    const CleanupResult result = run_linux_safe_cleanup(roots());
    EXPECT_EQ(describe(result),
              std::string("1 files, 1 dirs, 1000 bytes, ") + (root ? "18" : "15") + " skipped");
    // One general warning covers all the reasons; the split by reason is checked on the preview
    // alone.
    EXPECT_EQ(result.warnings,
              std::vector<std::string>{
                  "Some files were skipped because they were in use, protected, or too recent"});
    for (const char* kept : {"t/young.txt", "t/read-lately.txt", "t/sticky.txt", "t/agent.sock", "t/pipe",
                             "t/link", "t/systemd-private-abc-colord.service-x/tmp/state", "t/.X11-unix/X99",
                             "t/.X99-lock", "t/.ICE-unix", "t/.font-unix", "t/open.txt", "t/mapped.bin",
                             "t/work/old-in-cwd.txt", "t/locked/old-in-locked.txt"})
        EXPECT_TRUE(box.exists(kept)) << kept;
    if (root) {
        for (const char* kept : {"t/theirs.txt", "t/their-folder/ours-inside.txt", "t/null-device"})
            EXPECT_TRUE(box.exists(kept)) << kept;
    }
    EXPECT_FALSE(box.exists("t/old.txt"));
    EXPECT_FALSE(box.exists("t/old-empty"));
}

TEST_F(LinuxTempTree, OnceTheHoldersHaveGoneTheirFilesGo) {
    {
        // The inner scope matters: at its end the destructor releases the child and waits for it
        // to exit, so the descriptor is certainly closed before the second cleanup.
        Holder open = Holder::open_file(box / "t/open.txt");
        run_linux_safe_cleanup(roots());
        EXPECT_TRUE(box.exists("t/open.txt"));
    }
    run_linux_safe_cleanup(roots());
    EXPECT_FALSE(box.exists("t/open.txt"));
    // In this test no holder is started for the mapped file or the working folder, so both are
    // ordinary old entries.
    EXPECT_FALSE(box.exists("t/mapped.bin"));
    EXPECT_FALSE(box.exists("t/work/old-in-cwd.txt"));
}

// A folder locked by a process that we may not look into is known only from the kernel's list of
// locks: run as an ordinary user while root holds the lock.
TEST(LinuxTemp, ALockHeldByAProcessWeCannotSeeIntoKeepsItsFolder) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hold a lock in a process an ordinary user cannot look into";
    Sandbox box;
    box.file("u/locked/old.txt", 10, kOldNow);
    box.file("u/free.txt", 20, kOldNow);
    // The tree has to belong to the user who cleans it, otherwise the owner rule would keep both
    // files and the lock would decide nothing.
    box.hand_over("u");
    // Started before privileges are dropped, so the process holding the lock runs as root.
    Holder lock = Holder::lock_folder(box / "u/locked");
    const TempRoots roots{std::nullopt, std::nullopt, {{"Scratch Temp", box / "u"}}, kAhead};
    const std::string seen = as_unprivileged([&] {
        const auto held = platform::scan_held_files();
        // The holder also has the folder open. If the scan could see that descriptor, the folder
        // would be kept for being open and the list of locks would go untested; the text added in
        // that case makes the comparison fail.
        const bool only_from_locks = !held.is_open(files::stat_path(box / "u/locked")->id);
        const std::string previewed = describe(preview_linux_safe_cleanup(roots));
        const std::string cleaned = describe(run_linux_safe_cleanup(roots));
        return std::string(only_from_locks ? "" : "(its descriptors were readable) ") + previewed + " / " +
               cleaned;
    });
    // The one file of 20 bytes is free.txt. The locked folder is the one entry in use, and old.txt
    // inside it is not counted separately.
    EXPECT_EQ(seen, "1 files, 0 dirs, 20 bytes, 1 skipped (0 recent, 1 in use, 0 links, 0 other) / "
                    "1 files, 0 dirs, 20 bytes, 1 skipped");
    EXPECT_TRUE(box.exists("u/locked/old.txt"));
}

TEST(LinuxTemp, RootCleansRootsOwnFilesOnly) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    Sandbox box;
    box.file("t/roots.txt", 10, kOldNow);
    // Root would be able to delete this file, so only the owner rule can keep it.
    box.file("t/nobodys.txt", 10, kOldNow);
    ::lchown((box / "t/nobodys.txt").c_str(), 65534, 65534);
    const TempRoots roots{std::nullopt, std::nullopt, {{"Scratch Temp", box / "t"}}, kAhead};
    EXPECT_EQ(describe(run_linux_safe_cleanup(roots)), "1 files, 0 dirs, 10 bytes, 1 skipped");
    EXPECT_EQ(box.names("t"), std::vector<std::string>{"nobodys.txt"});
}

// Between its checks and its removal a file is taken under a private name, which gives it a new change
// time: the removal must still go through for a file nothing touched, and a file saved over, read or
// given away in that gap must come back under its name.
TEST(LinuxTemp, OnlyTheCheckedFileIsRemoved) {
    struct Case {
        const char* what;
        // Neither the rename nor the read makes the file too recent: the cleanup looks from an
        // hour later, so even a time of just now is old to it. The file must be kept because it is
        // no longer what was checked.
        std::function<void(Sandbox&)> in_the_gap;
        bool removed;
        bool needs_root;
    } cases[] = {
        {"nothing happens", [](Sandbox&) {}, true, false},
        {"saved over by a rename",
         [](Sandbox& box) { std::filesystem::rename(box / "new-state", box / "t/state"); }, false, false},
        {"read", [](Sandbox& box) { set_access(box / "t/state", seconds{0}); }, false, false},
        {"given to another user", [](Sandbox& box) { ::lchown((box / "t/state").c_str(), 54321, 54321); },
         false, true},
    };
    for (const auto& c : cases) {
        if (c.needs_root && ::geteuid() != 0)
            continue;
        Sandbox box;
        box.file("t/state", 100, kOldNow);
        // The replacement is as old as the original and has the same owner, so nothing but its
        // being a different file can save it.
        box.file("new-state", 5, kOldNow);
        // The hook is called with the name of the entry being removed and acts on the one under
        // test. It refers to the sandbox and the case of this round, so it must be taken out
        // before they end.
        set_removal_gap_hook([&](const files::Directory&, std::string_view name) {
            if (name == "state")
                c.in_the_gap(box);
        });
        const auto result =
            run_linux_safe_cleanup({std::nullopt, std::nullopt, {{"Scratch Temp", box / "t"}}, kAhead});
        set_removal_gap_hook(nullptr);
        EXPECT_EQ(result.deleted_files, c.removed ? 1u : 0u) << c.what;
        // An exact list of names shows both that a kept file is back under its own name and that
        // nothing is left under the private one.
        EXPECT_EQ(box.names("t"), c.removed ? std::vector<std::string>{} : std::vector<std::string>{"state"})
            << c.what;
    }
}

TEST(LinuxTemp, Targets) {
    Sandbox box;
    for (const char* d : {"tmp/inner", "var-tmp", "home/me", "mine"})
        box.dir(d);
    box.symlink("tmp-link", box / "tmp");
    box.file("a-file", 1, kOld);
    const auto tmp = box / "tmp", var = box / "var-tmp", home = box / "home/me";
    // The labels are fixed text while the paths lie in the sandbox, so the real folders are never
    // touched.
    const std::vector<std::pair<std::string, std::filesystem::path>> shared = {
        {"System Temp (/tmp)", tmp}, {"System Temp (/var/tmp)", var}};
    const std::string both =
        "System Temp (/tmp)=" + tmp.string() + ";System Temp (/var/tmp)=" + var.string() + ";";
    struct Case {
        const char* what;
        std::optional<std::filesystem::path> tmpdir;
        std::vector<std::pair<std::string, std::filesystem::path>> shared;
        std::string targets;
        // A TMPDIR that is missing, is no folder or is already covered by another root is passed
        // over silently. One that is relative, is the root, or is or contains the home folder
        // gives a warning, and the shared folders are still cleaned.
        std::size_t warnings;
    } cases[] = {
        {"no TMPDIR", std::nullopt, shared, both, 0},
        {"a folder of its own", box / "mine", shared,
         both + "User Temp (TMPDIR)=" + (box / "mine").string() + ";", 0},
        {"TMPDIR is /tmp: listed once, as /tmp", tmp, shared, both, 0},
        {"TMPDIR is a link to /tmp", box / "tmp-link", shared, both, 0},
        {"TMPDIR inside /tmp: walked with it", box / "tmp/inner", shared, both, 0},
        {"TMPDIR missing", box / "missing", shared, both, 0},
        {"TMPDIR a file", box / "a-file", shared, both, 0},
        {"TMPDIR relative", std::filesystem::path("mine"), shared, both, 1},
        {"TMPDIR the home folder", home, shared, both, 1},
        {"TMPDIR holds the home folder", box / "home", shared, both, 1},
        {"TMPDIR the root", std::filesystem::path("/"), shared, both, 1},
        {"/var/tmp missing",
         std::nullopt,
         {shared[0], {"System Temp (/var/tmp)", box / "none"}},
         "System Temp (/tmp)=" + tmp.string() + ";",
         0},
        {"nothing there", std::nullopt, {{"System Temp (/tmp)", box / "none"}}, "", 0},
        {"/tmp is the home folder", std::nullopt, {{"System Temp (/tmp)", home}}, "", 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> warnings;
        std::string got;
        // The shared folders come first and TMPDIR last, and the joined text checks this order
        // along with labels and paths. The link to /tmp adds no second entry, so folders are
        // compared by where they lead and not by spelling.
        for (const auto& t : gather_linux_temp_targets({c.tmpdir, home, c.shared, kAhead}, &warnings))
            got += t.label + "=" + t.path.string() + ";";
        EXPECT_EQ(got, c.targets) << c.what;
        EXPECT_EQ(warnings.size(), c.warnings) << c.what;
    }
    // A refused TMPDIR is named in the record; with no folder at all, the record says so.
    const auto refused = run_linux_safe_cleanup({home, home, {{"System Temp (/tmp)", box / "none"}}, kAhead});
    // The only shared folder does not exist and TMPDIR is refused, so no root is left and the run
    // counts as failed instead of as a success with nothing to do.
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.summary, "No cleanup targets were found on this system");
    // The general message comes first, followed by the reason for refusing TMPDIR.
    EXPECT_EQ(refused.warnings, (std::vector<std::string>{"LumiVane could not find any temp folders to clean",
                                                          "TMPDIR was skipped: \"" + home.string() +
                                                              "\" is the user's home folder"}));
    EXPECT_TRUE(box.exists("home/me"));
}

} // namespace
