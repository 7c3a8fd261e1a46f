/*
 * Points the telemetry output of four racing games at the simulator by rewriting their XML
 * settings file, and later tells whether that output is still set. An edit runs from
 * HardwareSettingsAdapter::edit: it refuses while the game runs, reads the file, hands the bytes
 * to the game's rewrite function and replaces the file through the backups. The rewrite functions
 * turn bytes into bytes, touch no disk and signal trouble with EditError. DiRT games also get a
 * channel list in a neighbouring folder. The check, check_hardware_settings, reads the same places
 * without writing, so the values an edit writes and those the check expects have to change
 * together.
 */
#include "core/games/hardware_settings/hardware_settings.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "core/diagnostic.h"
#include "core/link_check.h"
#include "core/locate/places.h"
#include "core/platform/files.h"
#include "core/settings/text_lines.h"

namespace velmorane {

namespace settings {
namespace {

// create_packet_path looks for exactly this name, case included, among the parts of the chosen
// path.
const char* const settings_name = "hardware_settings_config.xml";

// Where the games send, to the simulator.
constexpr std::uint16_t port = 20777;
const std::string port_text = std::to_string(port);

// The `udp` element: the game's own output, with its extra data.
Values udp_values(const std::string& ip) {
    // The order counts twice: edit_dirt4 drops the names and writes by position, so it has to be
    // the order of the attributes on the game's own line; the editors that go by name append
    // missing attributes in this order.
    return {{"enabled", "true"}, {"extradata", "3"}, {"ip", ip}, {"port", port_text}, {"delay", "1"}};
}
// The `custom_udp` element: the output laid out by "packet_data.xml".
Values custom_udp_values(const std::string& ip) {
    // The file name is the one create_packet_path gives the channel list and the one
    // check_hardware_settings compares with, so the three change together.
    return {{"enabled", "true"}, {"filename", "packet_data.xml"}, {"ip", ip}, {"port", port_text}, {"delay", "1"}};
}

std::vector<std::string> texts(const Values& values) {
    std::vector<std::string> out;
    for (const auto& v : values) out.push_back(v.second);
    return out;
}

// Line `number`, counted from 1, when it opens the element `name`.
Line& element_line(std::vector<Line>& lines, std::size_t number, const char* name) {
    // Compares before indexing: with 54 lines and number 55 it throws. Number has to be 1 or more,
    // since 0 would pass here and wrap around in the subtraction below.
    if (lines.size() < number)
        throw EditError("the file has " + std::to_string(lines.size()) + " lines, fewer than " +
                        std::to_string(number));
    Line& line = lines[number - 1];
    // The line number alone proves little if the game or the user has moved lines, so the
    // element's name has to match before its values are overwritten by position.
    if (!opens_element(line.text, name))
        throw EditError("line " + std::to_string(number) + " is not the " + name + " element");
    // The reference points into the vector: adding or removing lines while it is held would leave
    // it dangling.
    return line;
}

// The one child element named `name`.
pugi::xml_node only_child(const pugi::xml_node& parent, const char* name) {
    pugi::xml_node found;
    for (pugi::xml_node child : parent.children(name)) {
        // A processing instruction can carry the same name as an element, and edit_dirt_rally2
        // keeps those in the tree, so the node's type is tested too.
        if (child.type() != pugi::node_element) continue;
        // With two candidates there is no telling which one the game obeys, so the edit stops
        // instead of taking the first.
        if (found)
            throw EditError(std::string("more than one element ") + name,
                            std::string("Le fichier contient plusieurs \u00e9l\u00e9ments ") + name +
                                " : n'en gardez qu'un, puis recommencez.");
        found = child;
    }
    if (!found) throw EditError(std::string("no element ") + name);
    return found;
}

// Existing attributes keep their places; missing ones follow, in the order given.
void set_attributes(pugi::xml_node element, const Values& values) {
    for (const auto& [name, value] : values) {
        pugi::xml_attribute attribute = element.attribute(name);
        if (!attribute) attribute = element.append_attribute(name);
        // The plain value goes in, because pugixml escapes it on saving; using attribute_text here
        // would escape it twice.
        attribute.set_value(value.c_str());
    }
}

// `value` as it may stand between quotation marks of either kind.
std::string attribute_text(const std::string& value) {
    std::string out;
    // One pass over the source characters, so the ampersand of an entity just written is not
    // escaped again. Both kinds of quotation mark are replaced because set_tag_attributes keeps
    // whichever kind the file uses.
    for (const char c : value) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

// These four are the whole of XML's white space; unlike std::isspace, the test does not depend on
// the locale or on the sign of char.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Sets `values` in the start tag whose name begins at `at` in `text`: an attribute that is there
// gets the new value between its own quotation marks, a missing one follows the last attribute,
// in the order given. Every other character stays.
void set_tag_attributes(std::string& text, std::size_t at, const Values& values) {
    // A replacement of the characters from `from` up to but not including `to`, both counted in
    // the text as it was before any edit. Equal ends mean a pure insertion.
    struct Edit {
        std::size_t from, to;
        std::string with;
    };
    std::vector<Edit> edits;
    std::vector<bool> found(values.size());
    // Steps over the element's name first. For a tag reading udp ip="x" with `at` on the u at 0,
    // the scan stops at 3.
    std::size_t i = at;
    while (i < text.size() && !blank(text[i]) && text[i] != '/' && text[i] != '>') ++i;
    // Until an attribute is seen this is the end of the element's name, so a tag without
    // attributes gets its new ones right there, ahead of any slash or closing bracket.
    std::size_t after_last = i;  // where a missing attribute goes
    for (;;) {
        while (i < text.size() && blank(text[i])) ++i;
        if (i >= text.size()) throw EditError("the udp element does not end");
        // The end of the tag is looked for only between attributes. A slash or closing bracket
        // inside a quoted value is jumped over by the search for the closing quote, so it cannot
        // end the scan early.
        if (text[i] == '/' || text[i] == '>') break;
        const std::size_t name_from = i;
        while (i < text.size() && !blank(text[i]) && text[i] != '=') ++i;
        const std::string name = text.substr(name_from, i - name_from);
        while (i < text.size() && blank(text[i])) ++i;
        if (i >= text.size() || text[i] != '=') throw EditError("attribute " + name + " without a value");
        ++i;
        while (i < text.size() && blank(text[i])) ++i;
        // At the end of the text the zero character stands in for a quote, which leads to the
        // error below instead of a read past the end.
        const char quote = i < text.size() ? text[i] : '\0';
        // Searches for the same kind of mark that opened the value, so an apostrophe inside double
        // quotes does not close it.
        const std::size_t close = quote == '"' || quote == '\'' ? text.find(quote, i + 1) : std::string::npos;
        if (close == std::string::npos) throw EditError("attribute " + name + " without a quoted value");
        // Names in `values` have to differ: two equal ones would both match here and record two
        // edits of the same range. If the tag itself repeats an attribute, the first gets the
        // value and later ones stay.
        for (std::size_t k = 0; k < values.size(); ++k) {
            if (found[k] || name != values[k].first) continue;
            found[k] = true;
            // The range lies between the quotation marks. In udp ip="x" the marks are at 7 and 9,
            // so the edit covers 8 to 9, and the scan goes on at 10, which is also where a missing
            // attribute would go.
            edits.push_back({i + 1, close, attribute_text(values[k].second)});
        }
        i = after_last = close + 1;
    }
    std::string added;
    for (std::size_t k = 0; k < values.size(); ++k)
        if (!found[k]) added += std::string(" ") + values[k].first + "=\"" + attribute_text(values[k].second) + "\"";
    // All missing attributes go in as one insertion, which keeps their given order. It lies past
    // the last closing quote, so its position never equals that of a replaced value and the sort
    // below has no tie with it to settle.
    if (!added.empty()) edits.push_back({after_last, after_last, added});
    // From the end, so that the places before stay where they are.
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.from > b.from; });
    for (const Edit& e : edits) text.replace(e.from, e.to - e.from, e.with);
}

// The `udp` element inside `motion` of a newer F1's settings, in `doc` parsed from the file's
// text.
pugi::xml_node udp_in_motion(pugi::xml_document& doc, const std::string& text) {
    // The document belongs to the caller because the node returned is a handle into it and is
    // valid only as long as it lives. The encoding is stated, not detected, so that no conversion
    // shifts the offsets that edit_udp_in_motion takes from the tree.
    const pugi::xml_parse_result parsed =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed)
        throw EditError(std::string("XML: ") + parsed.description() + " at byte " + std::to_string(parsed.offset));
    // Each step throws EditError when its element is missing or appears twice, so the result is
    // not null.
    return only_child(only_child(only_child(doc, "hardware_settings_config"), "motion"), "udp");
}

// Collects the saved document in memory. pugixml may deliver it in several chunks, hence append
// and not assign.
struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// One channel of the custom output and the scale the simulator expects it in.
struct Channel {
    const char* name;
    const char* scale;
};
// The order of this table is the order of the lines in packet_data.xml, and packet_point compares
// line by line. Any change here makes the lists already on users' disks count as not ours until
// they configure again.
constexpr Channel channels[] = {
    {"total_time", "1.0"},
    {"lap_time", "1.0"},
    {"lap_distance", "1.0"},
    {"total_distance", "1.0"},
    {"position_x", "1.0"},
    {"position_y", "1.0"},
    {"position_z", "1.0"},
    {"speed", "1.0"},
    {"velocity_x", "1.0"},
    {"velocity_y", "1.0"},
    {"velocity_z", "1.0"},
    {"left_dir_x", "-1.0"},
    {"left_dir_y", "-1.0"},
    {"left_dir_z", "-1.0"},
    {"forward_dir_x", "1.0"},
    {"forward_dir_y", "1.0"},
    {"forward_dir_z", "1.0"},
    {"suspension_position_bl", "1000.0"},
    {"suspension_position_br", "1000.0"},
    {"suspension_position_fl", "1000.0"},
    {"suspension_position_fr", "1000.0"},
    {"suspension_velocity_bl", "1000.0"},
    {"suspension_velocity_br", "1000.0"},
    {"suspension_velocity_fl", "1000.0"},
    {"suspension_velocity_fr", "1000.0"},
    {"wheel_patch_speed_bl", "1.0"},
    {"wheel_patch_speed_br", "1.0"},
    {"wheel_patch_speed_fl", "1.0"},
    {"wheel_patch_speed_fr", "1.0"},
    {"throttle_input", "1.0"},
    {"steering_input", "1.0"},
    {"brake_input", "1.0"},
    {"clutch_input", "1.0"},
    {"gear", "1.0"},
    {"gforce_lateral", "1.0"},
    {"gforce_longitudinal", "1.0"},
    {"lap", "1.0"},
    {"engine_rate", "1.0"},
    {"native_sli_support", "1.0"},
    {"race_position", "1.0"},
    {"kers_level", "1.0"},
    {"kers_level_max", "1.0"},
    {"drs", "1.0"},
    {"traction_control", "1.0"},
    {"abs", "1.0"},
    {"fuel_in_tank", "1.0"},
    {"fuel_capacity", "1.0"},
    {"in_pits", "1.0"},
    {"race_sector", "1.0"},
    {"sector_time_1", "1.0"},
    {"sector_time_2", "1.0"},
    {"brake_temp_bl", "1.0"},
    {"brake_temp_br", "1.0"},
    {"brake_temp_fl", "1.0"},
    {"brake_temp_fr", "1.0"},
    {"tyre_pressure_bl", "1.0"},
    {"tyre_pressure_br", "1.0"},
    {"tyre_pressure_fl", "1.0"},
    {"tyre_pressure_fr", "1.0"},
    {"laps_completed", "1.0"},
    {"total_laps", "1.0"},
    {"track_length", "1.0"},
    {"last_lap_time", "1.0"},
    {"max_rpm", "1.0"},
    {"idle_rpm", "1.0"},
    {"max_gears", "1.0"},
};

}  // namespace

