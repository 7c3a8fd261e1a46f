#include "core/games/acc/evo.h"

#include <cstdint>

#include "core/sync/bytes.h"
#include "core/text.h"

namespace velmorane {

namespace sync {

namespace {

// While the page of the old name is read, how often the bridge makes sure that EVO still runs
// and has not meanwhile published its new page.
constexpr auto old_page_check = std::chrono::seconds(1);

}  // namespace

const std::vector<std::string>& evo_process_names() {
    static const std::vector<std::string> names{"AssettoCorsaEVO.exe", "Assetto Corsa EVO.exe"};
    return names;
}

bool names_evo(const std::string& executable_name) { return runs_as_game(acevo_unit, executable_name); }

void drop_brake_pressure(AccDatagram& datagram) {
    static const std::vector<std::size_t> offsets = [] {
        std::vector<std::size_t> out;
        for (const char* name : {"brakePressureFL", "brakePressureFR", "brakePressureRL", "brakePressureRR"})
            out.push_back(acc_datagram().find(name)->offset);
        return out;
    }();
    for (const std::size_t offset : offsets) put_f32(datagram.data() + offset, 0.0f);
}

EvoBridge::EvoBridge(std::string page_name, std::string old_page_name)
    : AccBridge(std::move(page_name), acc_page_size, acc_family_texts("Assetto Corsa EVO", "acevo")),
      old_page_name_(std::move(old_page_name)) {}

std::optional<platform::SharedMemory> EvoBridge::open_page() {
    evo_process_.reset();
    if (auto page = platform::SharedMemory::open_existing(page_name())) return page;
    // The old name is Competizione's and Rally's too: EVO's only while EVO runs.
    auto old_page = platform::SharedMemory::open_existing(old_page_name_);
    if (!old_page) return std::nullopt;
    evo_process_ = platform::ProcessView{}.find(names_evo);
    if (!evo_process_) return std::nullopt;
    last_check_ = std::chrono::steady_clock::now();
    return old_page;
}

bool EvoBridge::keep_page() {
    if (!evo_process_) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_check_ < old_page_check) return true;
    last_check_ = now;
    if (!platform::ProcessView{}.still_runs(*evo_process_, names_evo)) return false;
    return !platform::SharedMemory::open_existing(page_name());
}

}  // namespace sync

ACEVO_Func::ACEVO_Func()
    : SyncAdapter(
          acc_family_adapter("Assetto Corsa EVO", "acevo", [] { return std::make_shared<sync::EvoBridge>(); })) {}

namespace {

// The game on Steam, for when this program looks for it: app 3058630, installed in
// "steamapps/common/Assetto Corsa EVO". Nothing of the game is edited, so no places are declared.
[[maybe_unused]] constexpr const char* evo_steam_app_id = "3058630";
[[maybe_unused]] constexpr const char* evo_steam_folder = "Assetto Corsa EVO";

}  // namespace

const GameUnit acevo_unit{
    "acevo", "ACEVO_Func", make_adapter<ACEVO_Func>, sync::acc_udp_port, sync::acc_datagram, nullptr,
    nullptr, nullptr,      sync::evo_process_names};

}  // namespace velmorane
