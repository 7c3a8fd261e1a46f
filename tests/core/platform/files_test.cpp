#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/error.h"
#include "core/platform/files.h"
#include "support/processes.h"
#include "support/temp_folder.h"

namespace velmorane::platform {
namespace {

namespace fs = std::filesystem;
using testing::gone_process_id;
using testing::running_process_id;
using testing::TempFolder;

void make_read_only(const std::string& path) {
    fs::permissions(fs::u8path(path), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

bool is_read_only(const std::string& path) {
    return (fs::status(fs::u8path(path)).permissions() & fs::perms::owner_write) == fs::perms::none;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().u8string());
    return names;
}

// The message of the PlatformError that `action` throws, or "" when it throws none.
template <typename Action>
std::string failure_of(Action action) {
    try {
        action();
    } catch (const PlatformError& error) {
        return error.what();
    }
    return "";
}

const std::vector<std::string> contents = {
    "",
    "[Window]\r\nWidth=1920\r\n",
    std::string("nul\0inside\xff\xfe", 12),
    std::string(3 * 65536 + 17, 'x'),
};

class Files : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(Files, WriteAndReplaceKeepEveryByte) {
    for (const auto& bytes : contents) {
        const std::string written = folder / "written.ini";
        write_file(written, bytes);
        EXPECT_EQ(read_file(written), bytes);

        const std::string replaced = folder / "replaced.ini";
        write_file(replaced, "old content, longer than some of the new ones");
        replace_file(replaced, bytes);
        EXPECT_EQ(read_file(replaced), bytes);
    }
    EXPECT_EQ(names_in(folder.path()).size(), 2u) << "no file left beside";
}

TEST_F(Files, ReplaceCreatesAMissingFile) {
    const std::string path = folder / "Game.ini";
    replace_file(path, "new");
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"Game.ini"});
}

TEST_F(Files, ReadOnlyFileIsNeverChanged) {
    const std::string path = folder / "X-Plane.prf";
    write_file(path, "original");
    make_read_only(path);

    const std::string replace_failure = failure_of([&] { replace_file(path, "new"); });
    const std::string write_failure = failure_of([&] { write_file(path, "new"); });
    write_file(folder / "source", "new");
    const std::string copy_failure = failure_of([&] { copy_file(folder / "source", path); });
    const std::string remove_failure = failure_of([&] { remove_file(path); });

    for (const auto& failure : {replace_failure, write_failure, copy_failure, remove_failure}) {
        EXPECT_NE(failure.find("read-only"), std::string::npos) << failure;
        EXPECT_NE(failure.find("X-Plane.prf"), std::string::npos) << failure;
    }
    EXPECT_EQ(read_file(path), "original");
    EXPECT_TRUE(is_read_only(path));
    EXPECT_EQ(names_in(folder.path()).size(), 2u) << "no file left beside";
}

TEST_F(Files, RemoveTakesTheFileAwayAndAMissingOneIsFine) {
    const std::string path = folder / "packet_data.xml";
    write_file(path, "<custom_udp />");
    write_file(folder / "other.xml", "");
    remove_file(path);
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"other.xml"});
    remove_file(path);                                                          // gone already
    remove_file(folder / "missing/packet_data.xml");                            // and its folder too
    EXPECT_NE(failure_of([&] { remove_file(folder.path().u8string()); }), "");  // a folder
    EXPECT_TRUE(fs::is_directory(folder.path()));
}

TEST_F(Files, ReplaceKeepsTheFilesPermissions) {
    const std::string path = folder / "device.ini";
    write_file(path, "old");
    fs::permissions(fs::u8path(path), fs::perms::owner_read | fs::perms::owner_write);
    const auto before = fs::status(fs::u8path(path)).permissions();
    replace_file(path, "new");
    EXPECT_EQ(fs::status(fs::u8path(path)).permissions(), before);
}

TEST_F(Files, CopyKeepsModificationTimeAndAttributes) {
    const std::string source = folder / "plugin.dll";
    const std::string destination = folder / "Plugins.dll";
    write_file(source, std::string(100000, 'p'));
    write_file(destination, "an older plug-in");
    const auto past = fs::last_write_time(fs::u8path(source)) - std::chrono::hours(24 * 40) - std::chrono::seconds(7);
    fs::last_write_time(fs::u8path(source), past);
    make_read_only(source);

    copy_file(source, destination);

    EXPECT_EQ(read_file(destination), std::string(100000, 'p'));
    EXPECT_EQ(fs::last_write_time(fs::u8path(destination)), past);
    EXPECT_TRUE(is_read_only(destination));
    EXPECT_EQ(names_in(folder.path()).size(), 2u) << "no file left beside";
}

