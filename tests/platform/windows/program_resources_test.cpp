// The two shipped executables, lumivane.exe and lumivane.com, read back through Windows' own resource
// and version functions (under Wine in the tests): the subsystem of each, the version information,
// the application icon group and the manifest.
#include <windows.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/app_config.hpp"
#include "platform/program.hpp"
#include "platform/windows/wtf8.hpp"

using namespace lumivane;

namespace {

// The parameter of the ShippedProgram tests: a file name and the subsystem its header has to name.
struct Shipped {
    const char* file;
    WORD subsystem;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Shipped. Without it a failure would print the struct as raw bytes.
void PrintTo(const Shipped& shipped, std::ostream* out) {
    *out << shipped.file;
}

// ASSERT macros need a void function, so a missing directory is only recorded as a failure here
// and the bare file name is returned.
std::filesystem::path shipped_path(const char* file) {
    auto dir = platform::executable_dir();
    EXPECT_TRUE(dir.has_value());
    return dir.value_or(std::filesystem::path()) / file;
}

// Text that cannot be converted becomes an empty string.
std::wstring wide(std::string_view text) {
    return platform::windows::wide_from_wtf8(text).value_or(L"");
}

std::string utf8(std::wstring_view text) {
    return platform::windows::wtf8_from_wide(text);
}

// The numbers of "A.B.C" as version information holds them: {A<<16 | B, C<<16 | 0}.
std::array<DWORD, 2> numeric_version() {
    // Parts that the version lacks stay 0 and those past the fourth are dropped. "1.2.3" gives {1,
    // 2, 3, 0} and so {0x00010002, 0x00030000}. Only digits and dots are expected.
    std::array<unsigned, 4> parts{};
    std::size_t part = 0;
    for (char c : config::kVersion) {
        if (c == '.')
            ++part;
        else if (part < parts.size())
            parts[part] = parts[part] * 10 + static_cast<unsigned>(c - '0');
    }
    return {parts[0] << 16 | parts[1], parts[2] << 16 | parts[3]};
}

// Reads the subsystem from the file's own headers. The result is 0 for anything but a 64-bit PE
// image whose headers lie within the first 4096 bytes, and 0 matches neither expected subsystem.
WORD subsystem_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // The buffer starts zeroed, so a missing or short file fails the signature checks instead of
    // yielding stray values.
    std::vector<char> bytes(4096);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    IMAGE_DOS_HEADER dos{};
    std::memcpy(&dos, bytes.data(), sizeof(dos));
    // `e_lfanew` is signed, so it is tested for being positive before the cast; the sum then keeps
    // the copy of the NT headers inside the buffer.
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0 ||
        static_cast<std::size_t>(dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS64) > bytes.size())
        return 0;
    IMAGE_NT_HEADERS64 nt{};
    std::memcpy(&nt, bytes.data() + dos.e_lfanew, sizeof(nt));
    if (nt.Signature != IMAGE_NT_SIGNATURE || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        return 0;
    return nt.OptionalHeader.Subsystem;
}

// Maps the executable named by the parameter for the length of one test, so that its resources can
// be read through `resource()`. The header and version tests go by `m_path` instead.
class ShippedProgram : public testing::TestWithParam<Shipped> {
protected:
    void SetUp() override {
        m_path = shipped_path(GetParam().file);
        // These flags map the file for its resources only: none of its code runs and its imports
        // are not loaded.
        m_module = ::LoadLibraryExW(m_path.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(m_module, nullptr) << m_path.string() << ": error " << ::GetLastError();
    }
    // GoogleTest calls this even when SetUp failed, hence the null check.
    void TearDown() override {
        if (m_module != nullptr)
            ::FreeLibrary(m_module);
    }

    // One resource's bytes; empty when there is none.
    std::string resource(LPCWSTR type, LPCWSTR name) const {
        // FindResourceW takes the name before the type, the reverse of this method's own order.
        HRSRC found = ::FindResourceW(m_module, name, type);
        if (found == nullptr)
            return {};
        HGLOBAL loaded = ::LoadResource(m_module, found);
        const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
        if (data == nullptr)
            return {};
        // The locked memory belongs to the module and needs no release, but it ends with the
        // module, so the bytes are copied out.
        return {static_cast<const char*>(data), ::SizeofResource(m_module, found)};
    }

    std::filesystem::path m_path;
    HMODULE m_module = nullptr;
};

TEST_P(ShippedProgram, HasItsSubsystem) {
    EXPECT_EQ(subsystem_of(m_path), GetParam().subsystem);
}

TEST_P(ShippedProgram, VersionInformationNamesTheProductAndItsVersion) {
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeW(m_path.c_str(), &ignored);
    ASSERT_GT(size, 0U);
    // VerQueryValueW hands out pointers into this block, so it has to outlive `fixed`,
    // `translation` and each `value`.
    std::vector<char> block(size);
    ASSERT_TRUE(::GetFileVersionInfoW(m_path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDU);
    auto [high, low] = numeric_version();
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    // Only bits that the mask marks as valid count, and none of them may be set.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0U);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    // One translation: language neutral, Unicode.
    WORD* translation = nullptr;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                                 reinterpret_cast<void**>(&translation), &length));
    // For this entry the length is in bytes; for the strings below it is in characters.
    ASSERT_EQ(length, 2 * sizeof(WORD));
    EXPECT_EQ(translation[0], 0x0000);
    EXPECT_EQ(translation[1], 0x04B0);

