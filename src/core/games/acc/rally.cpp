#include "core/games/acc/rally.h"

namespace velmorane {

namespace sync {

RallyBridge::RallyBridge(std::string page_name)
    : AccBridge(std::move(page_name), rally_least_page_size, acc_family_texts("Assetto Corsa Rally", "acr")) {}

}  // namespace sync

ACR_Func::ACR_Func()
    : SyncAdapter(
          acc_family_adapter("Assetto Corsa Rally", "acr", [] { return std::make_shared<sync::RallyBridge>(); })) {}

namespace {

// The game on Steam, for when this program looks for it: app 3917090, installed in
// "steamapps/common/Assetto Corsa Rally", its process "acr.exe" or "acr-Win64-Shipping.exe".
// Nothing of the game is edited, so no places are declared.
[[maybe_unused]] constexpr const char* acr_steam_app_id = "3917090";
[[maybe_unused]] constexpr const char* acr_steam_folder = "Assetto Corsa Rally";

// Which of the two is the running game is not known for sure: either counts.
const std::vector<std::string>& acr_process_names() {
    static const std::vector<std::string> names{"acr.exe", "acr-Win64-Shipping.exe"};
    return names;
}

}  // namespace

const GameUnit acr_unit{"acr",   "ACR_Func", make_adapter<ACR_Func>, sync::acc_udp_port, sync::acc_datagram, nullptr,
                        nullptr, nullptr,    acr_process_names};

}  // namespace velmorane
