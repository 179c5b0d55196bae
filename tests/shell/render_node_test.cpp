// The render node the window names for WebKit's page process.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/render_node.hpp"

namespace fs = std::filesystem;

namespace {

struct Case {
    const char* label;
    std::vector<std::string> entries;
    std::string expected; // a name in the folder, or "/dev/null"
};

TEST(RenderNode, LowestNumberedRenderNodeOrDevNull) {
    // As text, renderD1000 sorts before renderD128, so the second case fails for a choice made by
    // name order. The fourth holds near misses: no digits, a letter in place of or after the
    // digits, and a letter before the prefix.
    const Case cases[] = {
        {"one GPU", {"card0", "renderD128", "by-path"}, "renderD128"},
        {"numbers, not text order", {"renderD129", "renderD1000", "renderD128"}, "renderD128"},
        {"only a primary node", {"card0", "card1"}, "/dev/null"},
        {"names that are not render nodes",
         {"renderD", "renderDx", "renderD12a", "xrenderD128"},
         "/dev/null"},
        {"empty folder", {}, "/dev/null"},
    };
    for (const Case& c : cases) {
        // The distance from the start of the array is the case's index, giving dri-0, dri-1 and so
        // on. Clearing the folder first removes entries left by an interrupted run.
        const fs::path dir = fs::path(testing::TempDir()) / ("dri-" + std::to_string(&c - cases));
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const std::string& entry : c.entries)
            std::ofstream(dir / entry).put('x');
        const std::string expected = c.expected == "/dev/null" ? c.expected : (dir / c.expected).string();
        EXPECT_EQ(lumivane::shell::web_render_device(dir), expected) << c.label;
        fs::remove_all(dir);
    }
    // A folder that does not exist must give the same result as an empty one.
    EXPECT_EQ(lumivane::shell::web_render_device(fs::path(testing::TempDir()) / "no-such-folder"),
              "/dev/null");
}

} // namespace
