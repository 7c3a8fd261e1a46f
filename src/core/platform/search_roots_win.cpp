#include "core/platform/search_roots.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <optional>
#include <tuple>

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
    // A REG_EXPAND_SZ value comes expanded, as REG_SZ.
    const DWORD types = RRF_RT_REG_SZ;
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

// The file's identity: its volume and its number there. None when it cannot be opened.
std::optional<std::tuple<DWORD, DWORD, DWORD>> identity(const std::string& path) {
    // No access asked: only the file's information. A folder opens with backup semantics.
    const HANDLE file =
        CreateFileW(detail::widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!known) return std::nullopt;
    return std::make_tuple(info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
    const auto first = identity(a);
    return first && first == identity(b);
}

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