TEST_F(Files, FailuresNameThePathAndTheReason) {
    const std::string missing = folder / "missing/Game.ini";
    const std::vector<std::string> failures = {
        failure_of([&] { read_file(missing); }),
        failure_of([&] { write_file(missing, "x"); }),
        failure_of([&] { replace_file(missing, "x"); }),
        failure_of([&] { copy_file(missing, folder / "copy"); }),
        failure_of([&] { replace_file(folder.path().u8string(), "x"); }),
    };
    for (const auto& failure : failures) {
        ASSERT_FALSE(failure.empty());
        EXPECT_TRUE(failure.find("missing") != std::string::npos ||
                    failure.find(folder.path().filename().u8string()) != std::string::npos)
            << failure;
        EXPECT_NE(failure.find(": "), std::string::npos) << failure;
    }
    EXPECT_FALSE(exists(folder / "copy"));
}

TEST_F(Files, AFileLargerThanAnySettingsFileIsRefused) {
    const std::string large = folder / "X-Plane.prf";
    write_file(large, "x");
    fs::resize_file(fs::u8path(large), max_file_size);
    EXPECT_EQ(read_file(large).size(), max_file_size);
    fs::resize_file(fs::u8path(large), max_file_size + 1);
    EXPECT_NE(failure_of([&] { read_file(large); }).find("larger than"), std::string::npos);
    EXPECT_NE(failure_of([&] { read_file(folder.path().u8string()); }), "");  // a folder
}

TEST_F(Files, TemporaryFilesOfWritesThatWereKilledGoBeforeTheNextWrite) {
    const std::string path = folder / "Game.ini";
    write_file(path, "old");
    // Left by a write killed half-way (its process is gone), and one of a write under way in a
    // process that runs (this one, seen from another); and a file that only looks alike.
    const std::string gone = folder / ("Game.ini.velmorane-" + std::to_string(gone_process_id()) + "-3");
    const std::string running = folder / ("Game.ini.velmorane-" + std::to_string(running_process_id()) + "-0");
    const std::string other = folder / "Game.ini.velmorane-notes";
    for (const auto& p : {gone, running, other}) write_file(p, "half");
    replace_file(path, "new");
    EXPECT_EQ(read_file(path), "new");
    EXPECT_FALSE(exists(gone));
    EXPECT_TRUE(exists(running));
    EXPECT_TRUE(exists(other));

    // A write that fails leaves nothing of its own.
    make_read_only(path);
    EXPECT_NE(failure_of([&] { replace_file(path, "refused"); }), "");
    EXPECT_EQ(names_in(folder.path()).size(), 3u);
}

TEST_F(Files, CreatesFoldersWithTheirParents) {
    const std::string nested = folder / "C\u00e9/Configurateur Velmorane/Datas";
    EXPECT_FALSE(exists(nested));
    create_folders(nested);
    create_folders(nested);  // already there: fine
    EXPECT_TRUE(fs::is_directory(fs::u8path(nested)));
    EXPECT_TRUE(exists(nested));

    const std::string file = folder / "a file";
    write_file(file, "");
    EXPECT_FALSE(failure_of([&] { create_folders(file + "/below"); }).empty());
    EXPECT_FALSE(failure_of([&] { create_folders(file); }).empty());
}

TEST_F(Files, NonAsciiPathsAreUtf8) {
    const std::string path = folder / "r\u00e9glages \u00fc.ini";
    write_file(path, "\u00e9t\u00e9");
    EXPECT_TRUE(fs::exists(folder.path() / fs::u8path("r\u00e9glages \u00fc.ini")));
    EXPECT_TRUE(exists(path));
    EXPECT_EQ(read_file(path), "\u00e9t\u00e9");
    copy_file(path, folder / "copie \u00e0.ini");
    EXPECT_EQ(read_file(folder / "copie \u00e0.ini"), "\u00e9t\u00e9");
}

}  // namespace
}  // namespace velmorane::platform
