#include "core/games/no_game/no_game.h"

#include "core/diagnostic.h"

namespace velmorane {

void NO_GAME_Func::init(Shell& shell) {
    diagnostic("INIT NO GAME FUNC");
    shell_ = &shell;
    shell.state().setup_file.reset();
    shell.state().method.reset();
}

void NO_GAME_Func::refresh_msg() {
    shell().add_group({"Pour commencer, s\u00e9lectionner un jeu \u00e0 rendre compatible"});
}

const GameUnit no_game_unit{"no_game", "NO_GAME_Func", make_adapter<NO_GAME_Func>,
                            0,         nullptr,        [] { return Rows::none; }};

}  // namespace velmorane