std::string edit_dirt4(const std::string& bytes, const std::string& ip) {
    TextLines text = decode_lines(bytes);
    // The values go by position: the two lines must hold the two elements.
    Line& udp = element_line(text.lines, 54, "udp");
    Line& custom_udp = element_line(text.lines, 55, "custom_udp");
    // The helper gets values without names, so the line's quoted values have to stand in the order
    // of udp_values: enabled, extradata, ip, port, delay.
    udp.text = replace_quoted_values(udp.text, texts(udp_values(ip)));
    custom_udp.text = replace_quoted_values(custom_udp.text, texts(custom_udp_values(ip)));
    return encode_lines(text);
}

std::string edit_f1(const std::string& bytes, const std::string& ip, const std::string& format) {
    TextLines text = decode_lines(bytes);
    Line& udp = element_line(text.lines, 15, "udp");
    // Six values by position again, with the format last. It has to equal the word that the game's
    // check expects: "legacy" for F1 2018, "2019" for F1 2019.
    udp.text = replace_quoted_values(udp.text, {"true", "true", ip, port_text, "60", format});
    return encode_lines(text);
}

std::string edit_dirt_rally2(const std::string& bytes, const std::string& ip) {
    // The file's form, for the text written back: its encoding and byte-order mark, its line end.
    TextLines form = decode_lines(bytes);
    pugi::xml_document doc;
    // pugixml drops comments, processing instructions and the doctype unless asked to keep them.
    // The XML declaration is deliberately not in the list: the old one falls away in parsing and a
    // new one is put in below, so there are never two.
    const unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype;
    const pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size(), options);
    if (!parsed)
        throw EditError(std::string("XML: ") + parsed.description() + " at byte " + std::to_string(parsed.offset));

    const pugi::xml_node platform = only_child(only_child(doc, "hardware_settings_config"), "motion_platform");
    // Goes by element and attribute name, so unlike edit_dirt4 it does not depend on line numbers
    // or on the attributes' order.
    set_attributes(only_child(platform, "udp"), udp_values(ip));
    set_attributes(only_child(platform, "custom_udp"), custom_udp_values(ip));

    // The declaration has to name the encoding in which encode_lines writes the bytes, not the
    // UTF-8 used for the text in between. Both byte orders share the name utf-16.
    const bool utf16 = form.encoding == Encoding::utf16le || form.encoding == Encoding::utf16be;
    pugi::xml_node declaration = doc.prepend_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = utf16 ? "utf-16" : "utf-8";
    StringWriter writer;
    // Saves as UTF-8 whatever the file's encoding, since the lines are held that way until
    // encode_lines. With a declaration node in the tree, pugixml adds none of its own.
    doc.save(writer, "\t", pugi::format_indent, pugi::encoding_utf8);

    // pugixml ends every line with a line feed, the last one included: the file's own line end
    // instead, and none after the last line.
    form.lines.clear();
    const std::string& text = writer.text;
    // For the text "a\nb\n", of size 4, the first line ends at 1 and gets the file's line end as 2
    // < 4; the second ends at 3 and gets none as 4 is not below 4. The next start is 4, so no
    // empty line follows.
    for (std::size_t from = 0, end; from < text.size(); from = end + 1) {
        end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        form.lines.push_back({text.substr(from, end - from), end + 1 < text.size() ? form.line_end : ""});
    }
    return encode_lines(form);
}

