#pragma once
// The user's shell folder "Personal" (Documents) set to another folder while the object lives, as
// Windows keeps a folder the user moved (OneDrive does so); the old value put back after. Programs
// started meanwhile find their Documents folder there too.

#include <windows.h>

#include <cwchar>
#include <string>

namespace velmorane::testing {

class MovedDocuments {
public:
    explicit MovedDocuments(const std::wstring& folder) {
        DWORD size = sizeof old_;
        had_ = RegGetValueW(HKEY_CURRENT_USER, key, L"Personal", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                            &type_, old_, &size) == ERROR_SUCCESS;
        set_ = RegSetKeyValueW(HKEY_CURRENT_USER, key, L"Personal", REG_EXPAND_SZ, folder.c_str(),
                               static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    MovedDocuments(const MovedDocuments&) = delete;
    MovedDocuments& operator=(const MovedDocuments&) = delete;
    ~MovedDocuments() {
        if (had_)
            RegSetKeyValueW(HKEY_CURRENT_USER, key, L"Personal", type_, old_,
                            static_cast<DWORD>((std::wcslen(old_) + 1) * sizeof(wchar_t)));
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

}  // namespace velmorane::testing
