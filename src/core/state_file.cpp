#include "core/state_file.h"

#include <filesystem>

#include "core/json_text.h"
#include "core/platform/files.h"
#include "core/text.h"

namespace velmorane {

namespace {

using Fault = StateFileError::Fault;

std::string file_in(const std::string& folder) {
    return (std::filesystem::u8path(folder) / state_file_name).u8string();
}

const char* const rf2_member = "rFactor2";

}  // namespace

StateFile StateFile::open(const std::string& folder, const std::string& default_file) {
    const std::string path = file_in(folder);
    try {
        platform::create_folders(folder);
        // Read and written rather than copied: the state file is ours to write, whatever the
        // attributes of the program folder's copy.
        if (!platform::exists(path)) platform::replace_file(path, platform::read_file(default_file));
    } catch (const std::exception& e) {
        throw StateFileError(Fault::access, path, "ne peut pas \u00eatre cr\u00e9\u00e9", e.what());
    }
    return read(folder);
}

StateFile StateFile::read(const std::string& folder) {
    const std::string path = file_in(folder);
    std::string bytes;
    try {
        bytes = platform::read_file(path);
    } catch (const std::exception& e) {
        throw StateFileError(Fault::content, path, "ne peut pas \u00eatre lu", e.what());
    }
    try {
        return StateFile(path, nlohmann::ordered_json::parse(bytes));
    } catch (const nlohmann::json::exception& e) {
        throw StateFileError(Fault::content, path, "n'est pas un fichier JSON valide", e.what());
    }
}

const nlohmann::ordered_json& StateFile::rf2(const std::string& name) const {
    const auto game = content_.is_object() ? content_.find(rf2_member) : content_.end();
    if (game == content_.end() || !game->is_object())
        throw StateFileError(Fault::content, path_, "ne contient pas d'objet " + quoted(rf2_member),
                             "no object \"rFactor2\"");
    const auto member = game->find(name);
    if (member == game->end())
        throw StateFileError(Fault::content, path_,
                             "ne contient pas le membre " + quoted(name) + " de " + quoted(rf2_member),
                             "no member \"" + name + "\" in \"rFactor2\"");
    return *member;
}

std::string StateFile::rf2_text(const std::string& name) const {
    const auto& member = rf2(name);
    if (!member.is_string())
        throw StateFileError(Fault::content, path_,
                             "ne donne pas de texte pour le membre " + quoted(name) + " de " + quoted(rf2_member),
                             "member \"" + name + "\" of \"rFactor2\" is not text");
    return member.get<std::string>();
}

void StateFile::write_rf2(std::initializer_list<std::pair<const char*, std::string>> members) {
    nlohmann::ordered_json updated = content_;
    try {
        auto& game = updated.at(rf2_member);
        for (const auto& [name, value] : members) game[name] = value;
        platform::replace_file(path_, json_text(updated));
    } catch (const std::exception& e) {
        throw StateFileError(Fault::access, path_, "ne peut pas \u00eatre modifi\u00e9", e.what());
    }
    content_ = std::move(updated);
}

bool rf2_setup_done(const std::string& folder) {
    try {
        return StateFile::read(folder).rf2("config") == "done";
    } catch (const StateFileError&) {
        return false;
    }
}

}  // namespace velmorane
