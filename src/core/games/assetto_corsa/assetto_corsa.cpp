#include "core/games/assetto_corsa/assetto_corsa.h"

#include <initializer_list>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/diagnostic.h"
#include "core/link_check.h"
#include "core/locate/places.h"
#include "core/platform/files.h"
#include "core/settings/archive.h"
#include "core/settings/ini_file.h"
#include "core/settings/text_lines.h"

namespace velmorane {

namespace fs = std::filesystem;

namespace settings {
namespace {

const std::string activation_section = "VELMORANE_EXP";

// The game's id on Steam, which names its Proton prefix.
const std::string steam_app_id = "244210";

}  // namespace

const std::string activation_block = crlf + crlf + "[" + activation_section + "]" + crlf + "ACTIVE=1";

std::string device_ini(const std::string& ip) { return "[SIMU]" + crlf + "ip_simu = " + ip + crlf; }

bool holds_activation_section(const std::string& bytes) {
    const std::string line = "[" + activation_section + "]";
    for (std::size_t at = bytes.find(line); at != std::string::npos; at = bytes.find(line, at + 1)) {
        const std::size_t end = at + line.size();
        const bool line_start = at == 0 || bytes[at - 1] == '\n' || bytes[at - 1] == '\r';
        if (line_start && end < bytes.size() && (bytes[end] == '\n' || bytes[end] == '\r')) return true;
    }
    return false;
}

std::optional<std::string> proton_documents(const std::string& exe) {
    const std::string common = "/steamapps/common";
    const std::size_t file = exe.rfind('/');
    if (file == std::string::npos || file == 0) return std::nullopt;
    const std::size_t folder = exe.rfind('/', file - 1);
    if (folder == std::string::npos || folder + 1 == file || folder < common.size() ||
        exe.compare(folder - common.size(), common.size(), common) != 0)
        return std::nullopt;
    return exe.substr(0, folder - std::string("/common").size()) + "/compatdata/" + steam_app_id +
           "/pfx/drive_c/users/steamuser/Documents";
}

std::string user_cfg_folder(const std::string& exe, bool under_proton, const std::string& documents, char separator) {
    const std::optional<std::string> prefix = under_proton ? proton_documents(exe) : std::nullopt;
    return prefix.value_or(documents) + separator + "Assetto Corsa" + separator + "cfg";
}

std::string user_python_ini(const std::string& exe, bool under_proton, const std::string& documents, char separator) {
    return user_cfg_folder(exe, under_proton, documents, separator) + separator + "python.ini";
}

const std::string start_game_once = "Lancez Assetto Corsa une fois, puis cliquez de nouveau sur Configurer";

namespace {

// Where "[PYTHON]" and its "ENABLE_PYTHON" lines are in a "gameplay.ini".
struct PythonSwitch {
    std::optional<std::size_t> section;  // the header's line
    std::size_t section_end = 0;         // after the section's last line that is not empty
    std::vector<std::size_t> key_lines;  // "ENABLE_PYTHON=..." in it
};

PythonSwitch find_python_switch(const std::vector<Line>& lines) {
    PythonSwitch found;
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string text = without_blanks(lines[i].text);
        if (!text.empty() && text.front() == '[') {
            inside = !found.section && same_without_case(text, "[PYTHON]");
            if (inside) {
                found.section = i;
                found.section_end = i + 1;
            }
            continue;
        }
        if (!inside || text.empty()) continue;
        found.section_end = i + 1;
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos && same_without_case(without_blanks(text.substr(0, equals)), "ENABLE_PYTHON"))
            found.key_lines.push_back(i);
    }
    return found;
}

}  // namespace

std::string enable_python(const std::string& gameplay_ini) {
    TextLines text = decode_lines(gameplay_ini);
    const PythonSwitch found = find_python_switch(text.lines);
    if (!found.section) {
        std::vector<std::string> added{"[PYTHON]", "ENABLE_PYTHON=1"};
        if (!text.lines.empty() && !without_blanks(text.lines.back().text).empty()) added.insert(added.begin(), "");
        insert_lines(text, text.lines.size(), added);
    } else if (found.key_lines.empty()) {
        insert_lines(text, found.section_end, {"ENABLE_PYTHON=1"});
    } else {
        for (const std::size_t i : found.key_lines) {
            std::string& line = text.lines[i].text;
            // The key and the blanks around "=" as the file has them, then the value.
            const std::size_t value = line.find_first_not_of(" \t", line.find('=') + 1);
            line = line.substr(0, value == std::string::npos ? line.size() : value) + "1";
        }
    }
    return encode_lines(text);
}