std::string edit_udp_in_motion(const std::string& bytes, const Values& values) {
    const TextLines form = decode_lines(bytes);
    std::string text = joined_text(form);
    pugi::xml_document doc;
    // The tree serves only to find the element; the edit is made in the text, so comments, spacing
    // and line breaks outside the changed values stay. offset_debug gives the place of the
    // element's name, just after its opening bracket, or a negative number when it has none.
    const std::ptrdiff_t at = udp_in_motion(doc, text).offset_debug();
    // The sign is tested first, as the cast to an unsigned type and the look at the character
    // before both need a positive offset. That character being the opening bracket confirms that
    // the offset fits this text.
    if (at <= 0 || std::size_t(at) >= text.size() || text[std::size_t(at) - 1] != '<')
        throw EditError("the udp element's place in the file is not known");
    set_tag_attributes(text, std::size_t(at), values);
    return encode_lines(with_text(form, text));
}

std::optional<std::map<std::string, std::string>> udp_in_motion_attributes(const std::string& bytes) {
    try {
        const std::string text = joined_text(decode_lines(bytes));
        pugi::xml_document doc;
        std::map<std::string, std::string> out;
        // An attribute written twice keeps its last value here. An element without attributes
        // gives an empty map, which is not the same answer as nullopt.
        for (const pugi::xml_attribute a : udp_in_motion(doc, text).attributes()) out[a.name()] = a.value();
        return out;
    } catch (const EditError&) {
        // Covers text that is not well-formed XML and an element that is missing or doubled.
        // Exceptions of other types pass through to the caller.
        return std::nullopt;
    }
}

