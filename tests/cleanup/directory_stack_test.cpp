// Reopening closed directories on the way back up: the same directory or none at all.
#include <gtest/gtest.h>

#include "cleanup/directory_stack.hpp"
#include "sandbox.hpp"

using namespace lumivane;
using namespace lumivane::testing;

namespace {

// root/a/b/c held with two open descriptors, so that "a" has been closed.
DirectoryStack open_chain(const Sandbox& box) {
    auto root = platform::files::Directory::open(box / "root");
    EXPECT_TRUE(root);
    // The limit of 2 leaves the root out: after three pushes the root, b and c are open, which
    // makes the count of 3, and a at index 1 is the level that was closed.
    DirectoryStack stack(std::move(*root), {}, 2);
    for (const char* name : {"a", "b", "c"}) {
        auto child = stack.top().dir->open_child(name, stack.top().dir->stat_child(name)->id);
        EXPECT_TRUE(child) << name;
        // One pending entry per level lets a test tell a level that kept its work (size 1) from
        // one whose work was dropped (empty).
        stack.push(name, std::move(*child), {{"left-to-do", platform::files::EntryKind::file}});
    }
    EXPECT_FALSE(stack.at(1).dir);
    EXPECT_EQ(stack.open_count(), 3u);
    return stack;
}

TEST(DirectoryStack, ReopensTheSameDirectoryOrNone) {
    struct Case {
        const char* what;
        std::function<void(Sandbox&)> change;
        bool reachable;
    } cases[] = {
        {"nothing changed", [](Sandbox&) {}, true},
        {"child moved away: found again by name",
         [](Sandbox& box) { std::filesystem::rename(box / "root/a/b", box / "b-moved"); }, true},
        {"folder swapped for another one",
         [](Sandbox& box) {
             // With b moved out first, the parent of the still open b is no longer a, and the new
             // root/a has another id, so neither direction leads back to the directory that was
             // closed.
             std::filesystem::rename(box / "root/a/b", box / "b-moved");
             std::filesystem::rename(box / "root/a", box / "a-moved");
             box.dir("root/a");
         },
         false},
    };
    for (const auto& c : cases) {
        Sandbox box;
        box.dir("root/a/b/c");
        DirectoryStack stack = open_chain(box);
        // The id stays readable while the level has no open directory, and it must be taken before
        // the change to prove that the very same directory comes back.
        const platform::files::FileId seen = stack.at(1).id;
        c.change(box);
        const platform::files::Directory* reopened = stack.directory(1);
        EXPECT_EQ(reopened != nullptr, c.reachable) << c.what;
        if (reopened != nullptr) {
            EXPECT_EQ(reopened->id(), seen) << c.what;
            EXPECT_EQ(stack.at(1).entries.size(), 1u) << c.what;
        } else {
            EXPECT_TRUE(stack.at(1).lost) << c.what;
            EXPECT_TRUE(stack.at(1).entries.empty()) << c.what; // nothing more is done in it
            // Asking again must not revive a lost level.
            EXPECT_EQ(stack.directory(1), nullptr) << c.what;
        }
        // Three are open before the call, so bringing a back has to close another one.
        EXPECT_LE(stack.open_count(), 3u) << c.what;
    }
}

TEST(DirectoryStack, OpenDescriptorsStayBounded) {
    Sandbox box;
    box.dir("root");
    deep_chain(box / "root", 50, {}, kOld);
    auto root = platform::files::Directory::open(box / "root");
    ASSERT_TRUE(root);
    // A limit of 4 plus the root gives the bound of 5 checked below.
    DirectoryStack stack(std::move(*root), {}, 4);
    for (int level = 0; level < 50; ++level) {
        auto child = stack.top().dir->open_child("d", stack.top().dir->stat_child("d")->id);
        ASSERT_TRUE(child) << level;
        stack.push("d", std::move(*child), {});
        EXPECT_LE(stack.open_count(), 5u);
    }
    // Climbing back, every level is reached again, still within bounds.
    for (std::size_t index = stack.size() - 1; index > 0; --index) {
        ASSERT_NE(stack.directory(index - 1), nullptr) << index;
        EXPECT_LE(stack.open_count(), 5u);
        stack.pop();
    }
}

} // namespace
