#pragma once
#include "../adapter.h"

namespace velmorane {

// Serves "Sélectionnez un jeu": a greeting, and no rows.
class NO_GAME_Func : public Adapter {
public:
    void init(Shell& shell) override;
    void refresh_msg() override;
    void alert_msg() override;
};

}  // namespace velmorane