const std::string& packet_data() {
    // Built at the first call and kept for the rest of the program, so the reference returned
    // stays valid. The closing tag has no line end after it.
    static const std::string text = [] {
        std::string t = "<custom_udp>" + crlf;
        for (const Channel& c : channels)
            t += std::string("<float channel=\"") + c.name + "\" scale=\"" + c.scale + "\" />" + crlf;
        return t + "</custom_udp>";
    }();
    return text;
}

}  // namespace settings

// Swaps the last folder and the file name: "a/hardwaresettings/hardware_settings_config.xml" gives
// the folder "a/motionplatform" and the file "a/motionplatform/packet_data.xml". The list thus
// lands beside the settings folder, not in it. Nothing on disk is touched.
PacketPath create_packet_path(const std::string& path) {
    // The parts between separators: "/", and the system's own ("\\" on Windows, where a path
    // typed or pasted has them). Each separator is kept for the path made.
    const auto is_separator = [](char c) {
        return c == '/' || c == static_cast<char>(std::filesystem::path::preferred_separator);
    };
    // There is one part more than there are separators. A path that starts with a separator has an
    // empty first part, which keeps it absolute when it is joined again.
    std::vector<std::string> parts;
    std::string separators;  // the one after each part but the last
    std::size_t from = 0;
    for (std::size_t at = 0; at < path.size(); ++at) {
        if (!is_separator(path[at])) continue;
        parts.push_back(path.substr(from, at - from));
        separators += path[at];
        from = at + 1;
    }
    parts.push_back(path.substr(from));
    std::size_t i = 0;
    while (i < parts.size() && parts[i] != settings::settings_name) ++i;
    // Index 0 means a bare file name: there is no folder before it to rename, and parts[i - 1]
    // would be out of range.
    if (i == parts.size() || i == 0)
        throw settings::EditError(std::string("no folder/") + settings::settings_name + " in " + path);
    parts[i - 1] = "motionplatform";
    parts[i] = "packet_data.xml";
    PacketPath out;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        // Separator k - 1 stands in front of part k; the first part has none.
        const std::string separator = k ? std::string(1, separators[k - 1]) : std::string();
        out.file += separator + parts[k];
        if (k != i) out.folder += separator + parts[k];
    }
    return out;
}

