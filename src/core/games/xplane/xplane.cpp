#include "core/games/xplane/xplane.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <utility>

#include "core/diagnostic.h"
#include "core/link_check.h"
#include "core/locate/places.h"
#include "core/platform/files.h"
#include "core/settings/text_lines.h"

namespace velmorane {

namespace settings {

const XPlaneVersion& xplane11() {
    // 24 counted keys: a file without "_udp_rate", as X-Plane 11 often saves it, still makes 23.
    static const XPlaneVersion v{
        {"2", "3", "4", "15", "16", "17", "19", "20", "96", "97", "98", "99", "100", "132", "133", "135"}, true, 23};
    return v;
}

const XPlaneVersion& xplane12() {
    static const XPlaneVersion v{{"17"}, false, 8};
    return v;
}

namespace {

// Where X-Plane sends its data output, to the simulator.
constexpr std::uint16_t port = 49000;
const std::string port_text = std::to_string(port);

// The send slot that points the data output at the simulator, and its three keys in the order
// X-Plane saves their families: every "_snd_use_ip_N", every "_snd_pt_str_N", then
// "_snd_ip_str_N" for the slots that hold an address only.
constexpr unsigned long slot = 42;
const char* const slot_families[] = {"_snd_use_ip_", "_snd_pt_str_", "_snd_ip_str_"};
constexpr std::size_t family_count = std::size(slot_families);

// The slot's key in a family: "_snd_ip_str_42".
std::string slot_key(std::size_t family) { return slot_families[family] + std::to_string(slot); }

// Its value: switched on, the simulator's port, the simulator's address.
std::string slot_value(std::size_t family, const std::string& ip) {
    switch (family) {
        case 0: return "1";
        case 1: return port_text;
        default: return ip;
    }
}

std::string key_of(const std::string& text) { return text.substr(0, text.find(' ')); }

// The slot of `key` when it is a key of `family`.
std::optional<unsigned long> slot_of(const std::string& key, const std::string& family) {
    if (key.compare(0, family.size(), family) != 0) return std::nullopt;
    const std::string digits = key.substr(family.size());
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoul(digits);
}

// Where the key of `family` for the slot goes: among the keys of its family in slot order; else
// after the last key of the family saved before it; else before the first key of a family saved
// after it; else at the end.
std::size_t slot_key_position(const std::vector<Line>& lines, std::size_t family) {
    std::optional<std::size_t> first_of_family, after_lower_slot, after_family_before, first_of_family_after;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string key = key_of(lines[i].text);
        for (std::size_t f = 0; f < family_count; ++f) {
            const auto index = slot_of(key, slot_families[f]);
            if (!index) continue;
            if (f == family) {
                if (!first_of_family) first_of_family = i;
                if (*index < slot) after_lower_slot = i + 1;
            } else if (f + 1 == family) {
                after_family_before = i + 1;
            } else if (f > family && !first_of_family_after) {
                first_of_family_after = i;
            }
        }
    }
    if (first_of_family) return after_lower_slot.value_or(*first_of_family);
    return after_family_before.value_or(first_of_family_after.value_or(lines.size()));
}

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
        {"_inet_rate", "60.000000"}, {"_rcv_port", "49000"}, {"_snd_port", "49001"}, {"_bcn_port", "49707"}};
    for (const auto& [name, value] : fixed)
        if (key == name) return std::make_pair(std::string(value), true);
    for (std::size_t family = 0; family < family_count; ++family)
        if (key == slot_key(family)) return std::make_pair(slot_value(family, ip), true);
    return std::nullopt;
}

}  // namespace

XPlaneEdit edit_xplane(const std::string& bytes, const std::string& ip, const XPlaneVersion& version) {
    TextLines text = decode_lines(bytes);
    int count = 0;
    for (Line& line : text.lines) {
        const std::size_t space = line.text.find(' ');
        if (space == std::string::npos) continue;  // a key without a value stays as read
        const std::string key = line.text.substr(0, space);
        const auto value = new_value(key, ip, version);
        if (!value) continue;
        line.text = key + ' ' + value->first;
        if (line.end.empty()) line.end = text.line_end;
        if (value->second) ++count;
    }
    // X-Plane saves a slot's address only once it holds one: the keys of the slot the file lacks
    // are added, and count as edited.
    for (std::size_t family = 0; family < family_count; ++family) {
        const std::string key = slot_key(family);
        const auto has_key = [&](const Line& line) { return key_of(line.text) == key; };
        if (std::any_of(text.lines.begin(), text.lines.end(), has_key)) continue;
        insert_lines(text, slot_key_position(text.lines, family), {key + ' ' + slot_value(family, ip)});
        ++count;
    }
    return {encode_lines(text), count};
}

}  // namespace settings

