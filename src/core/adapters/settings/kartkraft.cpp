#include "kartkraft.h"

#include <iostream>

#include "../../platform/files.h"
#include "text_lines.h"

namespace velmorane {

namespace settings {
namespace {

const char* const section = "[/Script/project_k.UDPManager]";

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

}  // namespace

std::string edit_kartkraft(const std::string& bytes, const std::string& ip) {
    const std::string ours = section + crlf + "bConfigOverride=True" + crlf + "OutputEndpoints=" + ip + ":5899" +
                             crlf + "bEnableOutputStandard=True" + crlf + crlf;
    std::string out;
    bool written = false;
    bool in_ours = false;  // skipping the lines of a copy of the section
    for (const Line& line : split_lines(bytes)) {
        const std::string text = trimmed(line.text);
        if (!text.empty() && text.front() == '[') {
            in_ours = text == section;
            if (in_ours && !written) {
                out += ours;
                written = true;
            }
        }
        if (!in_ours) out += line.text + line.end;
    }
    if (!written) {
        if (!out.empty() && out.back() != '\n') out += crlf;
        out += ours;
    }
    return out;
}

}  // namespace settings

namespace {
const FileGame kartkraft{"INIT KKRAFT FUNC", "Game.ini", "KartKraft",
                         "Pour KartKraft, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :",
                         "C:/Users/{user}/AppData/local/project_k/Saved/Config/WindowsNoEditor/", false};
}  // namespace

KKraft_Func::KKraft_Func() : FileAdapter(kartkraft) {}

EditOutcome KKraft_Func::edit(const std::string& path, const std::string& ip) {
    try {
        // A file that is not there yet is created.
        const std::string bytes = platform::exists(path) ? platform::read_file(path) : std::string();
        platform::replace_file(path, settings::edit_kartkraft(bytes, ip));
        return {"Le fichier " + std::string(game().file_name) + " a correctement \u00e9t\u00e9 modifi\u00e9 pour l'IP " +
                    ip + " .",
                true};
    } catch (const std::exception& e) {
        std::cout << "Edit of " << path << " failed: " << e.what() << std::endl;
        return {edit_failed + " Impossible d'ouvrir le fichier.", false};
    }
}

}  // namespace velmorane