void create_packet_file(const std::string& path, settings::BackupSet& originals) {
    const PacketPath packet = create_packet_path(path);
    // The folder has to exist before the file can be created in it. A path of the wrong form has
    // already thrown above, before anything is made.
    if (!platform::exists(packet.folder)) platform::create_folders(packet.folder);
    originals.create_or_replace(packet.file, settings::packet_data());
}

namespace {
const FileGame dirt4{"INIT D4 FUNC",
                     settings::settings_name,
                     "DiRT 4",
                     "Pour DiRT 4, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :",
                     "C:/Users/{user}/Documents/My Games/DiRT 4/hardwaresettings/",
                     true};
const FileGame dirt_rally2{"INIT DR2 FUNC",
                           settings::settings_name,
                           "DiRT RALLY 2.0",
                           "Pour DiRT RALLy 2.0, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :",
                           "C:/Users/{user}/Documents/My Games/DiRT RALLY 2.0/hardwaresettings/",
                           true};
const FileGame f1_2018{"INIT F18 FUNC",
                       settings::settings_name,
                       "Formula 1 2018",
                       "Pour F1 2018, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :",
                       "C:/Users/{user}/Documents/My Games/F1 2018/hardwaresettings/",
                       true};
const FileGame f1_2019{"INIT F19 FUNC",
                       settings::settings_name,
                       "Formula 1 2019",
                       "Pour F1 2019, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :",
                       "C:/Users/{user}/Documents/My Games/F1 2019/hardwaresettings/",
                       true};
}  // namespace

