#include "core/platform/documents.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "core/platform/system.h"
#include "core/platform/wide_text.h"

namespace velmorane::platform {

std::string documents_folder() {
    PWSTR path = nullptr;
    const HRESULT found = SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &path);
    std::string folder = SUCCEEDED(found) ? detail::narrow(path) : std::string();
    CoTaskMemFree(path);
    // Where the system has no answer, the folder it would have by default.
    return folder.empty() ? "C:\\Users\\" + user_name() + "\\Documents" : folder;
}

bool games_under_proton() { return false; }

}  // namespace velmorane::platform
