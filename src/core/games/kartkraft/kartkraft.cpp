#include "core/games/kartkraft/kartkraft.h"

#include <optional>
#include <vector>

#include "core/diagnostic.h"
#include "core/locate/places.h"
#include "core/platform/files.h"
#include "core/settings/text_lines.h"
#include "core/text.h"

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

// Whether the line of the section (trimmed) sends the game's output to another program: an
// endpoint, "OutputEndpoints=ADDRESS:PORT" as the game's maker documents it, the address and port
// in double quotation marks or not, on another port than the simulator's. The game's keys, as
// Unreal Engine reads them, are of any case and may take "+" or "." to add to the list.
bool other_receiver(const std::string& text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) return false;
    std::string key = trimmed(text.substr(0, equals));
    if (!key.empty() && (key.front() == '+' || key.front() == '.')) key.erase(0, 1);
    if (!same_without_case(key, "OutputEndpoints")) return false;
    std::string endpoint = trimmed(text.substr(equals + 1));
    if (endpoint.size() >= 2 && endpoint.front() == '"' && endpoint.back() == '"')
        endpoint = endpoint.substr(1, endpoint.size() - 2);
    const std::size_t colon = endpoint.rfind(':');
    return colon == std::string::npos || decimal_value(endpoint.substr(colon + 1), 0xFFFF) != port;
}

}  // namespace

std::string edit_kartkraft(const std::string& bytes, const std::string& ip) {
    TextLines text = decode_lines(bytes);
    std::vector<Line> read;
    read.swap(text.lines);
    std::optional<std::size_t> written;  // where our section starts
    bool in_ours = false;                // in a copy of the section, left out
    std::vector<std::string> receivers;  // the other programs' endpoints there, as read
    for (Line& line : read) {
        const std::string trimmed_text = trimmed(line.text);
        if (!trimmed_text.empty() && trimmed_text.front() == '[') {
            in_ours = trimmed_text == section;
            if (in_ours && !written) written = text.lines.size();
        }
        if (!in_ours)
            text.lines.push_back(std::move(line));
        else if (other_receiver(trimmed_text))
            receivers.push_back(std::move(line.text));
    }
    std::vector<std::string> ours = {section, "bConfigOverride=True",
                                     "OutputEndpoints=" + ip + ":" + std::to_string(port)};
    ours.insert(ours.end(), receivers.begin(), receivers.end());
    ours.insert(ours.end(), {"bEnableOutputStandard=True", ""});
    insert_lines(text, written.value_or(text.lines.size()), ours);
    return encode_lines(text);
}

}  // namespace settings

namespace {
const FileGame kartkraft{"INIT KKRAFT FUNC",
                         "Game.ini",
                         "KartKraft",
                         "Pour KartKraft, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :",
                         "C:/Users/{user}/AppData/local/project_k/Saved/Config/WindowsNoEditor/",
                         false};
}  // namespace

KKraft_Func::KKraft_Func() : FileAdapter(kartkraft) {}

EditOutcome KKraft_Func::edit(const std::string& path, const std::string& ip) {
    try {
        // A file that is not there yet is created.
        const std::string bytes = platform::exists(path) ? platform::read_file(path) : std::string();
        backups().replace(path, settings::edit_kartkraft(bytes, ip));
        return {"Le fichier " + std::string(game().file_name) +
                    " a correctement \u00e9t\u00e9 modifi\u00e9 pour l'IP " + ip + " .",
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

const GameUnit kartkraft_unit{"kkraft", "KKraft_Func", make_adapter<KKraft_Func>, settings::port,
                              nullptr,  nullptr,       &kartkraft_places};

}  // namespace velmorane
