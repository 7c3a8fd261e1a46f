#include "core/remembered_address.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/address.h"
#include "core/diagnostic.h"
#include "core/json_text.h"
#include "core/platform/files.h"

namespace velmorane {

namespace {

std::string file_in(const std::string& folder) {
    return (std::filesystem::u8path(folder) / remembered_address_file).u8string();
}

std::string problem_line(const std::string& path) {
    return "Le fichier \"" + path + "\" n'est pas lisible : l'adresse du simulateur n'a pas \u00e9t\u00e9 reprise.";
}

}  // namespace

RememberedAddress read_remembered_address(const std::string& folder) {
    const std::string path = file_in(folder);
    if (!platform::exists(path)) return {};
    try {
        const auto content = nlohmann::json::parse(platform::read_file(path));
        if (content.is_object()) {
            const auto member = content.find("address");
            if (member != content.end() && member->is_string() && address_valid(member->get<std::string>()))
                return {member->get<std::string>(), std::nullopt};
        }
        diagnostic("Remembered address: '" + path + "' holds no address");
    } catch (const std::exception& e) {
        diagnostic("Remembered address: '" + path + "': " + e.what());
    }
    return {std::nullopt, problem_line(path)};
}

bool remember_address(const std::string& folder, const std::string& address) {
    if (read_remembered_address(folder).address == address) return true;
    try {
        platform::create_folders(folder);
        platform::replace_file(file_in(folder), json_text(nlohmann::ordered_json{{"address", address}}));
        return true;
    } catch (const std::exception& e) {
        diagnostic(std::string("Remembered address not written: ") + e.what());
        return false;
    }
}

}  // namespace velmorane
