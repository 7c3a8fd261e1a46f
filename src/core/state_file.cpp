#include "state_file.h"

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

namespace velmorane {

bool rf2_setup_done(const std::string& folder) {
    std::ifstream in(std::filesystem::u8path(folder) / state_file_name, std::ios::binary);
    if (!in) return false;
    const auto state = nlohmann::ordered_json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (!state.is_object()) return false;
    const auto rf2 = state.find("rFactor2");
    if (rf2 == state.end() || !rf2->is_object()) return false;
    const auto config = rf2->find("config");
    return config != rf2->end() && config->is_string() && config->get<std::string>() == "done";
}

}  // namespace velmorane
