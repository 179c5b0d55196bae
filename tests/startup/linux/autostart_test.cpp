// The autostart entries of a Linux desktop on real files, in a scratch XDG_CONFIG_HOME and
// XDG_CONFIG_DIRS: which file counts, what state it is in, and switching off and on.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>

#include <gtest/gtest.h>

#include "../standin_env.hpp"
#include "lib/command_table.hpp"
#include "platform/process_lock.hpp"
#include "startup/autostart.hpp"

using namespace lumivane;
using namespace lumivane::testkit;
namespace fs = std::filesystem;

namespace {

// A desktop session of its own: the user's and two system autostart folders, a search path with one
// program, a lock folder, GNOME as the desktop and the C locale.
class Session {
public:
    // Points every folder the tests rely on into the scratch directory and clears what the host's
    // session could leak in. Construct it before any autostart call, since those read the process
    // environment.
    Session() {
        // LC_ALL and LC_MESSAGES outrank LANG, so a value left over from the host would defeat the
        // C locale set below and change the names that the tests expect.
        for (const char* variable :
             {"LUMIVANE_LAYOUT", "LUMIVANE_STANDIN_DIR", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            m_env.unset(variable);
        m_env.set("LANG", "C");
        m_env.set("HOME", (root() / "home").string());
        m_env.set("XDG_CONFIG_HOME", (root() / "config").string());
        // The order is the precedence: sys1 comes first, so its entry wins over one of the same
        // file name in sys2.
        m_env.set("XDG_CONFIG_DIRS", (root() / "sys1").string() + ":" + (root() / "sys2").string());
        m_env.set("XDG_DATA_HOME", (root() / "data").string());
        m_env.set("XDG_CURRENT_DESKTOP", "GNOME");
        // The search path is this one folder, so present-app is found and absent-app is not,
        // whatever the host has installed.
        m_env.set("PATH", (root() / "bin").string());
        fs::create_directories(user());
        fs::create_directories(sys1());
        fs::create_directories(sys2());
        fs::create_directories(root() / "bin");
        write(root() / "bin" / "present-app", "#!/bin/sh\n");
        // A program has to be executable to count as one on the search path, and a newly written
        // file normally is not.
        fs::permissions(root() / "bin" / "present-app", fs::perms::owner_all);
    }
    const fs::path& root() const { return m_dir.path(); }
    fs::path user() const { return root() / "config" / "autostart"; }
    fs::path sys1() const { return root() / "sys1" / "autostart"; }
    fs::path sys2() const { return root() / "sys2" / "autostart"; }
    ScopedEnv& env() { return m_env; }

    static void write(const fs::path& path, const std::string& bytes) { StandinMachine::touch(path, bytes); }
    static std::string read(const fs::path& path) { return StandinMachine::read(path); }

    // Lists the entries again on every call and keys them by the file name of their location. A
    // user's file and the system file it overrides share that name, so tests can look up either by
    // it. Two items with one name would collapse into the later one, so tests of the count use the
    // list itself.
    std::map<std::string, StartupItem> items_by_file() const {
        std::map<std::string, StartupItem> by_file;
        for (auto& item : get_autostart_items())
            by_file[fs::path(item.location).filename().string()] = item;
        return by_file;
    }

private:
    // Declared before m_env, so it is destroyed after it: the environment object goes first, while
    // the folders its variables name still exist.
    TempDir m_dir;
    ScopedEnv m_env;
};

// Builds a valid entry whose program exists, so a test sees just the effect of the lines in more.
// Those land at the end of the group and must bring their own newline.
std::string entry(const std::string& name, const std::string& more = "") {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=present-app --" + name + "\n" + more;
}

// Puts the file name into the id as it stands, without escaping. It suits names such as x.desktop;
// one with a space needs its id written out, as in autostart|my%20app.desktop.
std::expected<StartupToggleResult, std::string> set(const std::string& file, bool enabled) {
    return set_autostart_item_enabled({"autostart|" + file, enabled});
}

// Directory iteration has no fixed order, so the names are sorted before they are compared. The
// folder must exist, or the iterator throws.
std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Files of one name in several folders must merge into one item: a.desktop is taken from sys1 over
// sys2, and c.desktop from the user's folder over sys1.
TEST(Autostart, UserOverridesSystemAndEarlierSystemFoldersWin) {
    Session s;
    Session::write(s.sys1() / "a.desktop", entry("A-sys1"));
    Session::write(s.sys2() / "a.desktop", entry("A-sys2"));
    Session::write(s.sys2() / "b.desktop", entry("B-sys2"));
    Session::write(s.sys1() / "c.desktop", entry("C-sys1"));
    Session::write(s.user() / "c.desktop", entry("C-user"));
    Session::write(s.user() / "d.desktop", entry("D-user"));
    Session::write(s.user() / "notes.txt", "not an entry");
    // A folder whose name ends in .desktop must not be listed, any more than notes.txt, so the
    // four names below are the full result.
    fs::create_directories(s.user() / "folder.desktop");

    auto items = get_autostart_items();
    std::vector<std::string> seen;
    // Flattens each item into one line so that a mismatch shows the whole list. The location is
    // made relative to the scratch root, whose path is not known beforehand.
    for (const auto& item : items)
        seen.push_back(item.id + " ~ " + item.name + " ~ " + item.source + " ~ " + item.scope + " ~ " +
                       fs::relative(item.location, s.root()).string() + " ~ " + item.state);
    EXPECT_EQ(
        seen,
        (std::vector<std::string>{
            "autostart|a.desktop ~ A-sys1 ~ Autostart (all users) ~ machine ~ sys1/autostart/a.desktop ~ "
            "enabled",
            "autostart|b.desktop ~ B-sys2 ~ Autostart (all users) ~ machine ~ sys2/autostart/b.desktop ~ "
            "enabled",
            "autostart|c.desktop ~ C-user ~ Autostart (you) ~ user ~ config/autostart/c.desktop ~ enabled",
            "autostart|d.desktop ~ D-user ~ Autostart (you) ~ user ~ config/autostart/d.desktop ~ enabled",
        }));
    // Checked before the indexing below, which would otherwise read past the end of a short list.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[2].note, "Replaces the entry for all users in " + (s.sys1() / "c.desktop").string());
    EXPECT_EQ(items[0].command, "present-app --A-sys1");
    EXPECT_EQ(items[0].origin, "autostart");

    // Without the variables: ~/.config/autostart and /etc/xdg/autostart (only the user's is checked:
    // the machine's own folder is whatever this machine has).
    s.env().unset("XDG_CONFIG_HOME");
    fs::create_directories(s.root() / "home" / ".config" / "autostart");
    Session::write(s.root() / "home" / ".config" / "autostart" / "h.desktop", entry("H"));
    // The relative path adds no entries, so the count below is exactly one: the entry under HOME.
    s.env().set("XDG_CONFIG_DIRS", "relative/ignored");
    auto home_items = get_autostart_items();
    ASSERT_EQ(home_items.size(), 1u);
    EXPECT_EQ(home_items[0].name, "H");
}

// The enabled flag follows the two switch keys, while state also takes in what else keeps an entry
// from starting. OnlyShowIn=KDE; under GNOME gives enabled true with state inactive. A missing
// TryExec program makes an entry inactive, but a missing Exec program just sets the missing flag.
// Hidden=yes is no boolean and leaves the entry enabled.
TEST(Autostart, EachKeyOfTheEffectiveState) {
    struct Case {
        std::string file, body;
        bool enabled;
        std::string state;
        // Set when either the TryExec or the Exec program is not found, and independent of the
        // switch: hidden-and-missing is disabled and still has it.
        bool missing;
        std::string note;
    } cases[] = {
        {"plain", entry("x"), true, "enabled", false, ""},
        {"hidden", entry("x", "Hidden=true\n"), false, "disabled", false, "Hidden=true"},
        {"hidden-false", entry("x", "Hidden=false\n"), true, "enabled", false, ""},
        {"hidden-invalid", entry("x", "Hidden=yes\n"), true, "enabled", false, ""},
        {"gnome-off", entry("x", "X-GNOME-Autostart-enabled=false\n"), false, "disabled", false,
         "X-GNOME-Autostart-enabled=false"},
        {"gnome-on", entry("x", "X-GNOME-Autostart-enabled=true\n"), true, "enabled", false, ""},
        {"only-kde", entry("x", "OnlyShowIn=KDE;XFCE;\n"), true, "inactive", false,
         "Started only in KDE, XFCE; this desktop is GNOME"},
        {"only-gnome", entry("x", "OnlyShowIn=KDE;GNOME;\n"), true, "enabled", false, ""},
        {"not-gnome", entry("x", "NotShowIn=GNOME;\n"), true, "inactive", false,
         "Not started in GNOME; this desktop is GNOME"},
        {"not-kde", entry("x", "NotShowIn=KDE;\n"), true, "enabled", false, ""},
        {"tryexec-missing", entry("x", "TryExec=absent-app\n"), true, "inactive", true,
         "Not started: its TryExec program absent-app was not found"},
        {"tryexec-present", entry("x", "TryExec=present-app\n"), true, "enabled", false, ""},
        {"exec-missing", "[Desktop Entry]\nName=x\nExec=\"/no/such/dir/app\" --x\n", true, "enabled", true,
         ""},
        {"hidden-and-missing", "[Desktop Entry]\nName=x\nExec=absent-app\nHidden=true\n", false, "disabled",
         true, "Hidden=true"},
    };
    // All the files lie in one folder and are read in one listing, so one entry's state must not
    // spill over into another's.
    Session s;
    for (const auto& c : cases)
        Session::write(s.user() / (c.file + ".desktop"), c.body);
    auto items = s.items_by_file();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // at() throws when the file was not listed, which fails the test instead of comparing with
        // a default item.
        const auto& item = items.at(c.file + ".desktop");
        EXPECT_EQ(item.enabled, c.enabled);
        EXPECT_EQ(item.state, c.state);
        EXPECT_EQ(item.program_missing, c.missing);
        EXPECT_EQ(item.note, c.note);
    }

    // Every desktop of a colon-separated list counts.
    s.env().set("XDG_CURRENT_DESKTOP", "ubuntu:KDE");
    // KDE is now in the list and GNOME is not, so both entries that were inactive before must
    // start.
    items = s.items_by_file();
    EXPECT_EQ(items.at("only-kde.desktop").state, "enabled");
    EXPECT_EQ(items.at("not-gnome.desktop").state, "enabled");
    // With no desktop named, OnlyShowIn cannot match, and the note gives that as the reason
    // instead of naming a desktop.
    s.env().unset("XDG_CURRENT_DESKTOP");
    EXPECT_EQ(s.items_by_file().at("only-gnome.desktop").note,
              "Started only in KDE, GNOME; no desktop is named in XDG_CURRENT_DESKTOP");
}

TEST(Autostart, UserEntryOffAndOnKeepsEveryByte) {
    // Each text puts a different part of the edit to work: comments and a second group after the
    // keys' place, CRLF with spaced keys and one switch key present, and Hidden present with no
    // final newline.
    const std::string originals[] = {
        "# Made by hand\n[Desktop Entry]\nType=Application\nName=Sync\nName[de]=Abgleich\nComment[fr]=É\n"
        "Exec=present-app --tray\n# trailing comment\n\n[Desktop Action New]\nName=New\nExec=present-app "
        "--new\n",
        "[Desktop Entry]\r\nName = Spaced\r\nX-GNOME-Autostart-enabled=true\r\nExec=present-app\r\n",
        "[Desktop Entry]\nHidden=false\nName=NoNewline\nExec=present-app",
    };
    Session s;
    for (const auto& original : originals) {
        SCOPED_TRACE(original);
        Session::write(s.user() / "x.desktop", original);
        ::chmod((s.user() / "x.desktop").c_str(), 0640);
        auto off = set("x.desktop", false);
        ASSERT_TRUE(off) << off.error();
        // Just the start is compared, because the name in the message differs from one text to the
        // next.
        EXPECT_EQ(off->message.rfind("Disabled startup item '", 0), 0u) << off->message;
        const std::string switched = Session::read(s.user() / "x.desktop");
        EXPECT_NE(switched, original);
        EXPECT_NE(switched.find("Hidden=true"), std::string::npos);
        EXPECT_NE(switched.find("X-GNOME-Autostart-enabled=false"), std::string::npos);
        auto listed = s.items_by_file().at("x.desktop");
        EXPECT_FALSE(listed.enabled);
        EXPECT_EQ(listed.source, "Autostart (you)");

        // Asking for the state the entry already has is a success with its own message, not an
        // error.
        auto again = set("x.desktop", false);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->message, "Startup item was already in the requested state");

        auto on = set("x.desktop", true);
        ASSERT_TRUE(on) << on.error();
        EXPECT_EQ(Session::read(s.user() / "x.desktop"), original);
        EXPECT_TRUE(s.items_by_file().at("x.desktop").enabled);
        // The mode set before the switch was 0640, so neither of the two writes may fall back to
        // the default mode of a new file.
        EXPECT_EQ(fs::status(s.user() / "x.desktop").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        EXPECT_EQ(files_in(s.user()), std::vector<std::string>{"x.desktop"}) << "no temporary file is left";
    }
    // The loop left the third text in place, so the message must name its entry, NoNewline.
    EXPECT_EQ(set("x.desktop", false)->message, "Disabled startup item 'NoNewline'");
}

// A system entry is switched through a file of the same name in the user's folder. The test
// follows that file through its whole life: made by off, removed by on, kept when it holds the
// user's own text, and kept when it is what switches the entry on.
TEST(Autostart, SystemEntryOffAndOnLeavesNoFileBehind) {
    Session s;
    const std::string system = "[Desktop Entry]\nType=Application\nName=Tracker\nName[de]=Verfolger\n"
                               "# keep me\nExec=present-app --daemon\nOnlyShowIn=GNOME;\n";
    Session::write(s.sys2() / "tracker.desktop", system);
    fs::remove_all(s.root() / "config"); // the user folder is made when first needed

    auto off = set("tracker.desktop", false);
    ASSERT_TRUE(off) << off.error();
    EXPECT_EQ(off->message, "Disabled startup item 'Tracker'");
    EXPECT_EQ(Session::read(s.sys2() / "tracker.desktop"), system) << "the system file is never written";
    // The override is a full copy plus the two keys. They can simply be appended because the
    // system text has one group and ends in a newline.
    EXPECT_EQ(Session::read(s.user() / "tracker.desktop"),
              system + "Hidden=true\nX-GNOME-Autostart-enabled=false\n");
    // Two files now exist but one item is listed. Its source, scope and location still describe
    // the system entry, and just the state and the note tell of the override.
    auto listed = get_autostart_items();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, "autostart|tracker.desktop");
    EXPECT_EQ(listed[0].source, "Autostart (all users)");
    EXPECT_EQ(listed[0].scope, "machine");
    EXPECT_EQ(listed[0].location, (s.sys2() / "tracker.desktop").string());
    EXPECT_EQ(listed[0].state, "disabled");
    EXPECT_EQ(listed[0].note,
              "Switched off for you by " + (s.user() / "tracker.desktop").string() + "; Hidden=true");

