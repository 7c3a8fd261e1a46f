#pragma once
// Assetto Corsa Rally: Competizione's 772-byte datagram, read from the page the game publishes
// under Competizione's name, "Local\acpmf_physics". The game's page may be shorter than
// Competizione's: it is read from 580 bytes up (Assetto Corsa's size), as far as it goes, the
// values past its end taken as 0.

#include <cstddef>
#include <string>

#include "core/games/acc/acc.h"

namespace velmorane {

namespace sync {

// The least page the bridge reads: Assetto Corsa's, the shortest of the family's.
constexpr std::size_t rally_least_page_size = 580;

class RallyBridge : public AccBridge {
public:
    // Tests give a page of their own name.
    explicit RallyBridge(std::string page_name = "Local\\acpmf_physics");
};

}  // namespace sync

class ACR_Func : public sync::SyncAdapter {
public:
    ACR_Func();
};

extern const GameUnit acr_unit;

}  // namespace velmorane