    const std::string product(config::kProductName);
    const std::string version(config::kVersion);
    const std::array<std::pair<const char*, std::string>, 5> strings{{
        {"CompanyName", product},
        {"FileDescription", product},
        {"ProductName", product},
        {"FileVersion", version},
        {"ProductVersion", version},
    }};
    for (const auto& [name, expected] : strings) {
        // The key is the translation pair from above as hex digits, language then code page. If
        // the pair changes, this path has to change with it.
        std::wstring query = L"\\StringFileInfo\\000004B0\\" + wide(name);
        wchar_t* value = nullptr;
        bool found = ::VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length);
        ASSERT_TRUE(found) << name;
        // The length includes the terminating null, which is cut off here; a length of 0 gives an
        // empty view rather than wrapping around.
        EXPECT_EQ(utf8(std::wstring_view(value, length > 0 ? length - 1 : 0)), expected) << name;
    }
}

#pragma pack(push, 2)
// One entry of an icon group as stored in the resource. Two-byte packing makes it 14 bytes, where
// default alignment would pad it to 16 and shift each entry after the first.
struct IconDirectoryEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bit_count;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

TEST_P(ShippedProgram, IconGroup32512HoldsFourSizes) {
    const std::string group = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(32512));
    ASSERT_GE(group.size(), 6U);
    // The group starts with three WORDs, the count being the third. Four entries make 6 + 4 * 14 =
    // 62 bytes.
    WORD count = 0;
    std::memcpy(&count, group.data() + 4, sizeof(count));
    ASSERT_EQ(count, 4);
    ASSERT_EQ(group.size(), 6 + count * sizeof(IconDirectoryEntry));

    const std::array<int, 4> sizes{16, 32, 128, 256};
    // Entries are compared by position, so the group has to list its sizes in ascending order.
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        IconDirectoryEntry entry{};
        std::memcpy(&entry, group.data() + 6 + i * sizeof(entry), sizeof(entry));
        const int size = sizes[i];
        // A byte cannot hold 256, so the format stores that size as 0.
        EXPECT_EQ(entry.width == 0 ? 256 : entry.width, size);
        EXPECT_EQ(entry.height == 0 ? 256 : entry.height, size);
        EXPECT_EQ(entry.bit_count, 32) << size;

        // Windows' own choice of image for this size is this entry.
        auto* directory = reinterpret_cast<PBYTE>(const_cast<char*>(group.data()));
        EXPECT_EQ(::LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR), entry.id)
            << size;

        // The group holds only descriptions; each image is an RT_ICON resource of its own, found
        // by the entry's id.
        const std::string image = resource(RT_ICON, MAKEINTRESOURCEW(entry.id));
        ASSERT_EQ(image.size(), entry.bytes) << size;
        // The largest image is stored as PNG, the others as bitmaps without a file header. A
        // bitmap's height counts the mask too, so size 32 has a `biHeight` of 64.
        if (size == 256) {
            EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n");
        } else {
            BITMAPINFOHEADER header{};
            ASSERT_GE(image.size(), sizeof(header));
            std::memcpy(&header, image.data(), sizeof(header));
            EXPECT_EQ(header.biSize, sizeof(BITMAPINFOHEADER)) << size;
            EXPECT_EQ(header.biWidth, size);
            EXPECT_EQ(header.biHeight, 2 * size); // the image and its mask
            EXPECT_EQ(header.biBitCount, 32) << size;
        }
        HICON icon = ::CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(image.data())),
                                                static_cast<DWORD>(image.size()), TRUE, 0x00030000, size,
                                                size, LR_DEFAULTCOLOR);
        // Windows has to be able to build an icon from the bytes, whichever of the two formats
        // they are in.
        EXPECT_NE(icon, nullptr) << size;
        if (icon != nullptr)
            ::DestroyIcon(icon);
    }
}