namespace {
// Fixes the format so that the function has the shape edit calls: bytes and ip in, bytes out.
std::string edit_f1_2018(const std::string& bytes, const std::string& ip) {
    return settings::edit_f1(bytes, ip, "legacy");
}
std::string edit_f1_2019(const std::string& bytes, const std::string& ip) {
    return settings::edit_f1(bytes, ip, "2019");
}

// The executables' names: DiRT Rally 2.0's as published; the others as the games are known to
// name them (DirectX 12 build of F1 2019 included).
const HardwareSettingsGame dirt4_game{
    "DiRT 4", settings::edit_dirt4, true, "Fichier pour Dirt 4 modifi\u00e9 avec succ\u00e8s : ", {"dirt4.exe"}};
// The true is what edit tests as `companion`: it makes the edit write packet_data.xml as well. The
// F1 games have false, since their output does not read that list.
const HardwareSettingsGame dirt_rally2_game{"DiRT RALLY 2.0",
                                            settings::edit_dirt_rally2,
                                            true,
                                            "Fichier pour DiRT RALLY 2.0 modifi\u00e9 avec succ\u00e8s : ",
                                            {"dirtrally2.exe"}};
const HardwareSettingsGame f1_2018_game{
    "F1 2018", edit_f1_2018, false, "Fichier pour F1 2018 modifi\u00e9 avec succ\u00e8s : ", {"F1_2018.exe"}};
// Either of the two names is enough for edit to hold off.
const HardwareSettingsGame f1_2019_game{"F1 2019",
                                        edit_f1_2019,
                                        false,
                                        "Fichier pour F1 2019 modifi\u00e9 avec succ\u00e8s : ",
                                        {"F1_2019.exe", "F1_2019_dx12.exe"}};
}  // namespace

D4_Func::D4_Func(platform::ProcessView processes) : HardwareSettingsAdapter(dirt4, dirt4_game, std::move(processes)) {}
DR2_Func::DR2_Func(platform::ProcessView processes)
    : HardwareSettingsAdapter(dirt_rally2, dirt_rally2_game, std::move(processes)) {}
F18_Func::F18_Func(platform::ProcessView processes)
    : HardwareSettingsAdapter(f1_2018, f1_2018_game, std::move(processes)) {}
F19_Func::F19_Func(platform::ProcessView processes)
    : HardwareSettingsAdapter(f1_2019, f1_2019_game, std::move(processes)) {}

std::string quit_game_first(const std::string& game) {
    // The message says that nothing was changed, so it may be returned only before the first
    // write.
    return "Quittez " + game +
           " avant de cliquer sur Configurer : le jeu r\u00e9\u00e9crit ce fichier tant qu'il tourne. Rien n'a "
           "\u00e9t\u00e9 modifi\u00e9.";
}

EditOutcome HardwareSettingsAdapter::edit(const std::string& path, const std::string& ip) {
    const auto is_game = [this](const std::string& executable) {
        // Compares without case, as Windows file names do not distinguish it and the process list
        // may spell the name differently.
        for (const std::string& name : game_.executables)
            if (same_without_case(executable, name)) return true;
        return false;
    };
    // Comes before any reading or writing: a running game writes this file again and would undo
    // the edit.
    if (processes_.find(is_game)) {
        diagnostic(std::string(game_.name) + " runs: " + path + " left as it is");
        return {quit_game_first(game_.name), false};
    }
    try {
        // The new contents are complete before replace is called, so a file that cannot be read or
        // does not have the expected form throws here and stays untouched.
        backups().replace(path, game_.rewrite(platform::read_file(path), ip));
        if (game_.companion) create_packet_file(path, backups());
        return {game_.success + path + "  ;)", true};
    } catch (const settings::EditError& e) {
        diagnostic("Edit of " + path + " failed: " + e.what());
        // An EditError brings a reason that can be passed on to the user; the handler below has
        // only the general message to give.
        return {edit_failed, false, e.reason()};
    } catch (const std::exception& e) {
        diagnostic("Edit of " + path + " failed: " + e.what());
        return {edit_failed, false};
    }
}

