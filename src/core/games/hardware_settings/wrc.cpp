#include "core/games/hardware_settings/wrc.h"

#include <nlohmann/json.hpp>

#include "core/settings/text_lines.h"
#include "core/sync/bytes.h"

namespace velmorane {

namespace sync::wrc {

namespace {

constexpr double standard_gravity = 9.80665;
constexpr double pi = 3.14159265358979323846;
// DiRT RALLY 2.0 gives engine speeds in radians per second.
float engine_rate(float rpm) { return float(rpm * pi / 30.0); }

struct Vector {
    double x, y, z;
    double dot(const Vector& o) const { return x * o.x + y * o.y + z * o.z; }
};
Vector vector_at(const std::byte* p) { return {get_f32(p), get_f32(p + 4), get_f32(p + 8)}; }

}  // namespace

Floats extradata(const std::byte* u) {
    Floats f{};
    const auto at_f = [&](std::size_t offset) { return get_f32(u + offset); };
    const double distance = get_f64(u + at::stage_distance), length = get_f64(u + at::stage_length);
    f[0] = at_f(at::stage_time);  // run time: the stage's
    f[1] = at_f(at::stage_time);  // lap time: a stage is one lap
    f[2] = float(distance);
    f[3] = length > 0 ? float(distance / length) : 0.0f;  // progress along the stage, 0 to 1
    for (std::size_t i = 0; i < 3; ++i) {
        f[4 + i] = at_f(at::position + 4 * i);
        f[8 + i] = at_f(at::velocity + 4 * i);
        f[11 + i] = -at_f(at::left + 4 * i);  // the car's right, as the custom output's left_dir scaled by -1
        f[14 + i] = at_f(at::forward + 4 * i);
    }
    f[7] = at_f(at::speed);
    for (std::size_t w = 0; w < 4; ++w) {                      // RL, RR, FL, FR: the game's bl, br, fl, fr
        f[17 + w] = at_f(at::hub_position + 4 * w) * 1000.0f;  // mm
        f[21 + w] = at_f(at::hub_velocity + 4 * w) * 1000.0f;  // mm/s
        f[25 + w] = at_f(at::wheel_speed + 4 * w);
        f[51 + w] = at_f(at::brake_temperature + 4 * w);
    }
    f[29] = at_f(at::throttle);
    f[30] = at_f(at::steering);
    f[31] = at_f(at::brake);
    f[32] = at_f(at::clutch);
    const auto gear = std::uint8_t(u[at::gear_index]);
    f[33] = gear == std::uint8_t(u[at::gear_neutral])   ? 0.0f
            : gear == std::uint8_t(u[at::gear_reverse]) ? reverse_gear
                                                        : float(gear);
    // The g-forces: the car's acceleration along its right and its forward.
    const Vector a = vector_at(u + at::acceleration);
    f[34] = float(-a.dot(vector_at(u + at::left)) / standard_gravity);
    f[35] = float(a.dot(vector_at(u + at::forward)) / standard_gravity);
    f[37] = engine_rate(at_f(at::rpm));
    f[60] = 1;  // total laps
    f[61] = float(length);
    f[63] = engine_rate(at_f(at::rpm_max));
    f[64] = engine_rate(at_f(at::rpm_idle));
    f[65] = float(std::uint8_t(u[at::gear_maximum]));
    return f;
}

Floats custom_output(const Floats& extradata, const std::byte* update) {
    Floats f = extradata;
    f[3] = float(get_f64(update + at::stage_distance));
    return f;
}

void put_floats(const Floats& values, std::byte* out) {
    for (std::size_t i = 0; i < values.size(); ++i) put_f32(out + 4 * i, values[i]);
}

}  // namespace sync::wrc

namespace settings {

namespace {

using Json = nlohmann::ordered_json;
const std::string utf8_mark = "\xEF\xBB\xBF";

bool is_ours(const Json& entry, std::uint16_t port) {
    const auto text_is = [&](const char* key, const char* value) {
        const auto it = entry.find(key);
        return it != entry.end() && it->is_string() && it->get<std::string>() == value;
    };
    const auto port_it = entry.find("port");
    return entry.is_object() && text_is("structure", "wrc") && text_is("packet", "session_update") &&
           text_is("ip", "127.0.0.1") && port_it != entry.end() && port_it->is_number_integer() &&
           port_it->get<std::int64_t>() == port;
}

Json parsed(const std::string& bytes) {
    const bool marked = bytes.compare(0, utf8_mark.size(), utf8_mark) == 0;
    try {
        return Json::parse(marked ? bytes.substr(utf8_mark.size()) : bytes);
    } catch (const Json::exception& e) {
        throw EditError(std::string("config.json: ") + e.what());
    }
}

}  // namespace

std::string edit_wrc_config(const std::string& bytes, std::uint16_t port) {
    Json config = parsed(bytes);
    if (!config.is_object()) throw EditError("config.json is not an object");
    Json& udp = config["udp"];
    if (udp.is_null()) udp = Json::object();
    if (!udp.is_object()) throw EditError("config.json: udp is not an object");
    Json& packets = udp["packets"];
    if (packets.is_null()) packets = Json::array();
    if (!packets.is_array()) throw EditError("config.json: udp.packets is not a list");
    Json* ours = nullptr;
    for (Json& entry : packets)
        if (is_ours(entry, port)) ours = &entry;
    if (!ours) {
        packets.push_back(
            Json{{"structure", "wrc"}, {"packet", "session_update"}, {"ip", "127.0.0.1"}, {"port", port}});
        ours = &packets.back();
    }
    (*ours)["frequencyHz"] = -1;  // every frame the game draws
    (*ours)["bEnabled"] = true;

    // The file's own form: its mark, the indentation of its first indented line, its line end.
    const bool marked = bytes.compare(0, utf8_mark.size(), utf8_mark) == 0;
    const std::size_t line_feed = bytes.find('\n');
    const std::string line_end = line_feed != std::string::npos && line_feed > 0 && bytes[line_feed - 1] == '\r'
                                     ? std::string("\r\n")
                                     : std::string("\n");
    char indent_char = '\t';
    int indent = 1;
    if (line_feed != std::string::npos && line_feed + 1 < bytes.size()) {
        const std::size_t from = line_feed + 1;
        const std::size_t to = bytes.find_first_not_of(" \t", from);
        if (to != std::string::npos && to > from) {
            indent_char = bytes[from];
            indent = int(to - from);
        }
    }
    std::string text;
    try {
        text = config.dump(indent, indent_char, false, Json::error_handler_t::strict);
    } catch (const Json::exception& e) {
        throw EditError(std::string("config.json: ") + e.what());
    }
    if (line_end != "\n") {
        std::string crlf_text;
        for (const char c : text) {
            if (c == '\n') crlf_text += '\r';
            crlf_text += c;
        }
        text = std::move(crlf_text);
    }
    const std::size_t last = bytes.find_last_not_of(" \t\r\n");
    if (last != std::string::npos && last + 1 < bytes.size()) text += bytes.substr(last + 1);
    return (marked ? utf8_mark : std::string()) + text;
}

bool wrc_config_sends_to(const std::string& bytes, std::uint16_t port) {
    try {
        const Json config = parsed(bytes);
        const Json& packets = config.at("udp").at("packets");
        for (const Json& entry : packets) {
            if (!is_ours(entry, port)) continue;
            const auto enabled = entry.find("bEnabled");
            const auto frequency = entry.find("frequencyHz");
            if (enabled != entry.end() && *enabled == true && frequency != entry.end() &&
                frequency->is_number_integer() && frequency->get<std::int64_t>() != 0)
                return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

}  // namespace settings

}  // namespace velmorane
