// Shell links read on any system: shortcuts made by a small writer of the documented layout here,
// damaged ones (cut short, lengths past the end, random bytes) read without a fault; and the rule
// that finds a startup command's program.
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "startup/program_lookup.hpp"
#include "startup/shell_link.hpp"

using namespace lumivane;

// Test shortcuts name only the parts they hold; every other member keeps its default.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void set32(std::string& out, std::size_t at, std::uint32_t v) {
    std::string bytes;
    put32(bytes, v);
    out.replace(at, 4, bytes);
}

std::string utf16(const std::u16string& text) {
    std::string out;
    for (char16_t unit : text)
        put16(out, unit);
    return out;
}

// What a test shortcut holds; the writer lays it out as the documented format says.
struct LinkFields {
    bool unicode = true;
    std::optional<std::string> id_list;       // the item-id list's bytes, skipped by the reader
    std::optional<std::string> local_base;    // link info with a local base path (8-bit)
    std::optional<std::u16string> local_wide; // the same path as 16-bit text (a longer link-info header)
    std::string suffix;
    std::optional<std::string> network; // link info with a network share instead
    std::optional<std::u16string> description, relative_path, working_dir, arguments, icon;
    std::optional<std::u16string> environment_target; // environment-variable block
    bool force_no_link_info = false;
};

std::string make_link(const LinkFields& fields) {
    std::uint32_t flags = fields.unicode ? 0x80 : 0;
    if (fields.id_list)
        flags |= 0x1;
    if (fields.local_base || fields.network)
        flags |= 0x2;
    if (fields.description)
        flags |= 0x4;
    if (fields.relative_path)
        flags |= 0x8;
    if (fields.working_dir)
        flags |= 0x10;
    if (fields.arguments)
        flags |= 0x20;
    if (fields.icon)
        flags |= 0x40;
    if (fields.force_no_link_info)
        flags |= 0x100;
    if (fields.environment_target)
        flags |= 0x200;

    std::string out;
    put32(out, 0x4C);
    const unsigned char clsid[] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    out.append(reinterpret_cast<const char*>(clsid), sizeof clsid);
    put32(out, flags);
    out.append(0x4C - out.size(), '\0'); // attributes, times, size, icon index, show command, hot key

    if (fields.id_list) {
        put16(out, static_cast<std::uint32_t>(fields.id_list->size()));
        out += *fields.id_list;
    }
    if (fields.local_base || fields.network) {
        const bool wide = fields.local_wide.has_value();
        const std::uint32_t header = wide ? 0x24 : 0x1C;
        std::string body; // everything after the header; offsets count from the block's start
        std::uint32_t local = 0, network = 0, suffix = 0, local_w = 0, suffix_w = 0;
        std::uint32_t info_flags = 0;
        if (fields.local_base) {
            info_flags |= 1;
            std::string volume;
            put32(volume, 0x11);
            volume.append(0x11 - 4, '\0');
            body += volume; // a volume id, not read
            local = header + static_cast<std::uint32_t>(body.size());
            body += *fields.local_base + '\0';
        } else {
            info_flags |= 2;
            network = header + static_cast<std::uint32_t>(body.size());
            std::string block;
            put32(block, 0);
            put32(block, 0);
            put32(block, 0x14); // the share's name right after this 20-byte header
            put32(block, 0);
            put32(block, 0);
            block += *fields.network + '\0';
            set32(block, 0, static_cast<std::uint32_t>(block.size()));
            body += block;
        }
        suffix = header + static_cast<std::uint32_t>(body.size());
        body += fields.suffix + '\0';
        if (wide) {
            local_w = header + static_cast<std::uint32_t>(body.size());
            body += utf16(*fields.local_wide) + std::string(2, '\0');
            suffix_w = header + static_cast<std::uint32_t>(body.size());
            body += std::string(2, '\0');
        }
        std::string info;
        put32(info, header + static_cast<std::uint32_t>(body.size()));
        put32(info, header);
        put32(info, info_flags);
        put32(info, fields.local_base ? header : 0); // the volume id sits first
        put32(info, local);
        put32(info, network);
        put32(info, suffix);
        if (wide) {
            put32(info, local_w);
            put32(info, suffix_w);
        }
        out += info + body;
    }
    for (const auto* text :
         {&fields.description, &fields.relative_path, &fields.working_dir, &fields.arguments, &fields.icon}) {
        if (!*text)
            continue;
        put16(out, static_cast<std::uint32_t>((*text)->size()));
        if (fields.unicode) {
            out += utf16(**text);
        } else {
            for (char16_t unit : **text)
                out.push_back(static_cast<char>(unit));
        }
    }
    if (fields.environment_target) {
        std::string block;
        put32(block, 0x314);
        put32(block, 0xA0000001);
        std::string ansi(260, '\0');
        block += ansi;
        std::string wide = utf16(*fields.environment_target);
        wide.resize(520, '\0');
        block += wide;
        out += block;
    }
    put32(out, 0); // the terminal block
    return out;
}

