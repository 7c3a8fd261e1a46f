/*
 * Receives a game's telemetry on a local port, has a derived bridge translate it and returns the
 * result for the simulator. The same code decides whether a game is set up, by reading its
 * settings file, and that answer switches its adapter between editing the file and synchronising.
 * A successful edit remembers the path and selects the game again, so that init finds the file set
 * up and creates the session. A bridge must be opened before it is read.
 */
#include "core/games/hardware_settings/relay.h"

#include <map>

#include "core/diagnostic.h"
#include "core/games/no_game/no_game.h"
#include "core/locate/finder.h"
#include "core/platform/files.h"
#include "core/settings/text_lines.h"
#include "core/text.h"

namespace velmorane {

namespace sync {

namespace {
// How long a receive waits before the bridge looks whether the session is stopping.
constexpr std::chrono::milliseconds receive_slice{100};

// "de F1 25", "d'EA SPORTS WRC".
std::string of_game(const std::string& game) {
    // An empty name is tested as 'x', which avoids reading its first letter and gives "de ". Only
    // unaccented vowels take the elided form.
    return std::string("AEIOUaeiou").find(game.empty() ? 'x' : game[0]) != std::string::npos ? "d'" + game
                                                                                             : "de " + game;
}
}  // namespace

// The base is built before the members, so its texts use the parameter game and not game_. No port
// is taken here; that waits for open.
RelayBridge::RelayBridge(std::uint16_t simulator_port, const std::string& game, RelayEnd end, std::string advice)
    : Bridge(simulator_port, Pace{},
             SessionTexts{
                 "En attente " + of_game(game) + "...",
                 "Synchronisation avec " + game + " REUSSIE!",
                 "Synchronisation avec " + game + " REPRISE!",
                 "SYNC " + game,
                 "",
                 "stop sync " + game,
             }),
      game_(game),
      end_(std::move(end)),
      advice_(std::move(advice)) {}

// Clears what an earlier session left, so that a new one can follow another sender and give its
// messages again. Setting last_sent_ to now grants the game a full relay_silence before read()
// reports silence.
void RelayBridge::open(Worker& worker) {
    worker_ = &worker;
    receiver_.emplace(end_.ip, end_.port);
    last_sent_ = std::chrono::steady_clock::now();
    sender_.clear();
    in_unknown_ = other_sender_ = false;
}

void RelayBridge::close() noexcept { receiver_.reset(); }

// Follows one sender, known by address and port, so that two streams are not mixed. Another one
// takes over only when the followed sender has been quiet for relay_silence, which also lets a
// restarted game with a new port back in.
bool RelayBridge::from_followed_sender(const platform::ReceivedDatagram& datagram) {
    const std::string sender = datagram.sender_ipv4 + ":" + std::to_string(datagram.sender_port);
    const auto now = std::chrono::steady_clock::now();
    if (sender != sender_) {
        if (!sender_.empty() && now - sender_heard_ < relay_silence) {
            // The message is given once, not for each datagram left aside, until a new sender is
            // adopted.
            if (!other_sender_) {
                other_sender_ = true;
                diagnostic("Datagrams from " + sender + " left aside while " + sender_ + " sends");
                worker_->add_text_line("Un autre programme (" + sender + ") envoie aussi au port " +
                                       std::to_string(end_.port) + " : ses donn\u00e9es sont ignor\u00e9es tant que " +
                                       game_ + " envoie les siennes.");
            }
            // Leaves before sender_heard_ is renewed, so the ignored program cannot prolong the
            // followed sender's hold.
            return false;
        }
        sender_ = sender;
        other_sender_ = false;
    }
    sender_heard_ = now;
    return true;
}

// Returns the first datagram that translates, or an empty one when the session stops or nothing
// has been forwarded for relay_silence.
Datagram RelayBridge::read() {
    for (;;) {
        // Checked on every round, so a stop is noticed within about one receive slice of 100 ms
        // even while the game is silent.
        if (!worker_->running()) return {};
        const auto received = receiver_->receive(receive_slice);
        if (!received) {
            // Silence counts from the last datagram handed over, not the last received: a game
            // sending only unknown data becomes silent here once a receive also times out.
            if (std::chrono::steady_clock::now() - last_sent_ >= relay_silence) return {};
            continue;
        }
        // Comes before translate, so that data from an ignored sender does not reach the
        // translator's state.
        if (!from_followed_sender(*received)) continue;
        const Translation t =
            translate(reinterpret_cast<const std::byte*>(received->bytes.data()), received->bytes.size());
        if (t.unknown) {
            // Only the first of a run of unknown datagrams is reported; at a game's sending rate
            // the console would otherwise fill up.
            if (!in_unknown_) {
                in_unknown_ = true;
                diagnostic("Unknown datagram from " + game_ + ": " + *t.unknown);
                worker_->add_text_line("Donn\u00e9es non reconnues re\u00e7ues " + of_game(game_) + " (" + *t.unknown +
                                       ") : elles ne sont pas transmises au simulateur. " + advice_);
            }
            continue;
        }
        // Any recognised datagram ends the run, even one that gives nothing to forward, so a later
        // unknown one is reported again.
        in_unknown_ = false;
        if (t.datagram) {
            last_sent_ = std::chrono::steady_clock::now();
            return t.datagram;
        }
    }
}

}  // namespace sync

namespace {

// The files "Configurer" set in this run, by game: found again when the search does not find them.
std::map<const RelayGame*, std::string>& configured_files() {
    // Keyed by the address of the game's RelayGame and held in memory only, so it is empty again
    // after a restart.
    static std::map<const RelayGame*, std::string> files;
    return files;
}

// A file that cannot be read counts as not set up, and the reason goes to the diagnostics instead
// of reaching the caller.
bool file_sends_to_bridge(const RelayGame& game, const std::string& path) {
    try {
        return platform::exists(path) && game.sends_to_bridge(platform::read_file(path));
    } catch (const std::exception& e) {
        diagnostic("Cannot read " + path + ": " + e.what());
        return false;
    }
}

}  // namespace

// The remembered path is tried first, but its content is read again, because the file may have
// changed since. If it no longer qualifies, the searched places can still give a yes.
bool relay_configured(const RelayGame& game) {
    if (const auto it = configured_files().find(&game); it != configured_files().end())
        if (file_sends_to_bridge(game, it->second)) return true;
    for (const std::string& path : locate::found_files(game.unit.places))
        if (file_sends_to_bridge(game, path)) return true;
    return false;
}

Rows relay_rows(const RelayGame& game) { return relay_configured(game) ? Rows::sync : Rows::file; }

// Without a readable file the answer is a single point to do. Otherwise there are two: the file,
// in place, and the UDP output, judged from its content.
std::vector<LinkPoint> check_relay(const RelayGame& game, const LinkQuery& query) {
    const std::string name = game.file.file_name;
    if (!query.file)
        return {to_do("Fichier " + name, "introuvable ; lancez le jeu une fois, puis cliquez sur Rechercher")};
    std::string bytes;
    try {
        bytes = platform::read_file(*query.file);
    } catch (const std::exception& e) {
        diagnostic(e.what());
        return {to_do("Fichier " + *query.file, "illisible ; lancez le jeu une fois, puis cliquez sur Rechercher")};
    }
    const std::string subject = "Sortie UDP vers ce programme (127.0.0.1:" + std::to_string(game.local_port) + ")";
    std::vector<LinkPoint> points{in_place("Fichier " + *query.file)};
    points.push_back(game.sends_to_bridge(bytes) ? in_place(subject)
                                                 : to_do(subject, "le jeu n'y envoie pas ; " + click_configure));
    return points;
}

RelayAdapter::RelayAdapter(const RelayGame& game, platform::ProcessView processes)
    : FileAdapter(game.file), relay_(game), processes_(std::move(processes)) {}

// The base runs first, then the method and the setup file are overridden for a game already set
// up. Otherwise session_ stays null, which is how the other methods recognise file mode.
void RelayAdapter::init(Shell& shell) {
    FileAdapter::init(shell);
    display_name_ = shell.state().game_name;
    if (!relay_configured(relay_)) return;
    shell.state().method = Method::sync;
    shell.state().setup_file.reset();
    session_ = std::make_unique<sync::Session>(shell, relay_.make_bridge());
}

void RelayAdapter::refresh_msg() {
    if (!session_) return FileAdapter::refresh_msg();
    shell().add_group({
        std::string("Pour ") + relay_.name + ", appuyez sur le bouton \"Synchroniser\".",
        "Le Configurateur Velmorane doit rester en synchronisation tout au long de votre session",
        "pour que votre simulateur Velmorane fonctionne.",
        "Bonne route :)",
    });
}

void RelayAdapter::sync_mgr(const std::string& ip) {
    if (session_) session_->sync_mgr(ip);
}

// The address is not written to the file, since the game sends to this PC; it only refills the
// address field at the end.
EditOutcome RelayAdapter::edit(const std::string& path, const std::string& ip) {
    const std::string name = relay_.name;
    const auto is_game = [this](const std::string& executable) {
        for (const std::string& process : relay_.processes)
            if (same_without_case(executable, process)) return true;
        return false;
    };
    // Tested before the file is touched, because a running game would write its own settings back.
    if (processes_.find(is_game))
        return {edit_failed, false,
                name +
                    " est lanc\u00e9 : il r\u00e9\u00e9crit ce fichier tant qu'il tourne. Quittez le jeu, puis "
                    "appuyez de nouveau sur \"Configurer\"."};
    if (!platform::exists(path))
        return {edit_failed, false,
                "Ce fichier n'existe pas encore : d\u00e9marrez " + name +
                    " une fois jusqu'au menu principal, quittez-le, puis appuyez de nouveau sur \"Configurer\"."};
    try {
        // The edit is complete before replace is called, so an EditError leaves the file as it
        // was.
        backups().replace(path, relay_.edit(platform::read_file(path)));
    } catch (const settings::EditError& e) {
        // Caught apart from the rest for its reason, which is shown to the user; other failures go
        // only to the diagnostics.
        diagnostic("Edit of " + path + " failed: " + e.what());
        return {edit_failed, false, e.reason()};
    } catch (const std::exception& e) {
        diagnostic("Edit of " + path + " failed: " + e.what());
        return {edit_failed, false};
    }
    // Must come before the game is selected again: init looks here for a path that may lie outside
    // the searched places.
    configured_files()[&relay_] = path;
    shell().add_text_line("Fichier pour " + name + " modifi\u00e9 avec succ\u00e8s : " + path + "  ;)");
    report_kept_originals();
    // The synchronisation rows, now that the game sends to the bridge, with the address typed.
    shell().select_game(no_game_name);
    shell().select_game(display_name_);
    shell().set_address_text(ip);
    return {std::nullopt, true};
}

}  // namespace velmorane
