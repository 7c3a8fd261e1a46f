#include "r3e.h"

#include <algorithm>

#include "../platform/shared_memory.h"

namespace velmorane {

namespace sync {

R3eBridge::R3eBridge(std::string page_name)
    : Bridge(17035, Pace{Duration{0}, std::chrono::milliseconds(9), std::chrono::seconds(1)},
             SessionTexts{
                 "En attente d'RaceRoom Racing Experience...",
                 "Synchronisation avec RaceRoom Racing Experience REUSSIE!",
                 "Synchronisation avec RaceRoom Racing Experience REPRISE!",
                 "SYNC R3e",
                 "UserWarning : Waiting For r3e...",
                 "stop sync r3e",
             }),
      page_name_(std::move(page_name)) {}

Datagram R3eBridge::read() {
    {
        const auto page = platform::SharedMemory::open(page_name_, r3e_page_size,
                                                       platform::SharedMemory::Access::read_only);
        // Only the part that holds the fields read: each page of memory touched in a fresh
        // mapping costs a fault, and the rest of the 40 KB is never used.
        std::copy_n(page.data(), r3e_sample_size, sample_.data());
    }
    build_r3e_datagram(sample_, datagram_);
    if (!r3e_has_data(datagram_)) return {};
    return {datagram_.data(), datagram_.size()};
}

}  // namespace sync

R3E_Func::R3E_Func()
    : SyncAdapter({
          "",
          "Pour RaceRoom Racing Experience, appuyez sur le bouton \"Synchroniser\".",
          "Bonne route :)",
          [] { return std::make_shared<sync::R3eBridge>(); },
      }) {}

}  // namespace velmorane
