#include "core/games/rfactor2/lmu.h"

#include <algorithm>
#include <thread>

#include "core/platform/interlocked.h"
#include "core/sync/bytes.h"
#include "core/text.h"

namespace velmorane {

namespace sync {

namespace {

using namespace std::chrono_literals;

// Other programs wait on the game's auto-reset events too, and whoever wakes takes the signal:
// every wait is short, and a cycle goes on without it.
constexpr auto update_wait = 20ms;
// How long a cycle tries to take the lock that the game, or another reader, holds.
constexpr auto lock_wait = 20ms;
// The tries at the lock before waiting on its event, as the game's readers spin.
constexpr int lock_spins = 4000;
// Between the two copies of an unguarded page.
constexpr auto copies_apart = 2ms;
constexpr int copy_tries = 3;
// How often the bridge makes sure that the game's process still runs.
constexpr auto process_check = 1s;

// In the game's root folder; "start_protected_game.exe" beside it is the anti-cheat's launcher.
const std::vector<std::string>& lmu_process_names() {
    static const std::vector<std::string> names{"Le Mans Ultimate.exe"};
    return names;
}

}  // namespace

const std::string lmu_plugins_advice =
    "Activez \"Enable Plugins\" dans les r\u00e9glages Gameplay du jeu, puis red\u00e9marrez Le Mans Ultimate.";

bool names_lmu(const std::string& executable_name) { return runs_as_game(lmu_unit, executable_name); }

// --- The game's lock -------------------------------------------------------------------------

std::optional<LmuLock> LmuLock::open(const LmuNames& names) {
    auto wake = platform::NamedEvent::open_or_create(names.lock_event);
    if (!wake) return std::nullopt;
    auto state = platform::SharedMemory::open(names.lock_data, 2 * sizeof(std::int32_t),
                                              platform::SharedMemory::Access::read_write);
    return LmuLock(std::move(state), std::move(*wake));
}

std::int32_t* LmuLock::waiters() { return reinterpret_cast<std::int32_t*>(state_.data()); }
std::int32_t* LmuLock::busy() { return reinterpret_cast<std::int32_t*>(state_.data() + sizeof(std::int32_t)); }

bool LmuLock::acquire(std::chrono::milliseconds timeout) {
    for (int i = 0; i < lock_spins; ++i) {
        if (platform::interlocked_compare_exchange(busy(), 1, 0) == 0) return true;
        platform::spin_pause();
    }
    platform::interlocked_increment(waiters());
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Again after every wake-up: another waiter may have taken the lock first.
        if (platform::interlocked_compare_exchange(busy(), 1, 0) == 0) {
            platform::interlocked_decrement(waiters());
            return true;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            platform::interlocked_decrement(waiters());
            return false;
        }
        wake_.wait(left);
    }
}

void LmuLock::release() {
    platform::interlocked_exchange(busy(), 0);
    if (platform::interlocked_load(waiters()) > 0) wake_.set();
}

// --- The player's car ------------------------------------------------------------------------

std::optional<std::size_t> lmu_player_record(bool has_vehicle, std::size_t index,
                                             const std::vector<std::int32_t>& telemetry_ids,
                                             std::optional<std::int32_t> player_id) {
    if (!has_vehicle || index >= telemetry_ids.size()) return std::nullopt;
    if (!player_id || telemetry_ids[index] == *player_id) return index;
    // The scoring entries and the records are not known to list the cars in the same order:
    // the record of the flagged entry's car, when one of the active records is its.
    const auto found = std::find(telemetry_ids.begin(), telemetry_ids.end(), *player_id);
    return found != telemetry_ids.end() ? std::size_t(found - telemetry_ids.begin()) : index;
}

// --- The bridge ------------------------------------------------------------------------------

LmuBridge::LmuBridge(LmuSource source)
    : Bridge(rf2_udp_port, rf2_pace(),
             SessionTexts{
                 "En attente de Le Mans Ultimate",
                 "Synchronisation avec Le Mans Ultimate REUSSIE!",
                 "Synchronisation avec Le Mans Ultimate REPRISE!",
                 "",
                 "",
                 "stop sync lmu",
             }),
      source_(std::move(source)) {}

void LmuBridge::open(Worker&) { socket_.emplace(platform::UdpSocket::bound_broadcast(source_.local_port)); }

void LmuBridge::close() noexcept {
    release_page();
    socket_.reset();
}

void LmuBridge::release_page() {
    hold_event_.reset();
    ready_event_.reset();
    data_event_.reset();
    lock_.reset();
    page_.reset();
    game_.reset();
    sent_from_page_ = false;
}

bool LmuBridge::open_page() {
    // Never created here: the game makes it when its plug-ins are enabled.
    auto page = platform::SharedMemory::open_existing(source_.names.data);
    page_found_ = page.has_value();
    if (!page || page->size() < lmu::least_data_size) return false;
    page_ = std::move(page);
    lock_ = LmuLock::open(source_.names);
    // The game's later builds signal by the pair, the earlier ones by the single event.
    hold_event_ = platform::NamedEvent::open_existing(source_.names.hold_event);
    ready_event_ = platform::NamedEvent::open_existing(source_.names.ready_event);
    if (!hold_event_ || !ready_event_) {
        hold_event_.reset();
        ready_event_.reset();
        data_event_ = platform::NamedEvent::open_existing(source_.names.data_event);
    }
    game_ = source_.processes.find(names_lmu);
    last_check_ = std::chrono::steady_clock::now();
    return true;
}

bool LmuBridge::game_ended() {
    // Without the game's process in sight (a bridge program's copy of the page), the car's clock
    // tells alone.
    if (!game_) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_check_ < process_check) return false;
    last_check_ = now;
    return !source_.processes.still_runs(*game_, names_lmu);
}

