#include "core/games/kartkraft/kartkraft.h"

#include <optional>
#include <vector>

#include "core/diagnostic.h"
#include "core/link_check.h"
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

// Whether the line of the section (trimmed) sends the game's output to another program: an
// endpoint, "OutputEndpoints=ADDRESS:PORT" as the game's maker documents it, the address and port
// in double quotation marks or not, on another port than the simulator's. The game's keys, as
// Unreal Engine reads them, are of any case and may take "+" or "." to add to the list.
bool other_receiver(const std::string& text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) return false;
    std::string key = without_blanks(text.substr(0, equals));
    if (!key.empty() && (key.front() == '+' || key.front() == '.')) key.erase(0, 1);
    if (!same_without_case(key, "OutputEndpoints")) return false;
    std::string endpoint = without_blanks(text.substr(equals + 1));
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
        const std::string trimmed_text = without_blanks(line.text);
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

// The UDP manager's section of "Game.ini": output on, and the simulator among its endpoints.
std::vector<LinkPoint> check_kartkraft(const LinkQuery& query) {
    if (!query.file)
        return {to_do("Fichier Game.ini", "introuvable ; lancez KartKraft une fois, puis cliquez sur Rechercher")};
    const std::string& path = *query.file;
    settings::TextLines text;
    try {
        text = settings::decode_lines(platform::read_file(path));
    } catch (const std::exception& e) {
        diagnostic(e.what());
        return {to_do("Fichier " + path, "illisible ; cliquez sur Rechercher")};
    }
    bool in_section = false, found = false, config_override = false, standard = false;
    std::vector<std::string> endpoints;  // the addresses on the simulator's port, as written
    for (const settings::Line& line : text.lines) {
        const std::string t = settings::without_blanks(line.text);
        if (!t.empty() && t.front() == '[') {
            in_section = same_without_case(t, settings::section);
            found = found || in_section;
            continue;
        }
        const std::size_t equals = t.find('=');
        if (!in_section || equals == std::string::npos) continue;
        std::string key = settings::without_blanks(t.substr(0, equals));
        if (!key.empty() && (key.front() == '+' || key.front() == '.')) key.erase(0, 1);
        std::string value = settings::without_blanks(t.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (same_without_case(key, "bConfigOverride")) config_override = same_without_case(value, "True");
        if (same_without_case(key, "bEnableOutputStandard")) standard = same_without_case(value, "True");
        if (!same_without_case(key, "OutputEndpoints")) continue;
        const std::size_t colon = value.rfind(':');
        if (colon == std::string::npos) continue;
        const std::string port_text = value.substr(colon + 1);
        if (decimal_value(port_text, 0xFFFF) == settings::port) endpoints.push_back(value.substr(0, colon));
    }
    std::vector<LinkPoint> points{in_place("Fichier " + path)};
    const std::string subject = "Sortie UDP de KartKraft";
    const bool enabled = found && config_override && standard;
    std::optional<std::string> ip;
    if (!endpoints.empty()) ip = endpoints.front();
    for (const std::string& endpoint : endpoints)
        if (query.address && endpoint == *query.address) ip = endpoint;
    // Other programs' endpoints (other ports) count for nothing here.
    points.push_back(output_point(subject, enabled, ip, std::to_string(settings::port), query, settings::port));
    return points;
}

const locate::Places kartkraft_places{
    "406350", {{locate::Base::local_app_data, "project_k/Saved/Config/WindowsNoEditor/Game.ini"}}};
}  // namespace

const GameUnit kartkraft_unit{"kkraft", "KKraft_Func", make_adapter<KKraft_Func>, settings::port,
                              nullptr,  nullptr,       &kartkraft_places,         check_kartkraft};

}  // namespace velmorane
