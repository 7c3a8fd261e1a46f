#pragma once
// "Sélectionnez un jeu": the entry chosen at start. A greeting, and no rows.

#include "core/adapter.h"
#include "core/game_unit.h"

namespace velmorane {

class NO_GAME_Func : public Adapter {
public:
    void init(Shell& shell) override;
    void refresh_msg() override;
};

extern const GameUnit no_game_unit;

}  // namespace velmorane