// --- The link check -------------------------------------------------------------------------

namespace {

// The element at the end of `names` from the document, when each step finds exactly one.
pugi::xml_node only_element(const pugi::xml_node& from, std::initializer_list<const char*> names) {
    // Follows the same path as nested only_child calls but does not throw. An empty node stands
    // for a missing element and for a doubled one alike, and the caller tests for it.
    pugi::xml_node node = from;
    for (const char* name : names) {
        pugi::xml_node found;
        for (pugi::xml_node child : node.children(name)) {
            if (child.type() != pugi::node_element) continue;
            if (found) return {};
            found = child;
        }
        if (!found) return {};
        node = found;
    }
    return node;
}

// nullopt means that the attribute is missing, an empty string that it is there without content. A
// missing one compares unequal to any text, so callers can compare directly.
std::optional<std::string> attribute(const pugi::xml_node& element, const char* name) {
    const pugi::xml_attribute a = element.attribute(name);
    if (!a) return std::nullopt;
    return std::string(a.value());
}

LinkPoint element_point(const std::string& subject, const pugi::xml_node& element, const LinkQuery& query) {
    if (!element)
        return to_do(subject, "\u00e9l\u00e9ment absent du fichier ; lancez le jeu une fois, puis " + click_configure);
    // Just the exact text "true" counts as enabled, which is what the edits write. The port is
    // compared with the same constant they use.
    return output_point(subject, attribute(element, "enabled") == "true", attribute(element, "ip"),
                        attribute(element, "port"), query, settings::port);
}

// The channel list beside the settings file: ours, line for line.
LinkPoint packet_point(const std::string& settings_path) {
    std::string path;
    try {
        // Uses the function the edit uses, so the check looks at the very file that Configurer
        // writes.
        path = create_packet_path(settings_path).file;
    } catch (const std::exception&) {
        return to_do("Liste des canaux packet_data.xml",
                     "le fichier choisi ne s'appelle pas hardware_settings_config.xml ; cliquez sur Rechercher");
    }
    const std::string subject = "Liste des canaux " + path;
    if (!platform::exists(path)) return to_do(subject, "absente ; " + click_configure);
    // Compares the decoded lines without their ends, so a list saved with other line ends still
    // counts as ours. The order and number of the lines do count.
    const auto texts = [](const std::string& bytes) {
        std::vector<std::string> out;
        for (const settings::Line& line : settings::decode_lines(bytes).lines) out.push_back(line.text);
        return out;
    };
    try {
        if (texts(platform::read_file(path)) == texts(settings::packet_data())) return in_place(subject);
    } catch (const std::exception&) {
    }
    // Reached when the lines differ and also when the file could not be read: the remedy is the
    // same, to write it again.
    return to_do(subject, "n'est pas celle du Configurateur Velmorane (un autre programme l'a remplac\u00e9e) ; " +
                              click_configure);
}

std::vector<LinkPoint> check_hardware_settings(const LinkQuery& query, bool dirt, const char* format) {
    const std::string name = settings::settings_name;
    // This and the next two failures return a single point, because nothing further can be judged
    // without a readable document.
    if (!query.file)
        return {to_do("Fichier " + name, "introuvable ; lancez le jeu une fois, puis cliquez sur Rechercher")};
    const std::string& path = *query.file;
    std::string bytes;
    try {
        bytes = platform::read_file(path);
    } catch (const std::exception& e) {
        diagnostic(e.what());
        return {to_do("Fichier " + path, "illisible ; lancez le jeu une fois, puis cliquez sur Rechercher")};
    }
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.data(), bytes.size()))
        return {to_do("Fichier " + path,
                      "n'est pas un fichier XML lisible ; lancez le jeu une fois pour qu'il le "
                      "r\u00e9\u00e9crive, puis " +
                          click_configure)};

    std::vector<LinkPoint> points{in_place("Fichier " + path)};
    // The DiRT games keep the output under another parent element than the F1 games, matching what
    // edit_dirt_rally2 looks for.
    const char* group = dirt ? "motion_platform" : "motion";
    const pugi::xml_node udp = only_element(doc, {"hardware_settings_config", group, "udp"});
    points.push_back(element_point("Sortie UDP (udp)", udp, query));
    // format is null for the games that have none to check. Without the udp element this is
    // skipped, as the point above already reports it missing.
    if (format && udp) {
        const auto written = attribute(udp, "format");
        // A missing attribute is unequal too and is shown as an empty pair of quotation marks.
        if (written != format)
            points.push_back(to_do("Format de la sortie UDP", "\"" + written.value_or("") + "\" au lieu de \"" +
                                                                  format + "\" ; " + click_configure));
    }
    if (dirt) {
        const pugi::xml_node custom = only_element(doc, {"hardware_settings_config", group, "custom_udp"});
        LinkPoint point = element_point("Sortie UDP personnalis\u00e9e (custom_udp)", custom, query);
        // Looks at the file name only when the output is otherwise in order, so that an earlier
        // finding is not overwritten by this one.
        if (point.ok() && attribute(custom, "filename") != "packet_data.xml")
            point.todo = "ne lit pas packet_data.xml ; " + click_configure;
        points.push_back(std::move(point));
        points.push_back(packet_point(path));
    }
    return points;
}

}  // namespace

