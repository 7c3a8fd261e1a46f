#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <filesystem>

#include "core/settings/archive.h"
#include "support/settings_support.h"
#include "support/zip_archive.h"

namespace velmorane::settings {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;
using testing::put_file;
using testing::zip_archive;
using testing::ZipEntry;

constexpr std::uint32_t unix_file = 0100644u << 16;
constexpr std::uint32_t unix_folder = 040755u << 16;
constexpr std::uint32_t unix_link = 0120777u << 16;

TEST(Archive, EntriesThatWouldLeaveTheFolderAreRefused) {
    const struct {
        std::string name;
        std::uint8_t host_system;
        std::uint32_t attributes;
        const char* refusal;  // a part of the reason; none when the entry is accepted
    } cases[] = {
        {"apps/python/Velmorane_exp/", ZIP_OPSYS_UNIX, unix_folder, nullptr},
        {"apps/python/Velmorane_exp/device.ini", ZIP_OPSYS_UNIX, unix_file, nullptr},
        {"content/gui/icons/Velmorane expert_ON.PNG", ZIP_OPSYS_DOS, 0x20, nullptr},
        {"apps\\python\\Velmorane_exp\\dll\\", ZIP_OPSYS_WINDOWS_NTFS, 0x10, nullptr},
        {"./apps//python/x.py", ZIP_OPSYS_OS_X, unix_file, nullptr},
        {"a..b/..c/d..", ZIP_OPSYS_UNIX, unix_file, nullptr},
        {"apps/link", ZIP_OPSYS_AMIGA, unix_link, nullptr},  // no Unix mode on that host

        {"/etc/passwd", ZIP_OPSYS_UNIX, unix_file, "absolute"},
        {"\\Windows\\win.ini", ZIP_OPSYS_DOS, 0x20, "absolute"},
        {"//server/share/x", ZIP_OPSYS_DOS, 0x20, "absolute"},
        {"C:/Windows/win.ini", ZIP_OPSYS_DOS, 0x20, "drive"},
        {"c:win.ini", ZIP_OPSYS_DOS, 0x20, "drive"},
        {"../escaped.txt", ZIP_OPSYS_UNIX, unix_file, ".."},
        {"apps/../../escaped.txt", ZIP_OPSYS_UNIX, unix_file, ".."},
        {"apps\\..\\..\\escaped.txt", ZIP_OPSYS_DOS, 0x20, ".."},
        {"apps/..", ZIP_OPSYS_UNIX, unix_folder, ".."},
        {"apps/python/Velmorane_exp/dll", ZIP_OPSYS_UNIX, unix_link, "link"},
        {"apps/dll", ZIP_OPSYS_OS_X, unix_link, "link"},
        {"apps/dll", ZIP_OPSYS_WINDOWS_NTFS, 0x410, "link"},  // a folder that is a reparse point
        {"", ZIP_OPSYS_UNIX, unix_file, "name"},
        {"./", ZIP_OPSYS_UNIX, unix_folder, "name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refusal = refused_entry(c.name, c.host_system, c.attributes);
        if (!c.refusal) {
            EXPECT_EQ(refusal, std::nullopt);
        } else {
            ASSERT_TRUE(refusal);
            EXPECT_NE(refusal->find(c.refusal), std::string::npos) << *refusal;
        }
    }
}

class ArchiveExtraction : public ::testing::Test {
protected:
    // Every file under `root`, as its path from there with "/" separators.
    static std::vector<std::string> files_under(const fs::path& root) {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            found.push_back(fs::relative(entry.path(), root).generic_u8string() + (entry.is_directory() ? "/" : ""));
        std::sort(found.begin(), found.end());
        return found;
    }

    testing::TempFolder folder;
    const std::string game = folder / "game";
    const std::string binary = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18);
};

TEST_F(ArchiveExtraction, EveryEntryLandsUnderTheFolderReplacingFilesOfTheSameName) {
    put_file(game + "/apps/python/Velmorane_exp/device.ini", "[SIMU]\r\nip_simu = 10.0.0.9\r\n");
    put_file(game + "/apps/python/other/other.py", "kept");
    const std::vector<ZipEntry> entries = {
        {"apps/", "", ZipEntry::folder},
        {"apps/python/", "", ZipEntry::folder},
        {"apps/python/Velmorane_exp/", "", ZipEntry::folder},
        {"apps/python/Velmorane_exp/Velmorane_exp.py", "import ac\r\nimport sys\r\n"},
        {"apps/python/Velmorane_exp/device.ini", "[SIMU]\r\nip_simu = 0.0.0.0\r\n"},
        {"apps/python/Velmorane_exp/logo_w.png", binary},
        {"apps/python/Velmorane_exp/dll/", "", ZipEntry::folder},
        {"apps/python/Velmorane_exp/dll64/_ctypes.pyd", "MZ\x90"},
        {"content/gui/icons/Velmorane expert_ON.PNG", "on"},
        {"content/gui/icons/Velmorane expert_OFF.PNG", ""},
    };
    extract_archive(zip_archive(entries), game);

    EXPECT_EQ(files_under(game), (std::vector<std::string>{
                                     "apps/",
                                     "apps/python/",
                                     "apps/python/Velmorane_exp/",
                                     "apps/python/Velmorane_exp/Velmorane_exp.py",
                                     "apps/python/Velmorane_exp/device.ini",
                                     "apps/python/Velmorane_exp/dll/",
                                     "apps/python/Velmorane_exp/dll64/",
                                     "apps/python/Velmorane_exp/dll64/_ctypes.pyd",
                                     "apps/python/Velmorane_exp/logo_w.png",
                                     "apps/python/other/",
                                     "apps/python/other/other.py",
                                     "content/",
                                     "content/gui/",
                                     "content/gui/icons/",
                                     "content/gui/icons/Velmorane expert_OFF.PNG",
                                     "content/gui/icons/Velmorane expert_ON.PNG",
                                 }));
    for (const ZipEntry& entry : entries) {
        if (entry.kind == ZipEntry::file) {
            EXPECT_EQ(bytes_of(game + "/" + entry.name), entry.bytes) << entry.name;
        }
    }
    EXPECT_EQ(bytes_of(game + "/apps/python/other/other.py"), "kept");
}

TEST_F(ArchiveExtraction, AnArchiveWithAnEntryThatLeavesTheFolderWritesNothing) {
    const std::string outside = folder / "outside";
    fs::create_directories(fs::u8path(outside));
    put_file(game + "/AssettoCorsa.exe", "MZ");
    const std::vector<ZipEntry> good = {
        {"apps/python/Velmorane_exp/", "", ZipEntry::folder},
        {"apps/python/Velmorane_exp/Velmorane_exp.py", "import ac\r\n"},
    };
    const struct {
        const char* what;
        std::vector<ZipEntry> bad;
    } cases[] = {
        {"a climbing entry", {{"../outside/escaped.txt", "climbed"}}},
        {"an absolute entry", {{fs::u8path(outside + "/escaped.txt").generic_u8string(), "absolute"}}},
        {"a link, then a file through it",
         {{"apps/python/Velmorane_exp/dll", outside, ZipEntry::link},
          {"apps/python/Velmorane_exp/dll/escaped.txt", "through the link"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ZipEntry> entries = good;
        entries.insert(entries.end(), c.bad.begin(), c.bad.end());
        try {
            extract_archive(zip_archive(entries), game);
            ADD_FAILURE() << "extracted";
        } catch (const ArchiveError& e) {
            EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << e.what();
        }
        EXPECT_EQ(files_under(game), std::vector<std::string>{"AssettoCorsa.exe"});
        EXPECT_EQ(files_under(outside), std::vector<std::string>{});
    }
}

TEST_F(ArchiveExtraction, BytesThatAreNotAReadableArchiveFail) {
    // Bytes that do not compress, so that the entry's data fills the middle of the archive.
    std::string noise(4000, '\0');
    unsigned state = 1;
    for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    const std::string archive = zip_archive({{"apps/python/Velmorane_exp/dll64/_ctypes.pyd", noise}});
    // The entry's data, damaged: the archive opens, the entry does not read.
    std::string damaged = archive;
    for (std::size_t i = 2000; i < 2020; ++i) damaged[i] = static_cast<char>(~damaged[i]);
    for (const std::string& bytes :
         {std::string("PK not an archive"), archive.substr(0, archive.size() / 2), damaged}) {
        EXPECT_THROW(extract_archive(bytes, game), ArchiveError);
    }
}

}  // namespace
}  // namespace velmorane::settings