TEST(ShellLink, ReadsWhatTheWriterPutIn) {
    struct Case {
        const char* what;
        LinkFields fields;
        ShellLink want;
        std::string command;
    } cases[] = {
        {"local path, item ids, every string",
         {.id_list = std::string(40, '\x07'),
          .local_base = "C:\\Program Files\\App Dir\\app.exe",
          .description = u"Starts the app",
          .relative_path = u"..\\..\\App Dir\\app.exe",
          .working_dir = u"C:\\Program Files\\App Dir",
          .arguments = u"--tray -x",
          .icon = u"C:\\icons\\a.ico"},
         {"C:\\Program Files\\App Dir\\app.exe", "--tray -x", "C:\\Program Files\\App Dir",
          "..\\..\\App Dir\\app.exe", "Starts the app", "C:\\icons\\a.ico"},
         "\"C:\\Program Files\\App Dir\\app.exe\" --tray -x"},
        {"base path and common suffix",
         {.local_base = "C:\\Tools\\", .suffix = "upd.exe"},
         {"C:\\Tools\\upd.exe", "", "", "", "", ""},
         "C:\\Tools\\upd.exe"},
        {"16-bit path wins over the 8-bit one",
         {.local_base = "C:\\Zo?\\a.exe", .local_wide = u"C:\\Zo\u00EB \u6F22\\a.exe", .arguments = u"/q"},
         {"C:\\Zo\xC3\xAB \xE6\xBC\xA2\\a.exe", "/q", "", "", "", ""},
         "\"C:\\Zo\xC3\xAB \xE6\xBC\xA2\\a.exe\" /q"},
        {"network share",
         {.suffix = "tools\\n.exe", .network = "\\\\server\\share"},
         {"\\\\server\\share\\tools\\n.exe", "", "", "", "", ""},
         "\\\\server\\share\\tools\\n.exe"},
        {"8-bit strings, Latin-1 letters kept",
         {.unicode = false, .local_base = "C:\\a.exe", .arguments = u"-n Zo\u00EB"},
         {"C:\\a.exe", "-n Zo\xC3\xAB", "", "", "", ""},
         "C:\\a.exe -n Zo\xC3\xAB"},
        {"environment block holds the target with its variables",
         {.local_base = "C:\\Windows\\notepad.exe", .environment_target = u"%windir%\\notepad.exe"},
         {"%windir%\\notepad.exe", "", "", "", "", ""},
         "%windir%\\notepad.exe"},
        {"only a relative path",
         {.relative_path = u".\\run me.bat"},
         {"", "", "", ".\\run me.bat", "", ""},
         "\".\\run me.bat\""},
        {"link info present but to be ignored",
         {.local_base = "C:\\old.exe", .arguments = u"-a", .force_no_link_info = true},
         {"", "-a", "", "", "", ""},
         ""},
        {"item ids only: nothing to show", {.id_list = std::string(20, '\0')}, {}, ""},
        {"strings counted with their terminator, as some writers do",
         {.local_base = "C:\\a.exe",
          .working_dir = std::u16string(u"C:\\w\0", 5),
          .arguments = std::u16string(1, u'\0')},
         {"C:\\a.exe", "", "C:\\w", "", "", ""},
         "C:\\a.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto link = parse_shell_link(make_link(c.fields));
        ASSERT_TRUE(link);
        EXPECT_EQ(link->target, c.want.target);
        EXPECT_EQ(link->arguments, c.want.arguments);
        EXPECT_EQ(link->working_dir, c.want.working_dir);
        EXPECT_EQ(link->relative_path, c.want.relative_path);
        EXPECT_EQ(link->description, c.want.description);
        EXPECT_EQ(link->icon_location, c.want.icon_location);
        EXPECT_EQ(shell_link_command(*link), c.command);
    }
}

TEST(ShellLink, DamagedFilesGiveNothing) {
    const std::string good = make_link({.id_list = std::string(10, 'x'),
                                        .local_base = "C:\\a.exe",
                                        .local_wide = u"C:\\a.exe",
                                        .arguments = u"-x"});
    ASSERT_TRUE(parse_shell_link(good));
    const std::string narrow = make_link({.local_base = "C:\\a.exe"}); // 8-bit paths only
    ASSERT_TRUE(parse_shell_link(narrow));
    auto with = [&](std::size_t at, std::uint32_t v, int width, const std::string& base = {}) {
        std::string bytes = base.empty() ? good : base;
        if (width == 2) {
            bytes[at] = static_cast<char>(v & 0xFF);
            bytes[at + 1] = static_cast<char>(v >> 8);
        } else {
            set32(bytes, at, v);
        }
        return bytes;
    };
    const std::size_t info = 0x4C + 2 + 10;
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"header only in part", good.substr(0, 40)},
        {"wrong header size", with(0, 0x4D, 4)},
        {"wrong class id", with(4, 0x1415, 2)},
        {"item-id list longer than the file", with(0x4C, 0xFFFF, 2)},
        {"link info longer than the file", with(info, 0xFFFFFFF0, 4)},
        {"link info shorter than its header", with(info, 8, 4)},
        {"16-bit path offset past the block", with(info + 28, 0xFFFFFFFF, 4)},
        {"16-bit suffix offset past the block", with(info + 32, 0x10000, 4)},
        {"8-bit path offset past the block", with(0x4C + 16, 0x7FFFFFFF, 4, narrow)},
        {"8-bit suffix offset past the block", with(0x4C + 24, 0x10000, 4, narrow)},
        {"cut inside the arguments", good.substr(0, good.size() - 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(parse_shell_link(c.bytes));
    }

    // A path without its terminator in the block is damaged too: the last byte of the local path's
    // terminator changed, and the path runs into the suffix instead; what matters is a bounded read.
    std::string unterminated = make_link({.local_base = "C:\\a.exe"});
    unterminated.resize(unterminated.size() - 4); // no terminal block
    unterminated.erase(unterminated.size() - 1);  // the suffix's terminator
    set32(unterminated, 0x4C, static_cast<std::uint32_t>(unterminated.size() - 0x4C));
    EXPECT_FALSE(parse_shell_link(unterminated));

    // An extra-data block that claims more than there is ends the reading; what came before stands.
    std::string long_block = good.substr(0, good.size() - 4);
    put32(long_block, 0x7FFFFFFF);
    put32(long_block, 0xA0000001);
    auto read = parse_shell_link(long_block);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->target, "C:\\a.exe");
}

