#include "core/games/assetto_corsa/assetto_corsa.h"

#include <initializer_list>

#include <nlohmann/json.hpp>

#include "core/diagnostic.h"
#include "core/locate/places.h"
#include "core/platform/files.h"
#include "core/settings/archive.h"
#include "core/settings/ini_file.h"
#include "core/settings/text_lines.h"

namespace velmorane {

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

std::string user_python_ini(const std::string& exe, bool under_proton, const std::string& documents, char separator) {
    const std::optional<std::string> prefix = under_proton ? proton_documents(exe) : std::nullopt;
    return prefix.value_or(documents) + separator + "Assetto Corsa" + separator + "cfg" + separator + "python.ini";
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
    bool every_step = true;

    try {
        settings::extract_archive(platform::read_file(archive), game_folder);
    } catch (const std::exception& e) {
        diagnostic("Extraction of " + archive + " failed: " + e.what());
        shell().add_text_line("le fichier Velmorane_exp.zip n'a pas \u00e9t\u00e9 trouv\u00e9 dans le dossier tools:");
        shell().add_text_line(archive);
        every_step = false;
    }

    try {
        platform::replace_file(joined(app_folder, {"device.ini"}), settings::device_ini(ip));
    } catch (const std::exception& e) {
        diagnostic(std::string("Writing device.ini failed: ") + e.what());
        shell().add_text_line("Fichier device.ini introuvable \u00e0 l'emplacement: " + app_folder);
        every_step = false;
    }

    if (!activate_in_game(joined(game_folder, {"cfg", "python.ini"}))) return {std::nullopt, false};
    if (!activate_for_user(settings::user_python_ini(exe, platform::games_under_proton(), documents_())))
        return {std::nullopt, false};

    shell().add_text_line(
        "Le plug-in permettant \u00e0 votre simulateur de vous faire ressentir le relief a \u00e9t\u00e9 "
        "install\u00e9 avec succ\u00e9s.");
    shell().add_text_line("Bonne route ;)");
    return {std::nullopt, every_step};
}

// The game's "python.ini" gets the activation block unless it holds the section already.
bool AC1_Func::activate_in_game(const std::string& path) {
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
const locate::Places assetto_corsa_places{settings::steam_app_id.c_str(),
                                          {{locate::Base::steam_game, "AssettoCorsa.exe"}}};
}  // namespace

const GameUnit assetto_corsa_unit{"ac1",   "AC1_Func", make_adapter<AC1_Func>, 0,
                                  nullptr, nullptr,    &assetto_corsa_places};

}  // namespace velmorane