EditOutcome XPlaneAdapter::edit(const std::string& path, const std::string& ip) {
    settings::XPlaneEdit edited;
    try {
        edited = settings::edit_xplane(platform::read_file(path), ip, version_);
    } catch (const std::exception& e) {
        diagnostic("Read of " + path + " failed: " + e.what());
        return {edit_failed + " Impossible d'ouvrir le fichier.", false};
    }
    diagnostic("COUNTER = " + std::to_string(edited.count));
    try {
        backups().replace(path, edited.bytes);
    } catch (const std::exception& e) {
        diagnostic("Write of " + path + " failed: " + e.what());
        return {edit_failed + " Impossible d'enregistrer le fichier", false};
    }
    if (edited.count < version_.required_count)
        return {edit_failed + " Les modifications du fichier n'ont pas pu \u00eatre totalement effectu\u00e9es", false};
    return {success_ + path, true};
}

namespace {
const FileGame xplane11_game{"INIT XP11 FUNC",
                             "X-Plane.prf",
                             "X-Plane 11",
                             "Pour X-Plane 11, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :",
                             "C:/Program Files (x86)/X-Plane 11/Output/preferences",
                             false};
const FileGame xplane12_game{"INIT XP12 FUNC",
                             "X-Plane.prf",
                             "X-Plane 12",
                             "Pour X-Plane 12, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :",
                             "C:/Program Files (x86)/X-Plane 12/Output/preferences",
                             false};
}  // namespace

XP11_Func::XP11_Func()
    : XPlaneAdapter(xplane11_game, settings::xplane11(), "Fichier pour X-Plane 11 modifi\u00e9 avec succ\u00e8s : ") {}
XP12_Func::XP12_Func()
    : XPlaneAdapter(xplane12_game, settings::xplane12(), "Fichier pour X-Plane 12 modifi\u00e9 avec succ\u00e8s : ") {}

namespace {

// The send slot at the simulator, and the data output flags of the version at 1.
std::vector<LinkPoint> check_xplane(const LinkQuery& query, const settings::XPlaneVersion& version) {
    if (!query.file)
        return {to_do("Fichier X-Plane.prf",
                      "introuvable ; lancez X-Plane une fois et quittez-le, puis cliquez sur Rechercher")};
    const std::string& path = *query.file;
    settings::TextLines text;
    try {
        text = settings::decode_lines(platform::read_file(path));
    } catch (const std::exception& e) {
        diagnostic(e.what());
        return {to_do("Fichier " + path, "illisible ; cliquez sur Rechercher")};
    }
    std::map<std::string, std::string> values;  // the first of each key
    for (const settings::Line& line : text.lines) {
        const std::size_t space = line.text.find(' ');
        if (space != std::string::npos) values.emplace(line.text.substr(0, space), line.text.substr(space + 1));
    }
    const auto value = [&](const std::string& key) -> std::optional<std::string> {
        const auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
    std::vector<LinkPoint> points{in_place("Fichier " + path)};
    points.push_back(output_point("Sortie r\u00e9seau de X-Plane", value(settings::slot_key(0)) == "1",
                                  value(settings::slot_key(2)), value(settings::slot_key(1)), query, settings::port));
    std::string off;
    for (const std::string& index : version.indices)
        if (value("_Binet" + index) != "1") off += (off.empty() ? "" : ", ") + index;
    if (off.empty())
        points.push_back(in_place("Donn\u00e9es envoy\u00e9es"));
    else
        points.push_back(to_do("Donn\u00e9es envoy\u00e9es",
                               "les donn\u00e9es " + off + " ne sont pas envoy\u00e9es ; " + click_configure));
    return points;
}

// The preferences of each installation that X-Plane's own list names, and of Steam's copy.
const char* const preferences = "Output/preferences/X-Plane.prf";
const locate::Places xplane11_places{
    "269950", {{locate::Base::xplane, preferences}, {locate::Base::steam_game, preferences}}, "x-plane_install_11.txt"};
const locate::Places xplane12_places{"2014780",
                                     {{locate::Base::xplane, preferences}, {locate::Base::steam_game, preferences}},
                                     "x-plane_install_12.txt"};
}  // namespace

const GameUnit xplane11_unit{"xp11",
                             "XP11_Func",
                             make_adapter<XP11_Func>,
                             settings::port,
                             nullptr,
                             nullptr,
                             &xplane11_places,
                             [](const LinkQuery& q) { return check_xplane(q, settings::xplane11()); }};
const GameUnit xplane12_unit{"xp12",
                             "XP12_Func",
                             make_adapter<XP12_Func>,
                             settings::port,
                             nullptr,
                             nullptr,
                             &xplane12_places,
                             [](const LinkQuery& q) { return check_xplane(q, settings::xplane12()); }};

}  // namespace velmorane