    auto on = set("tracker.desktop", true);
    ASSERT_TRUE(on) << on.error();
    EXPECT_EQ(on->message, "Enabled startup item 'Tracker'");
    // Without the two keys the copy equals the system file again, so it is deleted rather than
    // left to hide later changes to that file.
    EXPECT_TRUE(files_in(s.user()).empty());
    EXPECT_EQ(set("tracker.desktop", true)->message, "Startup item was already in the requested state");

    // An override the user changed since is theirs: switching on takes only the keys back and keeps it.
    ASSERT_TRUE(set("tracker.desktop", false));
    // The added comment follows the two keys, but a comment is not an entry line, so the keys
    // still count as the last ones and are removed from above it.
    Session::write(s.user() / "tracker.desktop", Session::read(s.user() / "tracker.desktop") + "# mine\n");
    ASSERT_TRUE(set("tracker.desktop", true));
    EXPECT_EQ(Session::read(s.user() / "tracker.desktop"), system + "# mine\n");
    // The copy now differs from the system file by more than the switch keys, so it is listed as
    // the user's own entry.
    EXPECT_EQ(get_autostart_items().at(0).source, "Autostart (you)");

    // A stub that only hides the system entry shows as that entry, and goes when switched on.
    Session::write(s.user() / "tracker.desktop", "[Desktop Entry]\nHidden=true\n");
    listed = get_autostart_items();
    // The stub has no Name, so the name must come from the system entry behind it.
    EXPECT_EQ(listed.at(0).name, "Tracker");
    EXPECT_FALSE(listed.at(0).enabled);
    // Once Hidden is taken back the stub has nothing of its own left, so the file is removed and
    // the system entry counts again.
    ASSERT_TRUE(set("tracker.desktop", true));
    EXPECT_TRUE(files_in(s.user()).empty());

