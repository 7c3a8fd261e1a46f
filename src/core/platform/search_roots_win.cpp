#include "core/platform/search_roots.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "core/platform/documents.h"
#include "core/platform/wide_text.h"

namespace velmorane::platform {

namespace {

std::string known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    const HRESULT found = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    std::string folder = SUCCEEDED(found) ? detail::narrow(path) : std::string();
    CoTaskMemFree(path);
    return folder;
}

// A text value of the registry; empty when the key or the value is missing.
std::string registry_text(HKEY root, const wchar_t* key_name, const wchar_t* value_name, REGSAM view) {
    HKEY key;
    if (RegOpenKeyExW(root, key_name, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return {};
    const DWORD types = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ;
    std::wstring text;
    DWORD size = 0;
    if (RegGetValueW(key, nullptr, value_name, types, nullptr, nullptr, &size) == ERROR_SUCCESS && size > 0) {
        text.resize(size / sizeof(wchar_t));
        if (RegGetValueW(key, nullptr, value_name, types, nullptr, text.data(), &size) == ERROR_SUCCESS)
            text.resize(wcsnlen(text.data(), text.size()));
        else
            text.clear();
    }
    RegCloseKey(key);
    return detail::narrow(text);
}

}  // namespace

SearchRoots search_roots() {
    SearchRoots roots;
    roots.proton = games_under_proton();
    // Steam's installer writes InstallPath in the 32-bit view; Steam itself keeps SteamPath, with
    // "/" separators and often in lower case.
    for (const std::string& steam :
         {registry_text(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Valve\\Steam", L"InstallPath", KEY_WOW64_32KEY),
          registry_text(HKEY_CURRENT_USER, L"Software\\Valve\\Steam", L"SteamPath", 0)})
        if (!steam.empty()) roots.steam.push_back(steam);
    const std::string program_files = known_folder(FOLDERID_ProgramFilesX86);
    roots.steam.push_back((program_files.empty() ? std::string("C:\\Program Files (x86)") : program_files) + "\\Steam");

    roots.documents = documents_folder();
    roots.local_app_data = known_folder(FOLDERID_LocalAppData);
    if (!roots.local_app_data.empty()) roots.xplane_lists.push_back(roots.local_app_data);
    return roots;
}

}  // namespace velmorane::platform
