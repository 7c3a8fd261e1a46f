#include "acc.h"

#include <algorithm>

namespace velmorane {

namespace sync {

AccBridge::AccBridge(std::string page_name)
    : Bridge(9996, Pace{Duration{0}, std::chrono::milliseconds(5), std::chrono::seconds(1)},
             SessionTexts{
                 "En attente d'Assetto Corsa Competizione...",
                 "Synchronisation avec Assetto Corsa Competizione REUSSIE!",
                 "Synchronisation avec Assetto Corsa Competizione REPRISE!",
                 "SYNC ACC",
                 "Waiting For Assetto Corsa Competizione...",
                 "stop sync acc",
             }),
      page_name_(std::move(page_name)) {}

void AccBridge::open(Worker&) { map_page(); }

void AccBridge::map_page() {
    page_ = platform::SharedMemory::open(page_name_, acc_page_size, platform::SharedMemory::Access::read_only);
}

void AccBridge::close() noexcept { page_.reset(); }

void AccBridge::release_source() { page_.reset(); }

Datagram AccBridge::read() {
    if (!page_) map_page();  // released by the previous cycle, which had no data
    std::copy_n(page_->data(), acc_page_size, sample_.data());
    if (acc_packet_id(sample_) == 0) return {};
    build_acc_datagram(sample_, datagram_);
    return {datagram_.data(), datagram_.size()};
}

}  // namespace sync

ACC_Func::ACC_Func()
    : SyncAdapter({
          "INIT ACC FUNC",
          "Pour Assetto Corsa Competizione, appuyez sur le bouton \"Synchroniser\".",
          "Bonne route :)",
          [] { return std::make_shared<sync::AccBridge>(); },
      }) {}

}  // namespace velmorane