TEST(ShellLink, RandomDamageNeverReadsOutOfBounds) {
    // Run under the sanitizers this finds any read past the bytes; here it must at least not crash,
    // and every cut of a good shortcut before its strings end is refused.
    const std::string good = make_link({.id_list = std::string(12, 'i'),
                                        .local_base = "C:\\Program Files\\x.exe",
                                        .local_wide = u"C:\\Program Files\\x.exe",
                                        .working_dir = u"C:\\w",
                                        .arguments = u"-a -b",
                                        .environment_target = u"%ProgramFiles%\\x.exe"});
    const std::size_t strings_end = good.size() - 4 - 0x314;
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        auto read = parse_shell_link(std::string_view(good).substr(0, cut));
        if (cut < strings_end) {
            EXPECT_FALSE(read) << cut;
        }
    }
    std::mt19937 random(20261214);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes = good;
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < changes; ++i)
            bytes[random() % bytes.size()] = static_cast<char>(random() & 0xFF);
        if (random() % 3 == 0)
            bytes.resize(random() % bytes.size());
        auto read = parse_shell_link(bytes);
        if (read) {
            EXPECT_LE(read->target.size(), 4 * bytes.size());
        }
    }
}

// A system of a few files and variables, with Windows' separators.
struct FakeSystem {
    std::vector<std::string> files;
    std::map<std::string, std::string> variables;
    ProgramLookupSystem lookup() const {
        // Names compare without regard to ASCII case, as Windows compares them.
        return {[this](const std::string& path) {
                    auto lower = [](std::string text) {
                        for (char& c : text)
                            if (c >= 'A' && c <= 'Z')
                                c = static_cast<char>(c - 'A' + 'a');
                        return text;
                    };
                    for (const auto& file : files)
                        if (lower(file) == lower(path))
                            return true;
                    return false;
                },
                [this](std::string_view name) -> std::optional<std::string> {
                    auto found = variables.find(std::string(name));
                    if (found == variables.end())
                        return std::nullopt;
                    return found->second;
                },
                ';', '\\'};
    }
};