void LmuBridge::wait_for_update() {
    if (hold_event_ && ready_event_) {
        hold_event_->wait(update_wait);
        ready_event_->wait(update_wait);
    } else if (data_event_) {
        data_event_->wait(update_wait);
    }
}

std::optional<LmuSample> LmuBridge::copy() {
    std::byte head[4];  // activeVehicles, playerVehicleIdx, playerHasVehicle, padding
    page_->read(lmu::active_vehicles, head, sizeof head);
    const std::size_t active = std::min<std::size_t>(std::to_integer<std::size_t>(head[0]), lmu::vehicle_slots);
    const auto index = std::to_integer<std::size_t>(head[1]);
    const bool has_vehicle = head[2] != std::byte{0};
    if (!has_vehicle || index >= active) return std::nullopt;

    const auto record_at = [](std::size_t i) { return lmu::telemetry_vehicles + i * rf2::vehicle_telemetry_size; };
    const auto id_at = [&](std::size_t offset) {
        std::byte field[4];
        page_->read(offset, field, sizeof field);
        return get_i32(field);
    };
    // The scoring entry flagged as the player's, among the cars the scoring holds.
    std::optional<std::int32_t> player_id;
    const std::int32_t count = id_at(lmu::info_vehicle_count);
    const std::size_t entries = count < 0 ? 0 : std::min<std::size_t>(std::size_t(count), lmu::vehicle_slots);
    for (std::size_t k = 0; k < entries; ++k) {
        const std::size_t entry = lmu::scoring_vehicles + k * rf2::vehicle_scoring_size;
        std::byte flag;
        page_->read(entry + rf2::is_player, &flag, 1);
        if (flag != std::byte{0}) {
            player_id = id_at(entry + rf2::vehicle_id);
            break;
        }
    }
    // The ids of the active records, read only when the game's index does not agree.
    std::vector<std::int32_t> ids(active);
    ids[index] = id_at(record_at(index) + rf2::vehicle_id);
    if (player_id && ids[index] != *player_id)
        for (std::size_t i = 0; i < active; ++i) ids[i] = id_at(record_at(i) + rf2::vehicle_id);
    else
        player_id.reset();
    const auto player = lmu_player_record(true, index, ids, player_id);

    LmuSample sample;
    page_->read(record_at(*player), sample.record.data(), sample.record.size());
    std::byte phase;
    page_->read(lmu::game_phase, &phase, 1);
    sample.game_phase = std::to_integer<std::uint8_t>(phase);
    return sample;
}

