#include "xplane.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <utility>

#include "../../platform/files.h"
#include "text_lines.h"

namespace velmorane {

namespace settings {

const XPlaneVersion& xplane11() {
    // 24 counted keys, of which 23 edits make a success: a file holding all of them does not pass.
    static const XPlaneVersion v{
        {"2", "3", "4", "15", "16", "17", "19", "20", "96", "97", "98", "99", "100", "132", "133", "135"}, true, 23};
    return v;
}

const XPlaneVersion& xplane12() {
    static const XPlaneVersion v{{"17"}, false, 8};
    return v;
}

namespace {

// The new value of `key`, and whether it counts; none for a key the edit leaves alone.
std::optional<std::pair<std::string, bool>> new_value(const std::string& key, const std::string& ip,
                                                      const XPlaneVersion& version) {
    static const std::string flag = "_Binet";
    if (key.compare(0, flag.size(), flag) == 0) {
        const auto& list = version.indices;
        if (std::find(list.begin(), list.end(), key.substr(flag.size())) != list.end())
            return std::make_pair(std::string("1"), true);
        return std::make_pair(std::string("0"), false);
    }
    if (key == "_udp_rate" && version.udp_rate) return std::make_pair(std::string("60.000000"), true);
    static const std::pair<const char*, const char*> fixed[] = {
        {"_inet_rate", "60.000000"}, {"_rcv_port", "49000"},  {"_snd_port", "49001"},
        {"_bcn_port", "49707"},      {"_snd_use_ip_42", "1"}, {"_snd_pt_str_42", "49000"},
    };
    for (const auto& [name, value] : fixed)
        if (key == name) return std::make_pair(std::string(value), true);
    if (key == "_snd_ip_str_42") return std::make_pair(ip, true);
    return std::nullopt;
}

}  // namespace

XPlaneEdit edit_xplane(const std::string& bytes, const std::string& ip, const XPlaneVersion& version) {
    std::vector<Line> lines = split_lines(bytes);
    int count = 0;
    for (Line& line : lines) {
        const std::size_t space = line.text.find(' ');
        if (space == std::string::npos) continue;  // a key without a value stays as read
        const std::string key = line.text.substr(0, space);
        const auto value = new_value(key, ip, version);
        if (!value) continue;
        line.text = key + ' ' + value->first;
        if (line.end.empty()) line.end = crlf;
        if (value->second) ++count;
    }
    return {join_lines(lines), count};
}

}  // namespace settings

EditOutcome XPlaneAdapter::edit(const std::string& path, const std::string& ip) {
    std::string bytes;
    try {
        bytes = platform::read_file(path);
    } catch (const std::exception& e) {
        std::cout << "Read of " << path << " failed: " << e.what() << std::endl;
        return {edit_failed + " Impossible d'ouvrir le fichier.", false};
    }
    const settings::XPlaneEdit edited = settings::edit_xplane(bytes, ip, version_);
    std::cout << "COUNTER = " << edited.count << std::endl;
    try {
        platform::replace_file(path, edited.bytes);
    } catch (const std::exception& e) {
        std::cout << "Write of " << path << " failed: " << e.what() << std::endl;
        return {edit_failed + " Impossible d'enregistrer le fichier", false};
    }
    if (edited.count != version_.required_count)
        return {edit_failed + " Les modifications du fichier n'ont pas pu \u00eatre totalement effectu\u00e9es", false};
    return {success_ + path, true};
}

namespace {
const FileGame xplane11_game{"INIT XP11 FUNC", "X-Plane.prf", "X-Plane 11",
                             "Pour X-Plane 11, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :",
                             "C:/Program Files (x86)/X-Plane 11/Output/preferences", false};
const FileGame xplane12_game{"INIT XP12 FUNC", "X-Plane.prf", "X-Plane 12",
                             "Pour X-Plane 12, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :",
                             "C:/Program Files (x86)/X-Plane 12/Output/preferences", false};
}  // namespace

XP11_Func::XP11_Func()
    : XPlaneAdapter(xplane11_game, settings::xplane11(), "Fichier pour X-Plane 11 modifi\u00e9 avec succ\u00e8s : ") {}
XP12_Func::XP12_Func()
    : XPlaneAdapter(xplane12_game, settings::xplane12(), "Fichier pour X-Plane 12 modifi\u00e9 avec succ\u00e8s : ") {}

}  // namespace velmorane
