// Reopening a closed directory whose name now holds a link to it: refused like any other stranger.
#include <gtest/gtest.h>

#include "../sandbox.hpp"
#include "cleanup/directory_stack.hpp"

using namespace lumivane;
using namespace lumivane::testing;

namespace {

TEST(DirectoryStack, ALinkToTheSameDirectoryIsNotTheDirectory) {
    Sandbox box;
    box.dir("root/a/b/c");
    auto root = platform::files::Directory::open(box / "root");
    ASSERT_TRUE(root);
    DirectoryStack stack(std::move(*root), {}, 2);
    for (const char* name : {"a", "b", "c"}) {
        auto child = stack.top().dir->open_child(name, stack.top().dir->stat_child(name)->id);
        ASSERT_TRUE(child) << name;
        stack.push(name, std::move(*child), {{"left-to-do", platform::files::EntryKind::file}});
    }
    // The rest proves something only if a really was closed; a level that is still open would need
    // no lookup by name.
    ASSERT_FALSE(stack.at(1).dir);
    // Moving b away first means its parent no longer leads to a, which leaves the name in root as
    // the way back.
    std::filesystem::rename(box / "root/a/b", box / "b-moved");
    std::filesystem::rename(box / "root/a", box / "a-moved");
    // Followed, this link would arrive at the very directory that was closed, with a matching id,
    // so comparing ids alone would accept it.
    box.symlink("root/a", box / "a-moved");

    EXPECT_EQ(stack.directory(1), nullptr);
    EXPECT_TRUE(stack.at(1).lost);
    EXPECT_TRUE(stack.at(1).entries.empty());
}

} // namespace