std::optional<LmuSample> LmuBridge::take_sample(bool& no_player) {
    no_player = false;
    if (lock_) {
        if (!lock_->acquire(lock_wait)) return std::nullopt;
        std::optional<LmuSample> sample;
        try {
            sample = copy();
        } catch (...) {
            lock_->release();
            throw;
        }
        lock_->release();
        no_player = !sample;
        return sample;
    }
    // Nothing guards the page: a copy that the writer rewrote meanwhile differs from the next,
    // taken a moment later so that a writer held up half-way has moved on. Two equal copies in
    // a row are kept; a few tries, as the game may have updated between two of them.
    auto previous = copy();
    for (int i = 0; i < copy_tries; ++i) {
        std::this_thread::sleep_for(copies_apart);
        auto next = copy();
        if (!previous && !next) {
            no_player = true;
            return std::nullopt;
        }
        if (previous && next && *previous == *next) return previous;
        previous = std::move(next);
    }
    return std::nullopt;
}

Datagram LmuBridge::read() {
    if (page_ && game_ended()) release_page();
    if (!page_ && !open_page()) return {};
    std::byte version[4];
    page_->read(lmu::game_version, version, sizeof version);
    if (get_i32(version) == 0) {
        // The game's page without the game: it has quit, and another reader holds its page.
        release_page();
        return {};
    }
    wait_for_update();
    bool no_player = false;
    const auto sample = take_sample(no_player);
    if (no_player) {
        sent_from_page_ = false;
        return {};
    }
    if (sample) {
        const double elapsed = get_f64(sample->record.data() + rf2::elapsed_time);
        // A new session of the game starts its clock afresh: any change is a new record.
        if (!last_elapsed_ || elapsed != *last_elapsed_) {
            build_rf2_datagram(sample->game_phase, vehicle_telemetry(sample->record.data()), datagram_);
            last_elapsed_ = elapsed;
            sent_from_page_ = true;
        }
    }
    if (!sent_from_page_) return {};
    advised_ = false;
    return {datagram_.data(), datagram_.size()};
}

void LmuBridge::waiting_cycle(Worker& worker) {
    Bridge::waiting_cycle(worker);
    if (page_found_ || advised_ || !worker.running()) return;
    worker.add_text_line(lmu_plugins_advice);
    advised_ = true;
}

}  // namespace sync

LMU_Func::LMU_Func()
    : SyncAdapter({
          "INIT LMU FUNC",
          "Pour Le Mans Ultimate, appuyez sur le bouton \"Synchroniser\".",
          "Bonne route :)",
          [] { return std::make_shared<sync::LmuBridge>(); },
      }) {}

namespace {

// The game on Steam, for when this program looks for it: app 2399420, installed in
// "steamapps/common/Le Mans Ultimate", its process "Le Mans Ultimate.exe" in that folder. Nothing
// of the game is edited, so no places are declared.
[[maybe_unused]] constexpr const char* lmu_steam_app_id = "2399420";
[[maybe_unused]] constexpr const char* lmu_steam_folder = "Le Mans Ultimate";

}  // namespace

const GameUnit lmu_unit{"lmu",   "LMU_Func", make_adapter<LMU_Func>, sync::rf2_udp_port, sync::rf2_datagram, nullptr,
                        nullptr, nullptr,    sync::lmu_process_names};

}  // namespace velmorane
