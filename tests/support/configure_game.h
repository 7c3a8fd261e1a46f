#pragma once
// "Configurer" in core tests: a game's own adapter on a file, as the panel runs it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_host.h"

namespace velmorane::testing {

// The console entries that "Configurer" adds for `game` on `path`. The file adapters write
// their entries themselves, so edit_setups returns none.
inline std::vector<std::string> configure_game(const std::string& game, const std::string& path,
                                               const std::string& ip = "192.168.1.52") {
    FakeHost host;
    refresh_game(host, game);
    host.lines.clear();
    // Held, as the panel holds it: an adapter that chooses its game again is replaced meanwhile.
    const auto adapter = host.state().core;
    EXPECT_EQ(adapter->edit_setups(game, path, ip), std::nullopt);
    return host.lines;
}

}  // namespace velmorane::testing