namespace {
// The file in the user's Documents, where the game writes it at its first start; DiRT 4's native
// Linux port keeps the same folders in its own data.
const locate::Places dirt4_places{
    "421020",
    {{locate::Base::documents, "My Games/DiRT 4/hardwaresettings/hardware_settings_config.xml"},
     {locate::Base::feral,
      "DiRT 4/VFS/User/AppData/Roaming/My Games/DiRT 4/hardwaresettings/hardware_settings_config.xml"}}};
const locate::Places dirt_rally2_places{
    "690790", {{locate::Base::documents, "My Games/DiRT Rally 2.0/hardwaresettings/hardware_settings_config.xml"}}};
const locate::Places f1_2018_places{
    "737800", {{locate::Base::documents, "My Games/F1 2018/hardwaresettings/hardware_settings_config.xml"}}};
const locate::Places f1_2019_places{
    "928600", {{locate::Base::documents, "My Games/F1 2019/hardwaresettings/hardware_settings_config.xml"}}};
}  // namespace

// The lambda fixes what the shared check needs to know: DiRT layout with its custom output and
// channel list, and no format.
const GameUnit dirt4_unit{
    "dirt4", "D4_Func", make_adapter<D4_Func>, settings::port, nullptr, nullptr, &dirt4_places, [](const LinkQuery& q) {
        return check_hardware_settings(q, true, nullptr);
    }};
const GameUnit dirt_rally2_unit{"dr2",
                                "DR2_Func",
                                make_adapter<DR2_Func>,
                                settings::port,
                                nullptr,
                                nullptr,
                                &dirt_rally2_places,
                                [](const LinkQuery& q) { return check_hardware_settings(q, true, nullptr); }};
// "legacy" is the word edit_f1_2018 writes; if the two differed, the check would ask for a new
// configuration after every edit.
const GameUnit f1_2018_unit{"f1_2018",
                            "F18_Func",
                            make_adapter<F18_Func>,
                            settings::port,
                            nullptr,
                            nullptr,
                            &f1_2018_places,
                            [](const LinkQuery& q) { return check_hardware_settings(q, false, "legacy"); }};
// The same pairing as for F1 2018: "2019" has to be what edit_f1_2019 writes.
const GameUnit f1_2019_unit{"f1_2019",
                            "F19_Func",
                            make_adapter<F19_Func>,
                            settings::port,
                            nullptr,
                            nullptr,
                            &f1_2019_places,
                            [](const LinkQuery& q) { return check_hardware_settings(q, false, "2019"); }};

}  // namespace velmorane
