#include "core/games/kartkraft/kartkraft.h"

#include <optional>
#include <vector>

#include "core/diagnostic.h"
#include "core/locate/places.h"
#include "core/platform/files.h"
#include "core/settings/text_lines.h"

namespace velmorane {

namespace settings {
namespace {

const char* const section = "[/Script/project_k.UDPManager]";

// Where the game sends its standard output, to the simulator.
constexpr std::uint16_t port = 5899;

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

}  // namespace

std::string edit_kartkraft(const std::string& bytes, const std::string& ip) {
    const std::vector<std::string> ours = {section, "bConfigOverride=True",
                                           "OutputEndpoints=" + ip + ":" + std::to_string(port),
                                           "bEnableOutputStandard=True", ""};
    TextLines text = decode_lines(bytes);
    std::vector<Line> read;
    read.swap(text.lines);
    std::optional<std::size_t> written;  // where our section starts
    bool in_ours = false;                // skipping the lines of a copy of the section
    for (Line& line : read) {
        const std::string trimmed_text = trimmed(line.text);
        if (!trimmed_text.empty() && trimmed_text.front() == '[') {
            in_ours = trimmed_text == section;
            if (in_ours && !written) written = text.lines.size();
        }
        if (!in_ours) text.lines.push_back(std::move(line));
    }
    insert_lines(text, written.value_or(text.lines.size()), ours);
    return encode_lines(text);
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
        backups().replace(path, settings::edit_kartkraft(bytes, ip));
        return {"Le fichier " + std::string(game().file_name) + " a correctement \u00e9t\u00e9 modifi\u00e9 pour l'IP " +
                    ip + " .",
                true};
    } catch (const std::exception& e) {
        diagnostic("Edit of " + path + " failed: " + e.what());
        return {edit_failed + " Impossible d'ouvrir le fichier.", false};
    }
}

namespace {
const locate::Places kartkraft_places{
    "406350", {{locate::Base::local_app_data, "project_k/Saved/Config/WindowsNoEditor/Game.ini"}}};
}  // namespace

const GameUnit kartkraft_unit{"KKraft_Func", make_adapter<KKraft_Func>, settings::port, nullptr, nullptr,
                              &kartkraft_places};

}  // namespace velmorane
