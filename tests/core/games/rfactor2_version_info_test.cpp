// The version information of Windows program files, read from their bytes.
#include "core/games/rfactor2/version_info.h"

#include <gtest/gtest.h>

#include "support/pe_file.h"

namespace velmorane {
namespace {

using testing::pe_with_resource;
using testing::pe_with_version;
using testing::version_resource;
using Strings = std::map<std::string, std::string>;

// The sample holds an accented letter, a character beyond U+FFFF, which UTF-16 stores as a pair of
// units, and an empty value, which the reader must return rather than drop.
const testing::VersionStrings ours = {
    {"CompanyName", "Velmorane"},
    {"FileDescription", "Module de m\u00e9moire partag\u00e9e de rFactor 2 \U0001F3CE"},
    {"OriginalFilename", "rFactor2SharedMemoryMapPlugin64.dll"},
    {"ProductName", "Configurateur Velmorane"},
    {"Comments", ""},
};

TEST(VersionInfo, TheStringsOfEveryTableOf64And32BitFiles) {
    const Strings expected(ours.begin(), ours.end());
    EXPECT_EQ(version_strings(pe_with_version(ours)), expected);
    // A 32-bit file has its data directories 96 bytes into the optional header, a 64-bit one 112,
    // so the way to the resources differs between the two calls.
    EXPECT_EQ(version_strings(pe_with_version(ours, false)), expected);

    // A second table adds its own names; where a name repeats, the first table's value stands.
    const std::string two_tables =
        pe_with_resource(version_resource({{{"ProductName", "Configurateur Velmorane"}},
                                           {{"ProductName", "Another product"}, {"LegalCopyright", "(c) 2023"}}}));
    EXPECT_EQ(version_strings(two_tables),
              (Strings{{"ProductName", "Configurateur Velmorane"}, {"LegalCopyright", "(c) 2023"}}));
}

TEST(VersionInfo, NothingFromFilesThatAreNoPeOrCarryNoVersion) {
    const std::string good = pe_with_version(ours);
    // A patch overwrites exactly as many bytes as it holds, in a copy of the good file, so the
    // file's length and all other offsets stay put.
    const auto mutilated = [&](std::size_t at, const std::string& by) {
        return std::string(good).replace(at, by.size(), by);
    };
    // From 0x44, after the PE signature, come 20 bytes of file header, 112 of the 64-bit optional
    // header and two directory entries of 8 bytes: 0x44 + 148 = 0xD8.
    const std::size_t resource_rva = 0x44 + 20 + 112 + 16;  // the resource directory's entry
    // The resources start at 0x200. Three directories of 16 bytes, each with one entry of 8, take
    // 72 bytes; the data entry follows, with its size field at 4.
    const std::size_t data_entry = 0x200 + 72;
    // The data entry takes 16 bytes, hence 88. The version block opens with three 16-bit words,
    // its length first, and its key starts at 6.
    const std::size_t root_block = 0x200 + 88;
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"a text file", "{\"rFactor2SharedMemoryMapPlugin64.dll\": {}}"},
        {"a DOS header alone", "MZ\x90\0stand-in of the shared memory map plug-in"},
        {"no PE header where it points", mutilated(0x3C, std::string("\xF0\xFF\0\0", 4))},
        {"no resources", mutilated(resource_rva, std::string(8, '\0'))},
        {"resources outside every section", mutilated(resource_rva, std::string("\0\x90\0\0", 4))},
        {"no version resource", mutilated(0x200 + 16, std::string("\x03\0\0\0", 4))},  // type 3: icons
        {"a directory where the data should be", mutilated(0x200 + 68, std::string("\x48\0\0\x80", 4))},
        {"data beyond the file", mutilated(data_entry + 4, std::string("\0\0\x01\0", 4))},
        {"a block longer than the resource", mutilated(root_block, std::string("\xFF\x7F", 2))},
        {"a block shorter than its head", mutilated(root_block, std::string("\x04\0", 2))},
        {"another root", mutilated(root_block + 6, std::string("X\0", 2))},
        {"an unknown optional header", mutilated(0x44 + 20, std::string("\x07\x01", 2))},
    };
    for (const auto& [what, bytes] : cases) EXPECT_EQ(version_strings(bytes), Strings{}) << what;

    // Every file cut short.
    for (std::size_t size = 0; size < good.size(); ++size)
        ASSERT_EQ(version_strings(good.substr(0, size)), Strings{}) << "cut at " << size;
}

TEST(VersionInfo, AStringWithoutItsNulIsReadToItsBlocksEnd) {
    std::string resource = version_resource({{{"ProductName", "Configurateur Velmorane"}}});
    // The key "ProductName" ends in the same four bytes, so the search runs from the back to hit
    // the value. The e itself takes two bytes, which puts the NUL at 2.
    const std::size_t nul = resource.rfind(std::string("e\0\0\0", 4)) + 2;  // the NUL after "Velmorane"
    EXPECT_EQ(version_strings(pe_with_resource(resource)).at("ProductName"), "Configurateur Velmorane");
    // Changing the low byte turns the unit 0x0000 into 0x0078, so only the block's length still
    // ends the text.
    resource[nul] = 'x';
    EXPECT_EQ(version_strings(pe_with_resource(resource)).at("ProductName"),
              "Configurateur Velmorane"
              "x");
}

}  // namespace
}  // namespace velmorane
