#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <filesystem>

#include "core/platform/documents.h"
#include "core/platform/wide_text.h"
#include "support/moved_documents_win.h"

namespace velmorane::platform {
namespace {

TEST(Documents, TheKnownFolderOfTheUser) {
    // The older interface names the same folder.
    wchar_t personal[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, personal), S_OK);
    const std::string folder = documents_folder();
    EXPECT_EQ(folder, detail::narrow(personal));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::u8path(folder))) << folder;
    EXPECT_FALSE(games_under_proton());
}

TEST(Documents, AFolderTheUserMovedIsFoundWhereItIsNow) {
    const std::string before = documents_folder();
    const std::filesystem::path moved = std::filesystem::temp_directory_path() / "Velmorane OneDrive" / "Documents";
    std::filesystem::create_directories(moved);
    std::string found;
    {
        const testing::MovedDocuments documents(moved.wstring());
        ASSERT_TRUE(documents.set());
        found = documents_folder();
    }
    std::filesystem::remove_all(moved.parent_path());
    EXPECT_EQ(found, moved.u8string());
    EXPECT_NE(found, before);
    EXPECT_EQ(documents_folder(), before);
}

}  // namespace
}  // namespace velmorane::platform