TEST_P(ShippedProgram, ManifestAsksForCommonControls6AndNoExecutionLevel) {
    const std::string manifest = resource(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID);
    ASSERT_FALSE(manifest.empty());
    // The text is matched literally, so attribute order and spacing in the manifest matter as
    // well.
    EXPECT_NE(manifest.find(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"),
              std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find(R"(publicKeyToken="6595b64144ccf1df")"), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find("requestedExecutionLevel"), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find("trustInfo"), std::string::npos) << manifest;
}

// Started as Explorer starts a GUI program, with no console and no standard handles, a command still
// runs to its end and gives its exit code; its output goes nowhere.
TEST(ShippedGuiProgram, RunsCommandsWithoutConsoleOrStandardHandles) {
    const std::filesystem::path exe = shipped_path("lumivane.exe");
    const std::array<std::pair<std::wstring, DWORD>, 3> runs{{
        {L"--version", 0},
        {L"invoke get_startup_items", 0},
        {L"--no-such-option", 2},
    }};
    for (const auto& [arguments, expected] : runs) {
        // Built anew for each run, since CreateProcessW needs a buffer it may write to.
        std::wstring line = L"\"" + exe.native() + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        // With this flag the zeroed handle fields count as the child's standard handles, so it
        // gets none. DETACHED_PROCESS keeps it from inheriting this test's console.
        startup.dwFlags = STARTF_USESTDHANDLES;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                                     nullptr, nullptr, &startup, &process))
            << ::GetLastError();
        EXPECT_EQ(::WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
        // After a timeout the code read is STILL_ACTIVE (259), which matches no expected value, so
        // the check below fails too.
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        EXPECT_EQ(code, expected) << utf8(arguments);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
}

INSTANTIATE_TEST_SUITE_P(BothFaces, ShippedProgram,
                         testing::Values(Shipped{"lumivane.exe", IMAGE_SUBSYSTEM_WINDOWS_GUI},
                                         Shipped{"lumivane.com", IMAGE_SUBSYSTEM_WINDOWS_CUI}),
                         [](const testing::TestParamInfo<Shipped>& shipped) {
                             // Parameter names may hold only letters, digits and underscores, so a
                             // file name with its dot would not do. The tests end in "/Exe" and
                             // "/Com".
                             return std::string(
                                 shipped.param.subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI ? "Exe" : "Com");
                         });

} // namespace
