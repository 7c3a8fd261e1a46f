/*
 * Packs the motion of the player's rFactor 2 car into a UDP datagram, and sets the game up by
 * installing and switching on the plug-in. The state file links the two halves: edit() copies the
 * plug-in, records it as done and selects the game anew, and init() then starts a synchronisation
 * session instead of staying at the file set-up. When the recorded plug-in has gone, the state
 * goes back to "not done" and the set-up begins again. check_rfactor2() looks at the same two
 * places as edit(), the plug-in and its settings, and only reports on them.
 */
#include "core/games/rfactor2/rfactor2.h"

#include <filesystem>

#include "core/diagnostic.h"
#include "core/games/no_game/no_game.h"
#include "core/games/rfactor2/version_info.h"
#include "core/json_text.h"
#include "core/link_check.h"
#include "core/locate/places.h"
#include "core/platform/files.h"
#include "core/platform/system.h"
#include "core/sync/bytes.h"

namespace velmorane {

namespace sync {

const DatagramLayout& rf2_datagram() {
    // The names stand in the order in which build_rf2_datagram() writes its values, so a change of
    // order in one has to be made in the other.
    static const DatagramLayout layout =
        float_datagram({"mGamePhase", "pitch", "roll", "yaw", "mLocalAccel.z", "mLocalAccel.x", "mLocalAccel.y",
                        "mLocalVel.x", "mLocalVel.y", "mLocalVel.z"},
                       {"mGamePhase", "pitch", "roll", "yaw", "mLocalAccel.z", "mLocalAccel.x", "mLocalAccel.y",
                        "mLocalVel.x", "mLocalVel.y", "mLocalVel.z"});
    return layout;
}

// Each value takes four bytes at four times its index: yaw, at index 3, fills bytes 12 to 15. The
// accelerations go out as z, x, y but the velocities as x, y, z, so the two groups cannot share
// one loop over the axes.
void build_rf2_datagram(std::uint8_t game_phase, const Rf2VehicleTelemetry& car, Rf2Datagram& out) {
    const Attitude a = attitude(car.mOri);
    const double values[] = {
        static_cast<double>(game_phase),
        a.pitch,
        a.roll,
        a.yaw,
        car.mLocalAccel.z,
        car.mLocalAccel.x,
        car.mLocalAccel.y,
        car.mLocalVel.x,
        car.mLocalVel.y,
        car.mLocalVel.z,
    };
    // Ten values of 4 bytes make 40. A value added without changing the datagram's size stops the
    // build here, before the loop could write past the end of the buffer.
    static_assert(sizeof values / sizeof values[0] * 4 == rf2_datagram_size);
    for (std::size_t i = 0; i < std::size(values); ++i) put_f32(out.data() + 4 * i, static_cast<float>(values[i]));
}

// One datagram every 100 ms. LmuBridge takes its pace from here too, so a change affects both
// games.
Pace rf2_pace() { return Pace{std::chrono::milliseconds(100), Duration{0}, Duration{0}}; }

Rf2Bridge::Rf2Bridge(Rf2Source source)
    : Bridge(rf2_udp_port, rf2_pace(),
             SessionTexts{
                 "En attente de rFactor2",
                 "Synchronisation avec rFactor2 REUSSIE!",
                 "Synchronisation avec rFactor2 REPRISE!",
                 "",
                 "",
                 "stop sync rfactor2",
             }),
      source_(std::move(source)) {}

// Has to run before read() and socket(), which use these optionals without checking that they hold
// anything.
void Rf2Bridge::open(Worker&) {
    reader_.emplace(source_.buffers, source_.processes);
    socket_.emplace(platform::UdpSocket::bound_broadcast(source_.local_port));
}

void Rf2Bridge::close() noexcept {
    socket_.reset();
    reader_.reset();
}

// An empty datagram means that there is nothing to send while the game is not running. Otherwise
// one is built at each call, with no comparison with the last, so unchanged buffers are sent
// again. The result points into datagram_ and holds good only until the next call.
Datagram Rf2Bridge::read() {
    if (!reader_->isRF2running()) return {};
    const std::uint8_t phase = reader_->game_phase();
    build_rf2_datagram(phase, reader_->playersVehicleTelemetry(), datagram_);
    return {datagram_.data(), datagram_.size()};
}

}  // namespace sync

namespace {

namespace fs = std::filesystem;

const FileGame rfactor2_game{"INIT RF2 FUNC",
                             "rFactor2.exe",
                             "rFactor2",
                             "Pour rFactor2, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :",
                             "C:\\Program Files (x86)\\Steam\\steamapps\\common\\rFactor 2\\Bin64",
                             true,
                             "C:/Programmes(x86)/Steam/steamapps/common/rFactor2/Bin64",
                             true};

const std::string copy_failed =
    "/!\\ La copie de certains fichiers a \u00e9chou\u00e9e /!\\ \n"
    "Veuillez v\u00e9rifier que le jeu n'est pas lanc\u00e9 et que vous avez les droits administrateurs.";

// Whether a plug-in's bytes are ours.
bool names_the_program(const std::string& plugin) {
    // The product name alone decides, compared whole: any build of ours that carries it is ours,
    // and a file without a ProductName is not.
    const auto strings = version_strings(plugin);
    const auto product = strings.find("ProductName");
    return product != strings.end() && product->second == rf2_plugin_product;
}

// A file there that can be read and is not ours. One that cannot be read is left to the copy.
bool holds_foreign_plugin(const std::string& dll) {
    if (!platform::exists(dll)) return false;
    std::string bytes;
    try {
        bytes = platform::read_file(dll);
    } catch (const std::exception&) {
        // With this answer edit() goes on to copy_plugin(), which tells the user if the copy fails
        // as well.
        return false;
    }
    return !names_the_program(bytes);
}

std::string foreign_plugin_kept(const std::string& folder) {
    return "Le plugin " + quoted(rf2_plugin) + " d\u00e9j\u00e0 pr\u00e9sent dans " + quoted(folder) +
           " n'est pas celui du Configurateur Velmorane : il est conserv\u00e9, car d'autres programmes peuvent en "
           "avoir besoin.\nLe Configurateur Velmorane lira ses donn\u00e9es de la m\u00eame fa\u00e7on.";
}

const std::string check_activation = "/!\\ Pensez \u00e0 v\u00e9rifier l'activation du plugin " + quoted(rf2_plugin) +
                                     " dans les param\u00e8tres du jeu /!\\ ";

// Why the game cannot be used, and how to get out.
std::string unavailable_entry(const StateFileError& e) {
    // A file that was read but holds wrong content can be corrected or deleted; for other faults
    // the advice is about access rights.
    const std::string advice =
        e.fault() == StateFileError::Fault::content
            ? "Corrigez-le, ou supprimez-le pour repartir de z\u00e9ro, puis choisissez de nouveau rFactor2."
            : "V\u00e9rifiez les droits d'acc\u00e8s \u00e0 ce fichier et \u00e0 son dossier, puis choisissez de "
              "nouveau rFactor2.";
    return "/!\\ rFactor2 : le fichier " + quoted(e.path()) + " " + e.reason() + ". /!\\ \n" + advice;
}

std::string not_recorded_entry(const StateFileError& e) {
    return "/!\\ Le plugin a \u00e9t\u00e9 copi\u00e9, mais le fichier " + quoted(e.path()) + " " + e.reason() +
           " : l'installation n'est pas enregistr\u00e9e. /!\\ \n"
           "V\u00e9rifiez les droits d'acc\u00e8s \u00e0 ce fichier et \u00e0 son dossier, puis appuyez de "
           "nouveau sur \"Configurer\".";
}

}  // namespace

// False also for a missing or unreadable file, so it does not prove that the plug-in is another
// program's. For an unreadable file holds_foreign_plugin() answers false as well.
bool is_our_plugin(const std::string& path) {
    try {
        return names_the_program(platform::read_file(path));
    } catch (const std::exception&) {
        return false;
    }
}

RF2_Func::RF2_Func(BridgeMaker make_bridge) : FileAdapter(rfactor2_game), make_bridge_(std::move(make_bridge)) {}

void RF2_Func::init(Shell& shell) {
    FileAdapter::init(shell);
    // Kept for reselect(), which needs the name after it has selected the placeholder.
    display_name_ = shell.state().game_name;
    try {
        const std::string default_file = (fs::u8path(shell.state().app_dir) / "Datas" / state_file_name).u8string();
        state_ = StateFile::open(platform::state_folder(), default_file);
        // Not installed yet: no session is made, and edit() does the rest.
        if (state_->rf2("config") == "not done") return;
        shell.state().method = Method::sync;
        shell.state().setup_file.reset();
        if (!modif_sync()) return;
    } catch (const StateFileError& e) {
        // Without state_, edit() refuses to work. The text is kept so that edit() and sync_mgr()
        // can show it again after this exception.
        diagnostic(e.what());
        state_.reset();
        unavailable_ = unavailable_entry(e);
        throw GameUnavailable(unavailable_);
    }
    session_ = std::make_unique<sync::Session>(shell, make_bridge_());
}

// Checks that the plug-in recorded by edit() is still on disk. An empty address is only noted in
// the diagnostics and does not prevent the synchronisation. False means that the game has been
// selected anew, so the calling init() must not go on to make a session.
bool RF2_Func::modif_sync() {
    const std::string path = state_->rf2_text("path");
    const std::string ip = state_->rf2_text("IP");
    if (platform::exists(path)) {
        if (ip.empty())
            diagnostic("NO IP ADRESS");
        else
            shell().set_address_text(ip);
        return true;
    }
    diagnostic("PLUGINS NOT FOUND");
    // Written before reselect(), so that the next init() reads "not done" and stops at the set-up.
    // If it still read "done", the missing plug-in would lead straight back here.
    state_->write_rf2({{"config", "not done"}});
    reselect();
    return false;
}

void RF2_Func::reselect() {
    // Through the placeholder: choosing the entry already chosen would change nothing.
    shell().select_game(no_game_name);
    shell().select_game(display_name_);
}

// Does nothing when there is neither a session nor an error text, as when the plug-in is still to
// be installed.
void RF2_Func::sync_mgr(const std::string& ip) {
    if (session_)
        session_->sync_mgr(ip);
    else if (!unavailable_.empty())
        shell().add_text_line(unavailable_);
}

EditOutcome RF2_Func::edit(const std::string& exe, const std::string& ip) {
    if (!state_) {
        shell().add_text_line(unavailable_);
        return {std::nullopt, false};
    }
    // "Plugins" beside the game's executable, the plug-in settings under the game's root folder.
    std::error_code ec;
    // With the error code, a failure does not throw, and the path is then used as it was given.
    fs::path bin = fs::absolute(fs::u8path(exe), ec);
    if (ec) bin = fs::u8path(exe);
    // For "C:\G\Bin64\rFactor2.exe" this gives "C:\G\Bin64": the plug-in goes to
    // "C:\G\Bin64\Plugins", and the settings are looked for under "C:\G\UserData\player".
    bin = bin.parent_path().make_preferred();
    const fs::path folder = bin / "Plugins";
    const std::string dll = (folder / rf2_plugin).u8string();
    const std::string settings = (bin.parent_path() / "UserData" / "player" / "CustomPluginVariables.JSON").u8string();

    // Starts true because another program's plug-in, kept in place, counts as installed: it is
    // switched on and recorded like ours.
    bool installed = true;
    if (holds_foreign_plugin(dll)) {
        diagnostic("Another program's plug-in kept: " + dll);
        shell().add_text_line(foreign_plugin_kept(folder.u8string()));
    } else {
        installed = copy_plugin((fs::u8path(shell().state().app_dir) / "tools" / rf2_plugin).u8string(),
                                folder.u8string(), dll);
    }
    const bool settings_exist = platform::exists(settings);
    // The settings are touched only once a plug-in is in place. Missing settings, or a failure to
    // switch it on, bring the reminder but do not stop the set-up. A failed copy with the settings
    // present shows only the copy's own message.
    const bool enabled = installed && settings_exist && enable_plugin(settings);
    if (!settings_exist || (installed && !enabled)) shell().add_text_line(check_activation);
    if (!installed) return {std::nullopt, false};
    try {
        // The path is that of the plug-in, not of the game: modif_sync() tests that it exists, and
        // check_rfactor2() climbs two folders from it.
        state_->write_rf2({{"config", "done"}, {"path", dll}, {"IP", ip}});
    } catch (const StateFileError& e) {
        diagnostic(e.what());
        shell().add_text_line(not_recorded_entry(e));
        return {std::nullopt, false};
    }
    report_kept_originals();
    // Comes after the state is written, so that init() finds "done" and goes on to the
    // synchronisation.
    reselect();
    return {std::nullopt, true};
}

bool RF2_Func::copy_plugin(const std::string& source, const std::string& folder, const std::string& dll) {
    try {
        // "Plugins" may not exist yet, and the copy needs its folder.
        platform::create_folders(folder);
        platform::copy_file(source, dll);
        return true;
    } catch (const std::exception& e) {
        diagnostic(std::string("Plug-in copy failed: ") + e.what());
        shell().add_text_line(copy_failed);
        return false;
    }
}

bool RF2_Func::enable_plugin(const std::string& settings) {
    try {
        // The ordered type keeps the keys in the file's own order when it is written back.
        auto variables = nlohmann::ordered_json::parse(platform::read_file(settings));
        // Throws when the settings have no entry for the plug-in. The file is replaced only as the
        // last step, so a failure here or in the parsing leaves it as it was.
        auto& plugin = variables.at(rf2_plugin);
        if (!plugin.is_object()) throw std::runtime_error(quoted(rf2_plugin) + " is not an object");
        // The leading space belongs to the key, and check_rfactor2() reads the same one. Without
        // it a second key would be added and this one left unchanged.
        plugin[" Enabled"] = 1;
        backups().replace(settings, json_text(variables));
    } catch (const std::exception& e) {
        diagnostic("IMPOSSIBLE DE MODIFIER L'ACTIVATION DU PLUGIN, LE FAIRE MANUELLEMENT DANS LES MENUS!");
        diagnostic(std::string("EXCEPTION :  ") + e.what());
        return false;
    }
    diagnostic("Activation du plugin dll r\u00e9ussie");
    return true;
}

namespace {

// The plug-in in the game's "Plugins", and switched on in the game's plug-in settings.
std::vector<LinkPoint> check_rfactor2(const LinkQuery& query) {
    // The chosen or found "rFactor2.exe"; else the plug-in the state file records.
    std::optional<fs::path> bin;
    if (query.file) {
        // One folder up from the executable, but two from the recorded plug-in below:
        // "Bin64\Plugins\" and the file's name lead back to "Bin64".
        bin = fs::u8path(*query.file).parent_path();
    } else if (rf2_setup_done(query.state_folder)) {
        try {
            bin = fs::u8path(StateFile::read(query.state_folder).rf2_text("path")).parent_path().parent_path();
        } catch (const StateFileError& e) {
            // The folder stays unknown, and the user is asked to look for the executable.
            diagnostic(e.what());
        }
    }
    if (!bin) return {to_do("Fichier rFactor2.exe", "introuvable ; cliquez sur Rechercher")};

    std::vector<LinkPoint> points;
    const std::string dll = (*bin / "Plugins" / rf2_plugin).make_preferred().u8string();
    if (!platform::exists(dll))
        points.push_back(to_do("Plugin " + dll, "absent ; " + click_configure));
    else if (holds_foreign_plugin(dll))
        points.push_back(in_place("Plugin " + dll +
                                  " (celui d'un autre programme : sa version est v\u00e9rifi\u00e9e \u00e0 la "
                                  "synchronisation)"));
    else
        points.push_back(in_place("Plugin " + dll));

    const std::string settings =
        (bin->parent_path() / "UserData" / "player" / "CustomPluginVariables.JSON").make_preferred().u8string();
    const std::string subject = "Activation du plugin (" + settings + ")";
    if (!platform::exists(settings)) {
        points.push_back(to_do(subject, "fichier absent ; lancez rFactor 2 une fois, puis " + click_configure));
        return points;
    }
    try {
        const auto variables = nlohmann::ordered_json::parse(platform::read_file(settings));
        const auto plugin = variables.find(rf2_plugin);
        // The entry has to be an object before its key is read, and contains() comes before the
        // brackets because reading an absent key of a constant object is undefined. A missing key
        // is reported as a plug-in switched off, just like a value other than 1.
        if (plugin == variables.end() || !plugin->is_object())
            points.push_back(
                to_do(subject, "le plugin n'y figure pas ; lancez rFactor 2 une fois, puis " + click_configure));
        else if (plugin->contains(" Enabled") && (*plugin)[" Enabled"] == 1)
            points.push_back(in_place(subject));
        else
            points.push_back(
                to_do(subject, "plugin d\u00e9sactiv\u00e9 (par le jeu ou un autre programme) ; " + click_configure));
    } catch (const std::exception& e) {
        // Covers a file that cannot be read as well as one that is not valid JSON.
        diagnostic(e.what());
        points.push_back(to_do(subject, "fichier illisible ; lancez rFactor 2 une fois, puis " + click_configure));
    }
    return points;
}

// The game itself; its launcher goes by another name.
const std::vector<std::string>& rfactor2_process_names() {
    static const std::vector<std::string> names{"rFactor2.exe"};
    return names;
}

const locate::Places rfactor2_places{"365960", {{locate::Base::steam_game, "Bin64/rFactor2.exe"}}};
}  // namespace

// The rows follow the set-up: the file rows until the plug-in is installed, then the
// synchronisation rows.
const GameUnit rfactor2_unit{"rf2",
                             "RF2_Func",
                             make_adapter<RF2_Func>,
                             sync::rf2_udp_port,
                             sync::rf2_datagram,
                             [] { return rf2_setup_done(platform::state_folder()) ? Rows::sync : Rows::file; },
                             &rfactor2_places,
                             check_rfactor2,
                             rfactor2_process_names};

}  // namespace velmorane
