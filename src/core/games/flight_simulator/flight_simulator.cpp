/*
 * Feeds five values from Flight Simulator 2020 or 2024 into one UDP datagram, through a SimConnect
 * library loaded at run time. The worker's waiting cycle connects: it loads the library, opens a
 * connection, waits for the acknowledgement, then starts a reader thread. That thread stores
 * incoming values under a mutex, and the worker's reads pack the latest ones as 32-bit floats.
 * Atomic-style flags tell each side when the other has finished, and disconnecting joins the
 * thread before anything it uses is released. The rest finds the library in an installed SDK,
 * tells the user where it belongs and registers one game unit per edition.
 */
#include "core/games/flight_simulator/flight_simulator.h"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "core/diagnostic.h"
#include "core/link_check.h"
#include "core/platform/environment.h"
#include "core/platform/error.h"
#include "core/platform/files.h"
#include "core/platform/system.h"
#include "core/sync/bytes.h"
#include "core/text.h"

namespace velmorane {

namespace sync {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Both editions use this port, in the bridge as well as in their game units.
constexpr std::uint16_t udp_port = 49000;
constexpr Duration sync_freq = 10ms;
// Between loading the library and opening the connection.
constexpr Duration after_load = 100ms;
// After a connection the simulator refused.
constexpr Duration after_refusal = 1s;
// How long the simulator has to acknowledge a connection.
constexpr Duration acknowledgement_time = 1s;
// How often the library is asked for messages while waiting for the acknowledgement.
constexpr Duration dispatch_poll = 1ms;
// How often the reader makes sure that the simulator's process still runs, messages or not.
constexpr std::chrono::milliseconds process_check = 500ms;

constexpr const char* client_name = "Request Data";
// The connection's one definition (the five values, in datagram order) and one request.
constexpr simconnect::DWORD define_id = 0;
// The reader matches incoming data against this same id, so the request and take_messages must
// keep using one constant.
constexpr simconnect::DWORD request_id = 0;

// Keys are added in the order of fs_variables. That order is a contract: connect defines the
// values in it and update_data writes value i at byte 4 * i, so the third value starts at byte 8.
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

// Built at the first call and kept until the program ends, so references and pointers to it stay
// valid.
const FsEdition& fs2020_edition() {
    static const FsEdition edition{"Flight Simulator 2020", "FS20", "FlightSimulator.exe", fs2020_sdk_libraries};
    return edition;
}

const FsEdition& fs2024_edition() {
    // Unlike the 2020 edition, this one also names its own SDK's library, which dll_msg can show
    // when no installed copy is found.
    static const FsEdition edition{"Flight Simulator 2024", "FS24", "FlightSimulator2024.exe", fs2024_sdk_libraries,
                                   fs2024_own_sdk_library};
    return edition;
}

namespace {

// The SDK's library under the folder the variable names, then under its default folder.
void add_sdk_libraries(std::vector<std::string>& out, const char* variable, const char* default_folder) {
    namespace fs = std::filesystem;
    std::vector<fs::path> folders;
    // The folder from the variable goes first because installed_sdk_library takes the first file
    // that exists. An empty or relative value is dropped by the is_absolute test below.
    if (const auto named = platform::environment_variable(variable)) folders.push_back(fs::u8path(*named));
    folders.push_back(fs::u8path(default_folder));
    for (const fs::path& folder : folders) {
        // A Windows folder means nothing elsewhere ("C:\\MSFS SDK" is no absolute path on Linux).
        if (!folder.is_absolute()) continue;
        out.push_back((folder / "SimConnect SDK" / "lib" / "SimConnect.dll").make_preferred().u8string());
    }
}

}  // namespace

std::vector<std::string> fs2020_sdk_libraries() {
    std::vector<std::string> out;
    add_sdk_libraries(out, "MSFS_SDK", "C:\\MSFS SDK");
    return out;
}

// Gives candidates in order of preference, without checking that they exist: the 2024 SDK's places
// come before the 2020 SDK's.
std::vector<std::string> fs2024_sdk_libraries() {
    std::vector<std::string> out;
    add_sdk_libraries(out, "MSFS2024_SDK", "C:\\MSFS 2024 SDK");
    // The 2020 SDK's library connects to Flight Simulator 2024 too.
    add_sdk_libraries(out, "MSFS_SDK", "C:\\MSFS SDK");
    return out;
}

// Joins plain strings with backslashes instead of using filesystem paths, so the text is a Windows
// path on every platform. The file may not exist.
std::optional<std::string> fs2024_own_sdk_library() {
    const char* const in_sdk = "SimConnect SDK\\lib\\SimConnect.dll";
    const auto sdk = platform::environment_variable("MSFS2024_SDK");
    if (!sdk || sdk->empty()) return std::string("C:\\MSFS 2024 SDK\\") + in_sdk;
    const char last = sdk->back();
    // Adds a separator only when the folder lacks one: "D:\SDK" and "D:\SDK\" both give
    // "D:\SDK\SimConnect SDK\lib\SimConnect.dll".
    return *sdk + (last == '\\' || last == '/' ? "" : "\\") + in_sdk;
}

// The first existing candidate wins; none when no candidate exists.
std::optional<std::string> installed_sdk_library(const FsEdition& edition) {
    for (const std::string& library : edition.sdk_libraries())
        if (platform::exists(library)) return library;
    return std::nullopt;
}

// The game's name is quoted because it contains spaces and must reach the command as one argument.
std::string copy_simconnect_command(const FsEdition& edition, const std::string& address) {
    return "velmorane-cli check \"" + std::string(edition.game) + "\" " + address + " --copy-simconnect";
}

// Returns the path copied from, not the destination. Throws when no candidate exists; the
// destination folder is created before the copy, which needs it.
std::string copy_sdk_library(const FsEdition& edition, const std::string& program_folder) {
    const auto library = installed_sdk_library(edition);
    if (!library) throw std::runtime_error("no SDK of " + std::string(edition.game) + " holds SimConnect.dll");
    const std::string destination = fs_library_path(program_folder);
    platform::create_folders(std::filesystem::u8path(destination).parent_path().u8string());
    platform::copy_file(*library, destination);
    return *library;
}

const DatagramLayout& fs_datagram() {
    static const DatagramLayout layout = make_fs_datagram();
    return layout;
}

std::string fs_library_path(const std::string& program_folder) {
    return (std::filesystem::u8path(program_folder) / "SimConnect" / "SimConnect.dll").u8string();
}

std::string fs_library_path() { return fs_library_path(platform::program_folder()); }

namespace {

SessionTexts fs_texts(const FsEdition& edition) {
    const std::string game = edition.game;
    const std::string tag = edition.tag;
    std::string lower_tag = tag;
    // The cast matters: std::tolower is undefined for a negative char. "FS20" becomes "fs20" here.
    for (char& c : lower_tag) c = char(std::tolower(static_cast<unsigned char>(c)));
    return SessionTexts{
        "En attente de " + game + "...",
        "Synchronisation avec " + game + " REUSSIE!",
        // Every connection is announced as a first success (it passes through started),
        // and so is the first datagram that goes through after the network refused some.
        "Synchronisation avec " + game + " REUSSIE!",
        "SYNC " + tag,
        "Waiting For " + game + "...",
        "stop sync " + lower_tag,
    };
}

}  // namespace

// Only stores its arguments. The library is loaded in connect, so a missing one shows up in a
// waiting cycle and not at construction.
FsBridge::FsBridge(std::string lib, const FsEdition& edition,
                   std::function<std::vector<platform::ProcessId>()> process_ids)
    : Bridge(udp_port, Pace{sync_freq, Duration{0}, std::chrono::seconds(1)}, fs_texts(edition)),
      lib_(std::move(lib)),
      edition_(edition),
      processes_{std::move(process_ids)} {}

// Destroying a std::thread that is still joinable terminates the program, so the reader is joined
// here first.
FsBridge::~FsBridge() { disconnect(); }

// Copies the whole array under the lock. As the reader also replaces it whole, the values returned
// come from one message.
std::array<double, fs_variable_count> FsBridge::get_data() const {
    std::lock_guard<std::mutex> lock(values_mutex_);
    return values_;
}

void FsBridge::update_data() {
    const auto values = get_data();
    // Narrows each double to a 32-bit float. The lock is already released, so packing does not
    // hold up the reader.
    for (std::size_t i = 0; i < values.size(); ++i) put_f32(datagram_.data() + 4 * i, float(values[i]));
}

// Gives an empty datagram while there is no connection, and once the reader has ended or seen the
// simulator go.
Datagram FsBridge::read() {
    if (!connected_) return {};
    if (simulator_gone_ || !reader_running_) {
        diagnostic(std::string(edition_.game) + " has closed");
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
    // The base cycle may return because the worker was stopped; no connection is attempted then.
    if (!worker.running()) return;
    if (connect(worker)) {
        // Announced by the next cycle's datagram as a first success.
        worker.set_status(Status::started);
        return;
    }
    // A failed connect can leave the library, the event or the connection in place; this clears
    // them before the next attempt.
    disconnect();
}

// Runs in a fixed order: library, event, connection, data definition, request, reader thread.
// Returning false leaves cleanup to the caller. An earlier reader must have been joined by then,
// since assigning to a joinable std::thread terminates the program.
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

    // Created before the connection because its handle is passed to the open call; the reader
    // later sleeps on it.
    wake_up_ = std::make_unique<platform::WakeUpEvent>();
    auto connection = open_connection(worker, wake_up_->native_handle());
    if (!connection) {
        // Spaces out the attempts while the simulator is not running or does not acknowledge.
        worker.pause(after_refusal);
        return false;
    }
    connection_.emplace(std::move(*connection));
    // One definition of the five values, in datagram order, sent at the end of every frame. A
    // name the simulator does not know comes back as an exception, which the reader reports.
    for (const auto& variable : fs_variables)
        if (!connection_->add_float64(define_id, variable.name, variable.unit)) return false;
    if (!connection_->request_every_frame(request_id, define_id)) return false;

    reader_stop_ = false;
    simulator_gone_ = false;
    // Set before the thread starts, not by the thread: otherwise read() could find it false just
    // after connecting and report the game as closed.
    reader_running_ = true;
    try {
        reader_ = std::thread(&FsBridge::reader, this);
    } catch (...) {
        // Starting a thread can throw; the flag must not then claim that a reader exists.
        reader_running_ = false;
        throw;
    }
    connected_ = true;
    return true;
}

// An opened connection counts only once the open message arrives. An exception or quit message,
// the one-second deadline or an interrupted pause gives none. Other messages are discarded, which
// loses no values because nothing has been requested yet.
std::optional<simconnect::Connection> FsBridge::open_connection(Worker& worker, void* event) {
    auto connection = simconnect::Connection::open(library_->functions(), client_name, event);
    if (!connection) return std::nullopt;  // the simulator does not run
    const auto deadline = Clock::now() + acknowledgement_time;
    for (;;) {
        while (const auto message = connection->next_message()) {
            if (message->id == simconnect::recv_id_open) return connection;
            if (message->id == simconnect::recv_id_exception || message->id == simconnect::recv_id_quit)
                return std::nullopt;
        }
        // Checked only after the queue is drained, so an acknowledgement already waiting is
        // accepted even at the deadline.
        if (Clock::now() >= deadline) {
            diagnostic(std::string(edition_.game) + " did not acknowledge the connection");
            return std::nullopt;
        }
        if (!worker.pause(dispatch_poll)) return std::nullopt;
    }
}

// Can be called repeatedly and on a half-made connection: without a joinable thread the join is
// skipped, and resetting empty members does nothing.
void FsBridge::disconnect() noexcept {
    if (reader_.joinable()) {
        // Set before the signal, so that the reader sees it on waking instead of sleeping again.
        // The event exists whenever the thread does, as connect creates it first.
        reader_stop_ = true;
        wake_up_->signal();
        reader_.join();
    }
    reader_running_ = false;
    connection_.reset();
    wake_up_.reset();
    // Released after the connection, which was opened with this library's functions.
    library_.reset();
    connected_ = false;
    simulator_gone_ = false;
}

void FsBridge::dll_msg(Worker& worker) const {
    std::vector<std::string> lines{
        "Le fichier 'SimConnect.dll' n'a pas pu \u00eatre trouv\u00e9.",
        "Veuillez v\u00e9rifier qu'il se trouve bien \u00e0 cet emplacement :",
        lib_,
    };
    // An installed copy gives its path and the copy command. Otherwise an edition that names its
    // own SDK library shows where that SDK would put it.
    if (const auto sdk = installed_sdk_library(edition_)) {
        lines.push_back("Un SDK de Flight Simulator install\u00e9 sur ce PC le fournit ici :");
        lines.push_back(*sdk);
        lines.push_back("Pour l'y copier (en administrateur si le dossier du programme l'exige) :");
        lines.push_back(copy_simconnect_command(edition_, worker.address()));
    } else if (edition_.own_sdk_library) {
        if (const auto own = edition_.own_sdk_library()) {
            lines.push_back("Le SDK de " + std::string(edition_.game) + " le fournit ici :");
            lines.push_back(*own);
        }
    }
    lines.push_back("Puis relancez le Configurateur Velmorane");
    // The lines are moved into the callback, so it does not depend on this function's locals when
    // it runs.
    worker.hand_over([lines = std::move(lines)](Shell& shell) {
        for (const auto& line : lines) shell.add_text_line(line);
        shell.add_text_line(spacer);
    });
}

// Empties the message queue; false means that the simulator announced its end, and any later
// messages stay unread.
bool FsBridge::take_messages(bool& exception_reported) {
    while (const auto message = connection_->next_message()) {
        std::array<double, fs_variable_count> values;
        // Reads into a local array first, so a message that does not match leaves the shared
        // values untouched and the lock covers only the copy.
        if (simconnect::read_float64s(*message, request_id, values.data(), values.size())) {
            std::lock_guard<std::mutex> lock(values_mutex_);
            values_ = values;
        } else if (message->id == simconnect::recv_id_quit) {
            return false;
        } else if (const auto exception = simconnect::exception_of(*message); exception && !exception_reported) {
            diagnostic("SimConnect refuses a request of " + std::string(edition_.game) + ": exception " +
                       std::to_string(exception->dwException) + ", argument " + std::to_string(exception->dwIndex));
            // The flag lives in reader(), so only the first exception of each connection is
            // reported.
            exception_reported = true;
        }
    }
    return true;
}

void FsBridge::reader() {
    bool exception_reported = false;
    // The simulator's process, watched once found: a crash or a kill sends no quit message. Not
    // found (the library may serve a simulator this program does not know by name), the
    // connection is kept and the process looked for again at each check.
    const auto is_simulator = [this](const std::string& executable) {
        return same_without_case(executable, edition_.process);
    };
    // Looked up before the loop, so that the first periodic check can already notice a process
    // that has ended.
    std::optional<platform::ProcessId> process = processes_.find(is_simulator);
    auto next_check = Clock::now() + process_check;
    while (!reader_stop_) {
        // Wakes on a signal or after 500 ms, so the process check below still runs when messages
        // stop coming.
        if (wake_up_->wait_for(process_check)) {
            // disconnect signals the same event that announces messages, so a wake-up may mean
            // stop.
            if (reader_stop_) break;
            ++wake_ups_;
            if (!take_messages(exception_reported)) {
                simulator_gone_ = true;
                break;
            }
        }
        const auto now = Clock::now();
        // Frequent messages do not multiply process lookups: with one every 20 ms, about 25
        // wake-ups pass between two checks.
        if (now < next_check) continue;
        next_check = now + process_check;
        if (!process) {
            process = processes_.find(is_simulator);
        } else if (!processes_.still_runs(*process, is_simulator)) {
            simulator_gone_ = true;
            break;
        }
    }
    // Reached from every break and from the loop's normal end; read() then treats the connection
    // as closed.
    reader_running_ = false;
}

}  // namespace sync

// Creates the bridge with the constructor's default arguments, whereas the 2024 adapter passes
// both library path and edition.
FS_Func::FS_Func()
    : SyncAdapter({
          "",
          "Pour Flight Simulator 2020, appuyez sur le bouton \"Synchroniser\".",
          "Bon vol :)",
          [] { return std::make_shared<sync::FsBridge>(); },
      }) {}

namespace {

// The client library in the program folder; else where an installed SDK has one.
std::vector<LinkPoint> check_flight_simulator(const LinkQuery& query, const sync::FsEdition& edition) {
    const std::string library = sync::fs_library_path(query.program_folder);
    const std::string subject = "Biblioth\u00e8que SimConnect (" + library + ")";
    // Only the file's presence is tested; it is not loaded here. When it is absent, the advice
    // depends on whether an SDK holds a copy.
    if (platform::exists(library)) return {in_place(subject)};
    if (const auto sdk = sync::installed_sdk_library(edition))
        return {to_do(subject, "absente ; un SDK en a une copie : " + *sdk + " ; copiez-la avec : " +
                                   sync::copy_simconnect_command(edition, query.address.value_or("ADRESSE")))};
    return {to_do(subject, "introuvable ; installez le SDK de " + std::string(edition.game) +
                               " (mode d\u00e9veloppeur : Aide, SDK Installer), puis copiez son SimConnect.dll "
                               "\u00e0 cet emplacement")};
}

// The simulators' processes, as the reader watches them.
const std::vector<std::string>& fs2020_process_names() {
    static const std::vector<std::string> names{sync::fs2020_edition().process};
    return names;
}
const std::vector<std::string>& fs2024_process_names() {
    static const std::vector<std::string> names{sync::fs2024_edition().process};
    return names;
}

}  // namespace

// Differs from the 2024 unit only in its identifiers, adapter, link check and process names; port
// and datagram layout are the same. The layout is passed as a function, so it is built when first
// asked for.
const GameUnit flight_simulator_unit{
    "fs20",
    "FS_Func",
    make_adapter<FS_Func>,
    sync::udp_port,
    sync::fs_datagram,
    nullptr,
    nullptr,
    [](const LinkQuery& q) { return check_flight_simulator(q, sync::fs2020_edition()); },
    fs2020_process_names};

FS24_Func::FS24_Func()
    : SyncAdapter({
          "",
          "Pour Flight Simulator 2024, appuyez sur le bouton \"Synchroniser\".",
          "Bon vol :)",
          [] { return std::make_shared<sync::FsBridge>(sync::fs_library_path(), sync::fs2024_edition()); },
      }) {}

const GameUnit flight_simulator_2024_unit{
    "fs24",
    "FS24_Func",
    make_adapter<FS24_Func>,
    sync::udp_port,
    sync::fs_datagram,
    nullptr,
    nullptr,
    [](const LinkQuery& q) { return check_flight_simulator(q, sync::fs2024_edition()); },
    fs2024_process_names};

// Compares addresses, not contents, so a copy of a unit is not recognised. Units of other games
// give null, which callers must handle.
const sync::FsEdition* fs_edition_of(const GameUnit& unit) {
    if (&unit == &flight_simulator_unit) return &sync::fs2020_edition();
    if (&unit == &flight_simulator_2024_unit) return &sync::fs2024_edition();
    return nullptr;
}

}  // namespace velmorane
