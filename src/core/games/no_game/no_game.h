#pragma once
// "Sélectionnez un jeu": the entry chosen at start. A greeting, and no rows.

#include "core/adapter.h"
#include "core/game_unit.h"

namespace velmorane {

// Its display name: the chooser's first entry, and the one an adapter passes through to run the
// game switch again for its own game.
inline const char* const no_game_name = "S\u00e9lectionnez un jeu";

class NO_GAME_Func : public Adapter {
public:
    void init(Shell& shell) override;
    void refresh_msg() override;
};

extern const GameUnit no_game_unit;

}  // namespace velmorane