    // A system entry its vendor shipped switched off is switched on for the user by a copy.
    Session::write(s.sys1() / "off.desktop", entry("Off", "X-GNOME-Autostart-enabled=false\n"));
    ASSERT_TRUE(set("off.desktop", true));
    const std::string on_copy = entry("Off", "X-GNOME-Autostart-enabled=true\n");
    // The key is set where it stands, and no Hidden line is added, since nothing hid the entry.
    EXPECT_EQ(Session::read(s.user() / "off.desktop"), on_copy);
    auto off_item = s.items_by_file().at("off.desktop");
    EXPECT_TRUE(off_item.enabled);
    EXPECT_EQ(off_item.source, "Autostart (all users)");
    EXPECT_EQ(off_item.note, "Switched on for you by " + (s.user() / "off.desktop").string());
    // Off again, then on: the copy comes back switched on rather than going, which would leave it off.
    ASSERT_TRUE(set("off.desktop", false));
    EXPECT_FALSE(s.items_by_file().at("off.desktop").enabled);
    ASSERT_TRUE(set("off.desktop", true));
    // Deleting the copy here would bring back the system file with
    // X-GNOME-Autostart-enabled=false, and the entry would be off just after being switched on.
    EXPECT_EQ(Session::read(s.user() / "off.desktop"), on_copy);
}

// The name is looked up by locale: de_DE.UTF-8 falls back to Name[de], fr_FR.UTF-8 matches
// Name[fr_FR], and a language with no name of its own gets the plain Name.
TEST(Autostart, TranslatedNameFollowsTheLocale) {
    Session s;
    const std::string body =
        "[Desktop Entry]\nName=Backup\nName[de]=Sicherung\nName[fr_FR]=Sauvegarde\nExec=present-app\n";
    Session::write(s.user() / "backup.desktop", body);
    struct Case {
        std::string variable, value, name;
    } cases[] = {
        {"LANG", "C", "Backup"},
        {"LANG", "de_DE.UTF-8", "Sicherung"},
        {"LC_MESSAGES", "fr_FR.UTF-8", "Sauvegarde"}, // over LANG=de_DE
        {"LC_ALL", "it_IT.UTF-8", "Backup"},          // over both, and no Italian name
    };
    // The variables pile up from case to case, so the order of the rows matters: LC_MESSAGES is
    // tried while LANG is still German, and LC_ALL while both are set.
    for (const auto& c : cases) {
        s.env().set(c.variable, c.value);
        EXPECT_EQ(get_autostart_items().at(0).name, c.name) << c.variable << "=" << c.value;
    }
    // Both must go before LANG can decide again; with LC_ALL still Italian the message below would
    // say Backup.
    s.env().unset("LC_ALL");
    s.env().unset("LC_MESSAGES");
    s.env().set("LANG", "de_DE.UTF-8");
    ASSERT_TRUE(set("backup.desktop", false));
    // The message uses the translated name, while the file keeps all its names byte for byte, as
    // the next check shows.
    EXPECT_EQ(set("backup.desktop", true)->message, "Enabled startup item 'Sicherung'");
    EXPECT_EQ(Session::read(s.user() / "backup.desktop"), body);
}

// A file that cannot be read as an entry still shows up in the list, with the reason in its note.
// Both switch directions must then refuse it with an error and leave the file as it was.
TEST(Autostart, MalformedAndRefusedFilesAreListedButNeverWritten) {
    Session s;
    // 2 MiB against a limit of 1024 KiB, so the size alone is enough to refuse it.
    const std::string large(2 * 1024 * 1024, '#');
    struct Case {
        std::string file, state, note_start;
    } cases[] = {
        {"garbage.desktop", "malformed", "Not a valid desktop entry: "},
        {"nogroup.desktop", "malformed", "Not a valid desktop entry: it does not begin with [Desktop Entry]"},
        {"link.desktop", "unreadable", "It is a link to " + (s.sys1() / "target.desktop").string()},
        {"fifo.desktop", "unreadable", "It is a FIFO, not a desktop entry file"},
        {"large.desktop", "unreadable", "It is larger than 1024 KiB"},
    };
    // The header is right, but the last line has no equals sign, so this file fails later in the
    // reading than the one with the wrong group.
    Session::write(s.user() / "garbage.desktop", "[Desktop Entry]\nName=G\nthis line is no entry\n");
    Session::write(s.user() / "nogroup.desktop", "[Something Else]\nName=N\n");
    Session::write(s.sys1() / "target.desktop", entry("Target"));
    // The target is a valid entry, so being a link is the one reason for refusing it.
    fs::create_symlink(s.sys1() / "target.desktop", s.user() / "link.desktop");
    // Opening a FIFO for reading normally blocks until a writer comes, and there is none here.
    // Code that opened it like a regular file would hang this test.
    ASSERT_EQ(::mkfifo((s.user() / "fifo.desktop").c_str(), 0600), 0);
    Session::write(s.user() / "large.desktop", large);

    auto items = s.items_by_file();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto& item = items.at(c.file);
        EXPECT_EQ(item.state, c.state);
        // A search limited to position 0 is a prefix test; the rest of the note may hold details
        // such as where the parsing failed.
        EXPECT_EQ(item.note.rfind(c.note_start, 0), 0u) << item.note;
        EXPECT_FALSE(item.enabled);
        EXPECT_EQ(item.source, "Autostart (you)");
        // Switching on is refused as well as off, although these items are already listed as not
        // enabled.
        for (bool enabled : {false, true}) {
            auto refused = set(c.file, enabled);
            ASSERT_FALSE(refused) << refused->message;
            EXPECT_EQ(refused.error().rfind("Startup item '" + c.file + "' was not changed: ", 0), 0u)
                << refused.error();
        }
    }
    EXPECT_EQ(Session::read(s.user() / "garbage.desktop"),
              "[Desktop Entry]\nName=G\nthis line is no entry\n");
    EXPECT_TRUE(fs::is_symlink(s.user() / "link.desktop"));
    // A write that followed the link would have changed this system file.
    EXPECT_EQ(Session::read(s.sys1() / "target.desktop"), entry("Target"));
    EXPECT_TRUE(fs::is_fifo(s.user() / "fifo.desktop"));
    EXPECT_EQ(fs::file_size(s.user() / "large.desktop"), large.size());
    EXPECT_EQ(files_in(s.user()).size(), 5u) << "no temporary file is left";
}

