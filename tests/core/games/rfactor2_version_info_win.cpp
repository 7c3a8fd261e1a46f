// The version information read from a file's bytes, against what Windows' own version API reads:
// our rFactor 2 plug-in as the program folder carries it.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "core/games/rfactor2/rfactor2.h"
#include "core/games/rfactor2/version_info.h"
#include "core/platform/files.h"
#include "core/platform/system.h"

namespace velmorane {
namespace {

// With a length of -1 Windows counts the terminator too: "abc" gives 4, out gets 3 characters, and
// the closing zero of the second call lands on the string's own terminator. A size of 1 (empty
// text) or 0 (failure) returns an empty string.
std::string utf8_of(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

TEST(VersionInfoWin, OurPluginReadsAsWindowsReadsIt) {
    const std::filesystem::path plugin =
        std::filesystem::u8path(platform::program_folder()).parent_path() / "tools" / rf2_plugin;
    const auto strings = version_strings(platform::read_file(plugin.u8string()));
    // Stops here when nothing was read, because at() below throws on a missing name.
    ASSERT_FALSE(strings.empty()) << plugin;
    EXPECT_EQ(strings.at("ProductName"), rf2_plugin_product);
    EXPECT_EQ(strings.at("OriginalFilename"), rf2_plugin);
    EXPECT_TRUE(is_our_plugin(plugin.u8string()));

    const DWORD size = GetFileVersionInfoSizeW(plugin.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(plugin.c_str(), 0, size, info.data()));
    // VerQueryValueW hands out pointers into info, so the buffer must outlive both translation and
    // text.
    WORD* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(
        VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    // One translation is a 16-bit language and a 16-bit code page, 4 bytes together.
    ASSERT_GE(length, 4u);
    wchar_t table[32];
    // Language 0x0409 with code page 0x04b0 gives \StringFileInfo\040904b0\, 25 characters and a
    // terminator in the 32.
    swprintf(table, 32, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
    // Only the first translation's table is queried, so each name that version_strings returns
    // must be found there.
    for (const auto& [name, value] : strings) {
        SCOPED_TRACE(name);
        wchar_t* text = nullptr;
        const std::wstring query = table + std::filesystem::u8path(name).wstring();
        ASSERT_TRUE(VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&text), &length));
        EXPECT_EQ(utf8_of(text), value);
    }
}

}  // namespace
}  // namespace velmorane