bool python_enabled(const std::string& gameplay_ini) {
    const TextLines text = decode_lines(gameplay_ini);
    const PythonSwitch found = find_python_switch(text.lines);
    if (found.key_lines.empty()) return false;
    for (const std::size_t i : found.key_lines) {
        const std::string& line = text.lines[i].text;
        if (without_blanks(line.substr(line.find('=') + 1)) != "1") return false;
    }
    return true;
}

bool app_active(const std::string& python_ini) {
    try {
        IniFile ini = read_ini(python_ini);
        const IniSection* section = ini.section(activation_section);
        if (!section) return false;
        for (const IniKey& key : section->keys)
            if (key.name == "ACTIVE") return key.value == "1";
    } catch (const IniError&) {
    }
    return false;
}

}  // namespace settings

namespace {

const FileGame assetto_corsa{"INIT AC1 FUNC",
                             "AssettoCorsa.exe",
                             "Assetto Corsa",
                             "Pour Assetto Corsa, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :",
                             "C:/Program Files (x86)/Steam/steamapps/common/assettocorsa",
                             true,
                             nullptr,
                             true};

constexpr char separator = static_cast<char>(std::filesystem::path::preferred_separator);

std::string joined(std::string path, std::initializer_list<const char*> parts) {
    for (const char* part : parts) path.append(1, separator).append(part);
    return path;
}

// The folder of the chosen file, as the path gives it.
std::string folder_of(const std::string& path) {
    const std::size_t end = path.find_last_of(std::string("/") + separator);
    return end == std::string::npos ? "." : path.substr(0, end);
}

// What was read of the user's "python.ini", for standard output.
std::string shown(const settings::IniFile& ini) {
    nlohmann::ordered_json sections = nlohmann::ordered_json::object();
    for (const settings::IniSection& section : ini.sections) {
        nlohmann::ordered_json keys = nlohmann::ordered_json::object();
        for (const settings::IniKey& key : section.keys) keys[key.name] = key.value;
        sections[section.name] = std::move(keys);
    }
    return sections.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

AC1_Func::AC1_Func(std::function<std::string()> documents)
    : FileAdapter(assetto_corsa), documents_(std::move(documents)) {}

EditOutcome AC1_Func::edit(const std::string& exe, const std::string& ip) {
    const std::string game_folder = folder_of(exe);
    const std::string archive = joined(shell().state().app_dir, {"tools", "Velmorane_exp.zip"});
    const std::string app_folder = joined(game_folder, {"apps", "python", "Velmorane_exp"});
    // The game makes the user's settings folder at its first start: until then nothing is done.
    const std::string user_cfg = settings::user_cfg_folder(exe, platform::games_under_proton(), documents_());
    if (!platform::exists(user_cfg)) {
        diagnostic("No settings folder " + user_cfg);
        shell().add_text_line("Le dossier des r\u00e9glages d'Assetto Corsa n'existe pas encore : " + user_cfg);
        shell().add_text_line(settings::start_game_once);
        return {std::nullopt, false};
    }

    bool every_step = unpack(archive, game_folder);
    try {
        platform::replace_file(joined(app_folder, {"device.ini"}), settings::device_ini(ip));
    } catch (const std::exception& e) {
        diagnostic(std::string("Writing device.ini failed: ") + e.what());
        shell().add_text_line("Fichier device.ini introuvable \u00e0 l'emplacement: " + app_folder);
        every_step = false;
    }

    if (!activate_in_game(joined(game_folder, {"cfg", "python.ini"}))) return {std::nullopt, false};
    if (!activate_for_user(joined(user_cfg, {"python.ini"}))) return {std::nullopt, false};
    if (!enable_python_apps(joined(user_cfg, {"gameplay.ini"}))) return {std::nullopt, false};

    shell().add_text_line(
        "Le plug-in permettant \u00e0 votre simulateur de vous faire ressentir le relief a \u00e9t\u00e9 "
        "install\u00e9 avec succ\u00e9s.");
    shell().add_text_line("Bonne route ;)");
    return {std::nullopt, every_step};
}

bool AC1_Func::unpack(const std::string& archive, const std::string& game_folder) {
    const auto say = [this](const std::string& what, const std::string& path, const char* advice) {
        shell().add_text_line(what);
        shell().add_text_line(path);
        if (advice) shell().add_text_line(advice);
    };
    std::string bytes;
    try {
        bytes = platform::read_file(archive);
        settings::extract_archive(bytes, game_folder);
        return true;
    } catch (const settings::EntryNotWritten& e) {
        diagnostic("Extraction of " + archive + " failed: " + e.what());
        switch (e.fault()) {
            case platform::Fault::in_use:
                say("Le fichier suivant est utilis\u00e9 par un programme en cours et n'a pas pu \u00eatre "
                    "remplac\u00e9 :",
                    e.path(), "Quittez Assetto Corsa, puis cliquez de nouveau sur Configurer.");
                break;
            case platform::Fault::denied:
                say("Acc\u00e8s refus\u00e9 au fichier suivant :", e.path(),
                    "Quittez Assetto Corsa s'il est lanc\u00e9, ou relancez le Configurateur Velmorane en tant "
                    "qu'administrateur, puis cliquez de nouveau sur Configurer.");
                break;
            default: say("Le fichier suivant n'a pas pu \u00eatre \u00e9crit :", e.path(), nullptr); break;
        }
    } catch (const std::exception& e) {
        diagnostic("Extraction of " + archive + " failed: " + e.what());
        const auto* failure = dynamic_cast<const platform::PlatformError*>(&e);
        if (bytes.empty() && failure && failure->fault() == platform::Fault::missing)
            say("le fichier Velmorane_exp.zip n'a pas \u00e9t\u00e9 trouv\u00e9 dans le dossier tools:", archive,
                nullptr);
        else
            say("le fichier Velmorane_exp.zip du dossier tools est endommag\u00e9 ou illisible :", archive,
                "R\u00e9installez le Configurateur Velmorane, puis cliquez de nouveau sur Configurer.");
    }
    return false;
}

// The game's "python.ini" gets the activation block unless it holds the section already; a game
// folder without the file gets one holding the block.
bool AC1_Func::activate_in_game(const std::string& path) {
    if (!platform::exists(path)) {
        try {
            backups().create_or_replace(path, settings::activation_block);
        } catch (const std::exception& e) {
            stop("impossible d'\u00e9crire le fichier ", path, e);
            return false;
        }
        return true;
    }
    std::string bytes;
    try {
        bytes = platform::read_file(path);
    } catch (const std::exception& e) {
        stop("impossible de lire le fichier ", path, e);
        return false;
    }
    if (settings::holds_activation_section(bytes)) return true;
    try {
        backups().replace(path, bytes + settings::activation_block);
    } catch (const std::exception& e) {
        stop("impossible d'\u00e9crire le fichier ", path, e);
        return false;
    }
    return true;
}

// The user's "gameplay.ini": the game's Python apps switched on; a missing file is created.
bool AC1_Func::enable_python_apps(const std::string& path) {
    try {
        const std::string bytes = platform::exists(path) ? platform::read_file(path) : std::string();
        backups().create_or_replace(path, settings::enable_python(bytes));
    } catch (const settings::EditError& e) {
        stop("le fichier suivant n'est pas un fichier texte lisible, il n'a pas \u00e9t\u00e9 modifi\u00e9 : ", path,
             e);
        return false;
    } catch (const std::exception& e) {
        stop("impossible de modifier le fichier ", path, e);
        return false;
    }
    return true;
}

// The user's "python.ini": ACTIVE set to 1 in the app's section and the file written anew,
// or the activation block appended when the section is not there (a missing file is created).
bool AC1_Func::activate_for_user(const std::string& path) {
    std::string bytes;
    settings::IniFile ini;
    try {
        if (platform::exists(path)) {
            bytes = platform::read_file(path);
            ini = settings::read_ini(bytes);
        }
    } catch (const settings::IniError& e) {
        stop("le fichier suivant n'est pas un fichier INI lisible, il n'a pas \u00e9t\u00e9 modifi\u00e9 : ", path, e);
        return false;
    } catch (const std::exception& e) {
        stop("impossible de lire le fichier ", path, e);
        return false;
    }
    diagnostic("DATA DICT : " + shown(ini));

    try {
        if (settings::IniSection* section = ini.section(settings::activation_section)) {
            settings::IniFile::set(*section, "ACTIVE", "1");
            backups().replace(path, settings::write_ini(ini));
        } else {
            backups().replace(path, bytes + settings::activation_block);
        }
    } catch (const std::exception& e) {
        stop("impossible d'\u00e9crire le fichier ", path, e);
        return false;
    }
    return true;
}

void AC1_Func::stop(const std::string& entry, const std::string& path, const std::exception& failure) {
    diagnostic(std::string("Installation stopped: ") + failure.what());
    shell().add_text_line("Installation interrompue : " + entry + path);
}

namespace {

// Every file of the app archive in the game folder, of the archive's size, but "device.ini" (which
// "Configurer" writes, and which has a point of its own); without the archive, the app's main file.
LinkPoint app_files_point(const std::string& game_folder, const LinkQuery& query) {
    const std::string subject = "Fichiers de l'app Velmorane_exp";
    std::vector<settings::ArchiveFile> files;
    try {
        files =
            settings::archive_files(platform::read_file(joined(query.program_folder, {"tools", "Velmorane_exp.zip"})));
    } catch (const std::exception& e) {
        diagnostic(e.what());
        files = {{"apps/python/Velmorane_exp/Velmorane_exp.py", 0}};
    }
    std::size_t missing = 0, other = 0;
    for (const settings::ArchiveFile& file : files) {
        const fs::path path = fs::u8path(game_folder) / fs::u8path(file.name);
        if (path.filename() == "device.ini") continue;  // a point of its own
        std::error_code ec;
        const auto size = fs::file_size(path, ec);
        if (ec)
            ++missing;
        else if (file.size && size != file.size)
            ++other;
    }
    if (missing) return to_do(subject, std::to_string(missing) + " manquant(s) ; " + click_configure);
    if (other) return to_do(subject, "d'une autre version ; " + click_configure);
    return in_place(subject);
}

// What the app needs in the game folder and in the user's settings.
std::vector<LinkPoint> check_assetto_corsa(const LinkQuery& query) {
    if (!query.file) return {to_do("Fichier AssettoCorsa.exe", "introuvable ; cliquez sur Rechercher")};
    const std::string& exe = *query.file;
    const std::string game_folder = folder_of(exe);
    std::vector<LinkPoint> points{app_files_point(game_folder, query)};

    const std::string device = joined(game_folder, {"apps", "python", "Velmorane_exp", "device.ini"});
    std::optional<std::string> ip;
    try {
        settings::IniFile ini = settings::read_ini(platform::read_file(device));
        if (const settings::IniSection* simu = ini.section("SIMU"))
            for (const settings::IniKey& key : simu->keys)
                if (key.name == "ip_simu") ip = key.value;
    } catch (const std::exception& e) {
        diagnostic(e.what());
    }
    const std::string address = "Adresse de l'app (" + device + ")";
    points.push_back(platform::exists(device) ? output_point(address, true, ip, std::nullopt, query, 0)
                                              : to_do(address, "fichier absent ; " + click_configure));

    const std::string game_ini = joined(game_folder, {"cfg", "python.ini"});
    const auto holds = [](const std::string& path, bool (*test)(const std::string&)) {
        try {
            return test(platform::read_file(path));
        } catch (const std::exception&) {
            return false;
        }
    };
    const std::string in_game = "Activation dans le jeu (" + game_ini + ")";
    points.push_back(holds(game_ini, settings::holds_activation_section)
                         ? in_place(in_game)
                         : to_do(in_game, "absente ; " + click_configure));

    const std::string user_cfg = settings::user_cfg_folder(exe, query.under_proton, query.documents);
    if (!platform::exists(user_cfg)) {
        points.push_back(to_do("R\u00e9glages de l'utilisateur (" + user_cfg + ")", settings::start_game_once));
        return points;
    }
    const std::string user_ini = joined(user_cfg, {"python.ini"});
    const std::string for_user = "Activation de l'app (" + user_ini + ")";
    points.push_back(holds(user_ini, settings::app_active)
                         ? in_place(for_user)
                         : to_do(for_user, "d\u00e9sactiv\u00e9e ; " + click_configure));
    const std::string gameplay = joined(user_cfg, {"gameplay.ini"});
    const std::string python = "Apps Python du jeu (ENABLE_PYTHON de " + gameplay + ")";
    points.push_back(holds(gameplay, settings::python_enabled)
                         ? in_place(python)
                         : to_do(python, "d\u00e9sactiv\u00e9es ; " + click_configure));
    return points;
}

const locate::Places assetto_corsa_places{settings::steam_app_id.c_str(),
                                          {{locate::Base::steam_game, "AssettoCorsa.exe"}}};
}  // namespace

const GameUnit assetto_corsa_unit{"ac1",   "AC1_Func", make_adapter<AC1_Func>, 0,
                                  nullptr, nullptr,    &assetto_corsa_places,  check_assetto_corsa};

}  // namespace velmorane