TEST(Autostart, IdsAndRequestsThatNameNoEntry) {
    Session s;
    Session::write(s.user() / "my app.desktop", entry("Mine"));
    Session::write(s.user() / "my_app.desktop", entry("Mine"));
    auto items = get_autostart_items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_NE(items[0].id, items[1].id) << "equal names, distinct ids";
    // The id is written out because the helper above does not escape the space. Just the file with
    // the space may change, although both entries have the same name.
    ASSERT_TRUE(set_autostart_item_enabled({"autostart|my%20app.desktop", false}));
    EXPECT_FALSE(s.items_by_file().at("my app.desktop").enabled);
    EXPECT_TRUE(s.items_by_file().at("my_app.desktop").enabled);

    // The three errors are told apart in steps: an autostart id that does not lead to a plain file
    // name is invalid, another prefix is an unsupported type, and a well-formed id may still name
    // no file.
    EXPECT_EQ(set_autostart_item_enabled({"autostart|%2E%2E%2Fescape.desktop", false}).error(),
              "Invalid startup item id");
    EXPECT_EQ(set_autostart_item_enabled({"reg|hkcu|x", false}).error(), "Unsupported startup item type");
    EXPECT_EQ(set("gone.desktop", false).error(),
              "Startup item 'gone.desktop' was not found in the autostart folders");
}

