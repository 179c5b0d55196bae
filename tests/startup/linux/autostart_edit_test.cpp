// The line edit of the two switch keys, and the ids and Exec words of autostart entries.
#include <set>

#include <gtest/gtest.h>

#include "startup/autostart_edit.hpp"
#include "startup/autostart_entry.hpp"

using namespace lumivane::autostart;

namespace {

// Each case gives a file's text and the text expected once it is switched off. The loop then
// checks that a second off changes nothing and that on restores the input.
TEST(AutostartEdit, SwitchOffSetsOrAddsTheTwoKeysAndNothingElse) {
    struct Case {
        const char* what;
        std::string in, off;
    } cases[] = {
        {"neither key: both added after the last entry line, before trailing comments and other groups",
         "# head\n[Desktop Entry]\nName=A\nName[de]=Ä\n# tail\n\n[Desktop Action x]\nExec=y\n",
         "# head\n[Desktop Entry]\nName=A\nName[de]=Ä\nHidden=true\nX-GNOME-Autostart-enabled=false\n# "
         "tail\n\n"
         "[Desktop Action x]\nExec=y\n"},
        {"keys set where they stand, spacing kept",
         "[Desktop Entry]\nHidden = false\nX-GNOME-Autostart-enabled=true\nExec=a\n",
         "[Desktop Entry]\nHidden = true\nX-GNOME-Autostart-enabled=false\nExec=a\n"},
        {"CRLF endings kept, added lines take them", "[Desktop Entry]\r\nExec=a\r\n",
         "[Desktop Entry]\r\nExec=a\r\nHidden=true\r\nX-GNOME-Autostart-enabled=false\r\n"},
        {"no final newline stays without one", "[Desktop Entry]\nExec=a",
         "[Desktop Entry]\nExec=a\nHidden=true\nX-GNOME-Autostart-enabled=false"},
        {"a translated or look-alike key is not the key",
         "[Desktop Entry]\nHidden[de]=x\nHiddenX=1\nExec=a\n",
         "[Desktop Entry]\nHidden[de]=x\nHiddenX=1\nExec=a\nHidden=true\nX-GNOME-Autostart-enabled=false\n"},
        {"keys of another group are left alone", "[Desktop Entry]\nExec=a\n[Other]\nHidden=false\n",
         "[Desktop Entry]\nExec=a\nHidden=true\nX-GNOME-Autostart-enabled=false\n[Other]\nHidden=false\n"},
        {"an empty group gets them after its header", "[Desktop Entry]\n",
         "[Desktop Entry]\nHidden=true\nX-GNOME-Autostart-enabled=false\n"},
    };
    for (const auto& c : cases) {
        auto off = switched_off(c.in);
        // Stops here on failure, because the lines below dereference off.
        ASSERT_TRUE(off) << c.what;
        EXPECT_EQ(*off, c.off) << c.what;
        EXPECT_EQ(switched_off(*off), *off) << c.what << ": switching off twice changes nothing";
        // This holds because keys already present in the inputs have their switched-on values:
        // Hidden = false becomes true and then false again. An input with Hidden=true would not
        // come back.
        EXPECT_EQ(switched_on(*off), c.in) << c.what << ": off and on again gives back every byte";
    }
    // Without a [Desktop Entry] group there is nowhere to put the keys, so both directions give no
    // value, even when another group exists.
    EXPECT_FALSE(switched_off("Name=a\n"));
    EXPECT_FALSE(switched_on("[Other]\nName=a\n"));
}

TEST(AutostartEdit, SwitchOnSetsKeysThatWereNotAddedBack) {
    // Switched off by someone else: the keys stand in the middle, so they are set, not removed.
    EXPECT_EQ(*switched_on("[Desktop Entry]\nHidden=true\nExec=a\nX-GNOME-Autostart-enabled=false\nName=A\n"),
              "[Desktop Entry]\nHidden=false\nExec=a\nX-GNOME-Autostart-enabled=true\nName=A\n");
    // X-GNOME-Autostart-enabled was present (set in place), only Hidden was added last.
    const std::string gnome_last = "[Desktop Entry]\nExec=a\nX-GNOME-Autostart-enabled=true\n";
    // Off leaves X-GNOME-Autostart-enabled=false followed by Hidden=true, the reverse of the order
    // used when both are added. On must therefore drop Hidden alone and set the other key back to
    // true; dropping both would lose a line the file had.
    EXPECT_EQ(*switched_on(*switched_off(gnome_last)), gnome_last);
    // The group header, comments and blank lines do not count as entry lines.
    EXPECT_TRUE(has_no_entry_lines("# only\n[Desktop Entry]\n# a comment\n\n"));
    EXPECT_FALSE(has_no_entry_lines("[Desktop Entry]\nExec=a\n"));
}

// An id must lead back to exactly one file name. That is why %61 is refused below: a plain letter
// a is written as itself, and accepting both spellings would give one file two ids.
TEST(AutostartIds, UniqueStableAndReversible) {
    // The first three names would collide if a space became an underscore, or if a percent sign
    // already in the name were left unescaped.
    const std::string names[] = {"a b.desktop", "a_b.desktop", "a%20b.desktop", "a.b.desktop",
                                 "日本.desktop"};
    std::set<std::string> ids;
    for (const auto& name : names) {
        const std::string id = item_id(name);
        // The second member of the result is false when the id is already in the set, so a
        // collision fails here.
        EXPECT_TRUE(ids.insert(id).second) << id;
        EXPECT_EQ(file_name_of_id(id), name) << id;
        EXPECT_EQ(id.find('/'), std::string::npos);
    }
    EXPECT_EQ(item_id("a b.desktop"), "autostart|a%20b.desktop");
    // Nothing that could name a file outside the folder, another kind, or a second spelling.
    for (const char* bad : {"autostart|%2E%2E%2Fx.desktop", "autostart|..%2Fx.desktop", "autostart|x.txt",
                            "autostart|.desktop", "autostart|a%2.desktop", "autostart|%61.desktop",
                            "autostart|a%00.desktop", "autostart|a|b.desktop", "folder|user|x"})
        EXPECT_FALSE(file_name_of_id(bad)) << bad;
}

// The first word ends at a space unless it is quoted, and leading spaces are skipped. The quotes
// are taken off, so a path with a space in it stays whole.
TEST(AutostartExec, ProgramIsTheFirstWord) {
    EXPECT_EQ(exec_program("foo --bar %U"), "foo");
    EXPECT_EQ(exec_program("  /usr/bin/foo"), "/usr/bin/foo");
    EXPECT_EQ(exec_program(R"("/opt/My App/run" --x)"), "/opt/My App/run");
    // Inside quotes a backslash and quote stand for a plain quote, so this quote does not end the
    // word and the result is a"b.
    EXPECT_EQ(exec_program(R"("a\"b" c)"), "a\"b");
    // A line of spaces has no first word and gives no value, which differs from an empty program
    // name.
    EXPECT_FALSE(exec_program("   "));
    // The empty parts after the last name are dropped, so a trailing colon does not add a desktop
    // with no name.
    EXPECT_EQ(desktops_from("ubuntu:GNOME::"), (std::vector<std::string>{"ubuntu", "GNOME"}));
}

} // namespace
