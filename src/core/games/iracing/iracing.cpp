#include "core/games/iracing/iracing.h"

#include <algorithm>

#include "core/diagnostic.h"
#include "core/sync/bytes.h"

namespace velmorane {

namespace sync {

namespace {

constexpr std::uint16_t udp_port = 9996;
constexpr const char* unsent_read = "RollRate_ST";

}  // namespace

const DatagramLayout& iracing_datagram() {
    static const DatagramLayout layout =
        float_datagram({"Gear", "LatAccel", "LongAccel", "Pitch", "PitchRate", "Roll", "RollRate", "RPM", "Speed",
                        "Throttle", "VelocityX", "VelocityY", "VelocityZ", "VertAccel", "Yaw", "YawRate"},
                       {"Gear", "RPM", "Speed", "Pitch", "Roll", "Yaw"});
    return layout;
}

const std::vector<std::string>& ir_reads() {
    static const std::vector<std::string> reads = [] {
        std::vector<std::string> out;
        for (const Field& field : iracing_datagram().fields) {
            out.push_back(field.name);
            if (field.name == "RollRate") out.push_back(unsent_read);
        }
        return out;
    }();
    return reads;
}

IrBridge::IrBridge(std::string map_name)
    : Bridge(udp_port, Pace{Duration{0}, std::chrono::milliseconds(9), std::chrono::seconds(1)},
             SessionTexts{
                 "En attente d'iRacing...",
                 "Synchronisation avec iRacing REUSSIE!",
                 "Synchronisation avec iRacing REPRISE!",
                 "SYNC IR",
                 "",  // which one depends on the failure: waiting_cycle
                 "stop sync ir",
             }),
      client_(std::move(map_name), ir_reads()),
      unsent_(std::size_t(std::find(ir_reads().begin(), ir_reads().end(), unsent_read) - ir_reads().begin())) {}

void IrBridge::open(Worker&) { client_.attach(); }

void IrBridge::close() noexcept { client_.detach(); }

Datagram IrBridge::read() {
    client_failed_ = !client_.update();
    if (client_failed_) return {};
    std::byte* to = datagram_.data();
    for (std::size_t i = 0; i < ir_reads().size(); ++i) {
        const auto value = client_.value(i);
        if (!value) return {};
        if (i == unsent_) continue;
        put_f32(to, float(*value));
        to += 4;
    }
    return {datagram_.data(), datagram_.size()};
}

void IrBridge::waiting_cycle(Worker& worker) {
    if (!worker.pause(pace().waiting)) return;
    diagnostic(client_failed_ ? "Attribute Error : Waiting For iRacing..." : "Type Error : Waiting For iRacing...");
    worker.enter_waiting();
    client_.detach();
    client_.attach();
}

}  // namespace sync

IR_Func::IR_Func()
    : SyncAdapter({
          "INIT IR FUNC",
          "Pour iRacing, appuyez sur le bouton \"Synchroniser\".",
          "Bonne route :)",
          [] { return std::make_shared<sync::IrBridge>(); },
      }) {}

namespace {

const std::vector<std::string>& iracing_process_names() {
    static const std::vector<std::string> names{"iRacingSim64DX11.exe"};
    return names;
}

}  // namespace

const GameUnit iracing_unit{
    "iracing", "IR_Func", make_adapter<IR_Func>, sync::udp_port, sync::iracing_datagram, nullptr,
    nullptr,   nullptr,   iracing_process_names};

}  // namespace velmorane
