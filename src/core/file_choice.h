#pragma once
// The file chosen with "Rechercher": how the path field shows it, and where the open-file
// dialog starts.

#include <filesystem>
#include <functional>
#include <string>

#include "core/platform/files.h"

namespace velmorane {

// What the path field shows while no file is chosen.
inline const std::string path_placeholder = "Chemin\\Vers\\le\\fichier\\a\\modifier\\";
// The console entry that names the chosen file, before its path.
inline const std::string chosen_file_entry = "Fichier \u00e0 modifier? :  ";

// A path of 60 characters or more keeps its first 10 characters and everything from the
// 31st on, joined by "\...\"; a shorter one is shown whole. Characters are counted as
// Unicode code points of the UTF-8 text.
std::string shown_path(const std::string& path);

// The deepest existing part of `file_path`, where the open-file dialog starts. The path is
// taken apart at "/" and "\", "." and ".." are resolved, and the parts are joined one by
// one with `separator`, skipping those that do not exist; a drive such as "C:" gets its
// separator. Parts are relative to the working folder until something exists (a path that
// starts with a separator starts at the root). Empty when nothing exists; "C:\" for an
// empty path or "None".
using PathExists = std::function<bool(const std::string&)>;
std::string dialog_start_folder(const std::string& file_path, const PathExists& exists = platform::exists,
                                char separator = static_cast<char>(std::filesystem::path::preferred_separator));

}  // namespace velmorane
