// The embedded files, as browser mode serves them: every file of the front end's build with its type
// and its exact bytes, and nothing else.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "child.hpp"
#include "http_client.hpp"

using namespace shell_test;
namespace fs = std::filesystem;

namespace {

// Binary mode and copying the whole stream buffer keep each byte as it is, so the result can be
// compared with a response body. A file that cannot be opened gives an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// What a browser needs to be told for each kind of file the front end ships.
std::string expected_type(const fs::path& file) {
    static const std::map<std::string, std::string> kTypes = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".svg", "image/svg+xml; charset=utf-8"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".json", "application/json; charset=utf-8"},
        {".woff2", "font/woff2"},
    };
    auto found = kTypes.find(file.extension().string());
    return found != kTypes.end() ? found->second : "application/octet-stream";
}

// Each test gets its own server, which lives as long as the fixture: destroying m_server kills the
// process.
class EmbeddedAssets : public ::testing::Test {
protected:
    void SetUp() override {
        // With port 0 the test names no port of its own; the one in use is read back from the
        // address in the server's first line.
        m_server = std::make_unique<Child>(std::vector<std::string>{"--serve", "--port", "0"});
        auto line = m_server->first_line().value_or("");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(line, match, std::regex(R"(127\.0\.0\.1:(\d+)/)"))) << line;
        m_port = static_cast<unsigned>(std::stoul(match[1]));
    }
    HttpResponse get(const std::string& target) {
        std::string error;
        // A failed request is recorded here and becomes a default response with status 0, so the
        // caller's checks fail without touching an empty optional.
        auto response = http("127.0.0.1", m_port, {"GET", target, {}, ""}, &error);
        EXPECT_TRUE(response.has_value()) << target << ": " << error;
        return response.value_or(HttpResponse{});
    }
    std::unique_ptr<Child> m_server;
    unsigned m_port = 0;
};

TEST_F(EmbeddedAssets, EveryBuiltFileIsServedWithItsType) {
    const fs::path root = LUMIVANE_SHELL_ASSET_DIR;
    ASSERT_TRUE(fs::exists(root / "index.html")) << root;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        // generic_string joins with forward slashes: assets/a.js below the root is asked for as
        // "/assets/a.js".
        std::string target = "/" + fs::relative(entry.path(), root).generic_string();
        SCOPED_TRACE(target);
        auto response = get(target);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.headers["content-type"], expected_type(entry.path()));
        // Comparing inside EXPECT_TRUE keeps the bytes of images and fonts out of a failure
        // message.
        EXPECT_TRUE(response.body == read_file(entry.path())) << "the served bytes differ from the file";
    }
    EXPECT_GT(files, 0);
    auto root_page = get("/");
    EXPECT_EQ(root_page.status, 200);
    EXPECT_TRUE(root_page.body == read_file(root / "index.html"));
}

TEST_F(EmbeddedAssets, AnythingElseIsNotFound) {
    // The client sends a target exactly as written, so the dot segments, plain and
    // percent-encoded, reach the server unresolved. The other targets cover a folder, a path below
    // a file, a name in the wrong case and a compressed variant.
    for (const char* target :
         {"/nope.html", "/assets/", "/assets/nope.js", "/index.html/more", "/INDEX.HTML", "/index.html.br",
          "/invoke", "/CMakeLists.txt", "/../CMakeLists.txt", "/%2e%2e/CMakeLists.txt", "/etc/passwd"}) {
        SCOPED_TRACE(target);
        auto response = get(target);
        EXPECT_EQ(response.status, 404);
        EXPECT_EQ(response.body, "not found\n");
    }
}

} // namespace
