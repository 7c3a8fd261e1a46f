#include "no_game.h"

#include <iostream>


namespace velmorane {

void NO_GAME_Func::init(Shell& shell) {
    std::cout << "INIT NO GAME FUNC" << std::endl;
    shell_ = &shell;
    shell.state().setup_file.reset();
    shell.state().method.reset();
}

void NO_GAME_Func::refresh_msg() {
    shell().add_group({"Pour commencer, s\u00e9lectionner un jeu \u00e0 rendre compatible"});
}

void NO_GAME_Func::alert_msg() { add_alert_lines(shell(), quoted("hardware_settings_config.xml")); }

}  // namespace velmorane