// Another holder of the lock must delay a switch, not make it fail. The lock is held here while a
// second thread switches, which also shows that it works between threads of one process.
TEST(Autostart, SwitchWaitsForTheUserSwitchLock) {
    Session s;
    Session::write(s.user() / "x.desktop", entry("X"));
    auto acquired = platform::ProcessLock::acquire("startup-switch");
    ASSERT_TRUE(acquired) << acquired.error().text;
    // Kept in an optional so that reset() can release the lock in the middle of the test.
    std::optional<platform::ProcessLock> held(std::move(*acquired));
    // The async policy forces a real thread; a deferred call would not run during wait_for. The
    // future's destructor waits for that thread and runs before held is destroyed. Leaving the
    // test early between here and the reset would therefore hang, which is why the checks in
    // between are EXPECT and not ASSERT.
    auto switching = std::async(std::launch::async, [] { return set("x.desktop", false); });
    // A timeout means that the switch is still waiting. A switch that ignored the lock would
    // normally be done well within 300 ms.
    EXPECT_EQ(switching.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_EQ(Session::read(s.user() / "x.desktop"), entry("X"))
        << "nothing is written while another holds the lock";
    held.reset();
    // The long limit is a bound for slow machines; the wait ends as soon as the switch is done.
    ASSERT_EQ(switching.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto result = switching.get();
    ASSERT_TRUE(result) << result.error();
    EXPECT_FALSE(s.items_by_file().at("x.desktop").enabled);
}

// Goes through the command table rather than the autostart functions, so it checks which place the
// commands act on as well as the JSON they return.
TEST(Autostart, CommandsActOnAutostartOnlyOnTheLinuxDesktop) {
    Session s;
    Session::write(s.user() / "x.desktop", entry("X"));
    auto listed = command_table().handle("get_startup_items", nlohmann::json::object());
    ASSERT_TRUE(listed);
    EXPECT_NE(listed->json.find("\"id\":\"autostart|x.desktop\""), std::string::npos) << listed->json;
    auto switched = command_table().handle(
        "set_startup_item_enabled",
        nlohmann::json{{"request", {{"id", "autostart|x.desktop"}, {"enabled", false}}}});
    ASSERT_TRUE(switched);
    EXPECT_EQ(switched->json, R"({"success":true,"message":"Disabled startup item 'X'"})");

    // The Windows layout lists its own places (here: no stand-in state, no Startup folders).
    s.env().set("LUMIVANE_LAYOUT", "windows");
    s.env().unset("APPDATA");
    s.env().unset("PROGRAMDATA");
    s.env().set("LUMIVANE_STANDIN_DIR", (s.root() / "standin").string());
    // The layout was changed within this process after an earlier listing, so it must be looked up
    // per call. The entry x.desktop is still on disk, and its absence from the result comes from
    // the layout alone.
    listed = command_table().handle("get_startup_items", nlohmann::json::object());
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->json.find("autostart|"), std::string::npos) << listed->json;
}

} // namespace
