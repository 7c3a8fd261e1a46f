#include "core/games/flight_simulator/flight_simulator.h"

#include <chrono>
#include <filesystem>
#include <functional>

#include "core/diagnostic.h"
#include "core/platform/error.h"
#include "core/platform/system.h"
#include "core/sync/bytes.h"

namespace velmorane {

namespace sync {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t udp_port = 49000;
constexpr Duration sync_freq = 10ms;
// Between loading the library and opening the connections.
constexpr Duration after_load = 100ms;
// After a connection the simulator refused.
constexpr Duration after_refusal = 1s;
// How long the simulator has to acknowledge a connection.
constexpr Duration acknowledgement_time = 1s;
// How long a reader waits for the answer to its request.
constexpr Duration answer_time = 10ms;
// How often the library is asked for messages while waiting for one.
constexpr Duration dispatch_poll = 1ms;

constexpr const char* client_name = "Request Data";

DatagramLayout make_fs_datagram() {
    Packer p;
    std::vector<std::string> shown;
    for (const auto& variable : fs_variables) {
        p.add(variable.key);
        shown.push_back(variable.key);
    }
    return {fs_datagram_size, p.take(fs_datagram_size), shown};
}

}  // namespace

const DatagramLayout& fs_datagram() {
    static const DatagramLayout layout = make_fs_datagram();
    return layout;
}

std::string fs_library_path() {
    return (std::filesystem::u8path(platform::program_folder()) / "SimConnect" / "SimConnect.dll").u8string();
}

FsBridge::FsBridge(std::string lib)
    : Bridge(udp_port, Pace{sync_freq, Duration{0}, std::chrono::seconds(1)},
             SessionTexts{
                 "En attente de Flight Simulator 2020...",
                 "Synchronisation avec Flight Simulator 2020 REUSSIE!",
                 // Every connection is announced as a first success (it passes through started),
                 // and so is the first datagram that goes through after the network refused some.
                 "Synchronisation avec Flight Simulator 2020 REUSSIE!",
                 "SYNC FS20",
                 "Waiting For Flight Simulator 2020...",
                 "stop sync fs20",
             }),
      lib_(std::move(lib)) {}

FsBridge::~FsBridge() { disconnect(); }

std::array<double, fs_variable_count> FsBridge::get_data() const {
    std::array<double, fs_variable_count> values;
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = slots_[i];
    return values;
}

void FsBridge::update_data() {
    const auto values = get_data();
    for (std::size_t i = 0; i < values.size(); ++i) put_f32(datagram_.data() + 4 * i, float(values[i]));
}

Datagram FsBridge::read() {
    if (!connected_) return {};
    if (simulator_quit_ || live_readers_ == 0) {
        diagnostic("Flight Simulator 2020 has closed");
        connected_ = false;  // the waiting cycle releases the connection
        return {};
    }
    update_data();
    return {datagram_.data(), datagram_.size()};
}

void FsBridge::release_source() { disconnect(); }

void FsBridge::close() noexcept { disconnect(); }

void FsBridge::waiting_cycle(Worker& worker) {
    worker.set_lamp(Lamp::yellow);
    Bridge::waiting_cycle(worker);
    if (!worker.running()) return;
    if (connect(worker)) {
        // Announced by the next cycle's datagram as a first success.
        worker.set_status(Status::started);
        return;
    }
    disconnect();
}

bool FsBridge::connect(Worker& worker) {
    std::optional<platform::DynamicLibrary> loaded;
    try {
        loaded.emplace(platform::DynamicLibrary::load(lib_));
    } catch (const platform::PlatformError& e) {
        // Missing, or one of its dependencies missing: the user is told where it belongs.
        diagnostic(e.what());
        dll_msg(worker);
        return false;
    }
    // A library without SimConnect's functions ends the session.
    library_.emplace(std::move(*loaded));
    if (!worker.pause(after_load)) return false;

    connections_.reserve(fs_variable_count);
    for (std::size_t key = 0; key < fs_variable_count; ++key) {
        auto connection = open_connection(worker);
        if (!connection) {
            worker.pause(after_refusal);
            return false;
        }
        connections_.push_back(std::move(*connection));
    }
    start_readers();
    connected_ = true;
    return true;
}

std::optional<simconnect::Connection> FsBridge::open_connection(Worker& worker) {
    auto connection = simconnect::Connection::open(library_->functions(), client_name);
    if (!connection) return std::nullopt;  // the simulator does not run
    const auto deadline = Clock::now() + acknowledgement_time;
    for (;;) {
        while (const auto message = connection->next_message()) {
            if (message->id == simconnect::recv_id_open) return connection;
            if (message->id == simconnect::recv_id_exception || message->id == simconnect::recv_id_quit)
                return std::nullopt;
        }
        if (Clock::now() >= deadline) {
            diagnostic("Flight Simulator 2020 did not acknowledge the connection");
            return std::nullopt;
        }
        if (!worker.pause(dispatch_poll)) return std::nullopt;
    }
}

void FsBridge::start_readers() {
    readers_stop_.reset();
    simulator_quit_ = false;
    readers_.reserve(fs_variable_count);
    for (std::size_t key = 0; key < fs_variable_count; ++key) {
        ++live_readers_;
        try {
            readers_.emplace_back(&FsBridge::data_getter, this, key, std::ref(connections_[key]));
        } catch (...) {
            --live_readers_;
            throw;
        }
    }
}

void FsBridge::disconnect() noexcept {
    readers_stop_.request_stop();
    for (auto& reader : readers_) reader.join();
    readers_.clear();
    connections_.clear();
    library_.reset();
    connected_ = false;
    simulator_quit_ = false;
}

void FsBridge::dll_msg(Worker& worker) const {
    worker.hand_over([lib = lib_](Shell& shell) {
        shell.add_group({
            "Le fichier 'SimConnect.dll' n'a pas pu \u00eatre trouv\u00e9.",
            "Veuillez v\u00e9rifier qu'il se trouve bien \u00e0 cet emplacement :",
            lib,
            "Puis relancez le Configurateur Velmorane",
        });
    });
}

void FsBridge::data_getter(std::size_t key, simconnect::Connection& connection) {
    const SimulationVariable& variable = fs_variables[key];
    const auto id = simconnect::DWORD(key);  // of the connection's one definition and request
    bool declared = false;
    bool exception_reported = false;
    while (!readers_stop_.stop_requested()) {
        // A request the library refuses (the simulator has gone) ends the reader.
        if (!declared && !connection.add_float64(id, variable.name, variable.unit)) break;
        declared = true;
        if (!connection.request_user_aircraft(id, id)) break;

        // The answer, if it comes within answer_time; else the slot keeps its value.
        std::optional<double> value;
        bool quit = false;
        const auto deadline = Clock::now() + answer_time;
        do {
            while (const auto message = connection.next_message()) {
                if (const auto answer = simconnect::first_float64(*message, id)) {
                    value = answer;
                } else if (message->id == simconnect::recv_id_quit) {
                    quit = true;
                } else if (message->id == simconnect::recv_id_exception && !exception_reported) {
                    diagnostic(std::string("SimConnect refuses ") + variable.name + " in " + variable.unit);
                    exception_reported = true;
                }
            }
        } while (!value && !quit && Clock::now() < deadline && !readers_stop_.wait_for(dispatch_poll));
        if (value) slots_[key] = *value;
        if (quit) {
            simulator_quit_ = true;
            break;
        }
        readers_stop_.wait_for(sync_freq);
    }
    --live_readers_;
}

}  // namespace sync

FS_Func::FS_Func()
    : SyncAdapter({
          "",
          "Pour Flight Simulator 2020, appuyez sur le bouton \"Synchroniser\".",
          "Bon vol :)",
          [] { return std::make_shared<sync::FsBridge>(); },
      }) {}

const GameUnit flight_simulator_unit{"fs20", "FS_Func", make_adapter<FS_Func>, sync::udp_port, sync::fs_datagram};

}  // namespace velmorane
