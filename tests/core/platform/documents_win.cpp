#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <filesystem>

#include "core/platform/documents.h"
#include "core/platform/wide_text.h"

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

// The user's shell folder "Personal" (Documents) set to another folder while it lives, as
// Windows keeps a folder the user moved (OneDrive does so); the old value put back after.
class MovedDocuments {
public:
    explicit MovedDocuments(const std::wstring& folder) {
        DWORD size = sizeof old_;
        had_ = RegGetValueW(HKEY_CURRENT_USER, key, L"Personal", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                            &type_, old_, &size) == ERROR_SUCCESS;
        set_ = RegSetKeyValueW(HKEY_CURRENT_USER, key, L"Personal", REG_EXPAND_SZ, folder.c_str(),
                               static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    ~MovedDocuments() {
        if (had_)
            RegSetKeyValueW(HKEY_CURRENT_USER, key, L"Personal", type_, old_,
                            static_cast<DWORD>((wcslen(old_) + 1) * sizeof(wchar_t)));
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"Personal");
    }
    bool set() const { return set_; }

private:
    static constexpr const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    wchar_t old_[MAX_PATH * 2] = {};
    DWORD type_ = REG_EXPAND_SZ;
    bool had_ = false;
    bool set_ = false;
};

TEST(Documents, AFolderTheUserMovedIsFoundWhereItIsNow) {
    const std::string before = documents_folder();
    const std::filesystem::path moved = std::filesystem::temp_directory_path() / "Velmorane OneDrive" / "Documents";
    std::filesystem::create_directories(moved);
    std::string found;
    {
        const MovedDocuments documents(moved.wstring());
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
