// Game files as a hostile or unusual system can present them on Linux.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/platform/error.h"
#include "core/platform/files.h"
#include "support/temp_folder.h"

namespace velmorane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempFolder;

TEST(FilesOnPosix, NoFileThatIsNotARegularFileIsRead) {
    TempFolder folder;
    const std::string fifo = folder / "hardware_settings_config.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
        const auto start = std::chrono::steady_clock::now();
        try {
            read_file(path);
            ADD_FAILURE() << path << " was read";
        } catch (const PlatformError& error) {
            EXPECT_NE(std::string(error.what()).find("not a regular file"), std::string::npos) << error.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << path;
    }
    EXPECT_THROW(copy_file(fifo, folder / "copy"), PlatformError);
}

// The game's folder takes no new file (as a folder under Program Files for a user who may only
// write the game's settings file in it): the file is written in place.
TEST(FilesOnPosix, AFileWhoseFolderTakesNoNewFileIsWrittenInPlace) {
    TempFolder folder;
    const fs::path settings = folder.path() / "Program Files" / "X-Plane 12";
    fs::create_directories(settings);
    const std::string path = (settings / "X-Plane.prf").string();
    write_file(path, "old content, longer than the new");
    const uid_t nobody = 65534;
    // Root writes in any folder: the write is made by an ordinary user, who owns the file only.
    const bool as_root = ::geteuid() == 0;
    if (as_root) {
        ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
    }
    fs::permissions(settings, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (as_root && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(3);
        try {
            replace_file(path, "new");
            ::_exit(0);
        } catch (...) {
            ::_exit(1);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    fs::permissions(settings, fs::perms::owner_write, fs::perm_options::add);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(settings), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace velmorane::platform