TEST(ProgramLookup, FindsTheProgramAsWindowsWould) {
    FakeSystem system{{"C:\\Program Files\\App Dir\\app.exe", "C:\\Tools\\upd.exe",
                       "C:\\Windows\\System32\\rundll32.exe", "C:\\Bin\\tool.cmd", "C:\\Program",
                       "D:\\Only Dir\\x.exe"},
                      {{"ProgramFiles", "C:\\Program Files"},
                       {"PATH", "C:\\Windows\\System32;\"C:\\Bin\";;C:\\Empty"},
                       {"PATHEXT", ".COM;.EXE;.BAT;.CMD"}}};
    struct Case {
        const char* command;
        bool exists;
    } cases[] = {
        {"\"C:\\Program Files\\App Dir\\app.exe\" --tray", true},
        {"\"C:\\Program Files\\App Dir\\gone.exe\" --tray", false},
        {"C:\\Program Files\\App Dir\\app.exe -x", true},  // unquoted with spaces: a prefix names it
        {"C:\\Program Files\\App Dir\\gone.exe -x", true}, // "C:\Program" is a file: Windows runs that
        {"D:\\Only Dir\\x.exe /a /b", true},
        {"D:\\Only Dir\\y.exe /a", false},
        {"C:\\Tools\\upd.exe /quiet", true},
        {"C:\\Tools\\upd /quiet", true}, // the extension comes from PATHEXT
        {"C:\\Tools\\gone.exe", false},
        {"%ProgramFiles%\\App Dir\\app.exe", true},
        {"\"%ProgramFiles%\\App Dir\\app.exe\" -m", true},
        {"%Unset%\\app.exe", false},
        {"rundll32.exe shell32.dll,Control_RunDLL", true}, // a bare name through PATH
        {"rundll32 x", true},
        {"tool --go", true}, // a quoted PATH folder, PATHEXT's .CMD
        {"nothere.exe", false},
        {"   \"C:\\Tools\\upd.exe\"", true},
        {"", true}, // nothing to look for
        {"\"\"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(program_exists(c.command, system.lookup()), c.exists) << c.command;
}

TEST(ProgramLookup, WindowsPathsOnALinuxHostAreNotCalledMissing) {
    // The Windows layout on Linux names programs by drive letters no Linux file answers to: they are
    // unknown there, not missing. Linux paths are still looked up.
    FakeSystem system{{"/usr/bin/present"}, {{"PATH", "/usr/bin"}}};
    auto lookup = system.lookup();
    lookup.list_separator = ':';
    lookup.folder_separator = '/';
    lookup.drive_paths_unknown = true;
    struct Case {
        const char* command;
        bool exists;
    } cases[] = {
        {"C:\\Tools\\gone.exe /q", true},
        {"\"c:/Program Files/x.exe\"", true},
        {"\\\\server\\share\\app.exe", true},
        {"/usr/bin/present --x", true},
        {"/usr/bin/gone", false},
        {"present", true},
        {"gone", false},
        {"C:relative.exe", false}, // no folder after the drive: not a full Windows path
    };
    for (const auto& c : cases)
        EXPECT_EQ(program_exists(c.command, lookup), c.exists) << c.command;
}

TEST(ProgramLookup, VariablesAndCandidates) {
    FakeSystem system{{}, {{"A", "x"}, {"windir", "C:\\Windows"}}};
    EXPECT_EQ(expand_variables("%windir%\\a %A%%A% 50% %B% 100%", system.lookup()),
              "C:\\Windows\\a xx 50% %B% 100%");
    EXPECT_EQ(expand_variables("%%A%", system.lookup()), "%x");
    EXPECT_EQ(program_candidates("  C:\\a b\tc  d"),
              (std::vector<std::string>{"C:\\a", "C:\\a b", "C:\\a b\tc", "C:\\a b\tc  d"}));
    EXPECT_EQ(program_candidates("\"C:\\a b\" c"), std::vector<std::string>{"C:\\a b"});
    EXPECT_EQ(program_candidates("\"C:\\unclosed b"), std::vector<std::string>{"C:\\unclosed b"});
    EXPECT_EQ(program_candidates(std::string(200, 'a').append(std::string(200, ' ') + "x")).size(), 2u);
    std::string many;
    for (int i = 0; i < 500; ++i)
        many += "a ";
    EXPECT_EQ(program_candidates(many).size(), 64u);
}

} // namespace
