#include "core/adapter.h"

namespace velmorane {

void add_alert_lines(Shell& shell, const std::string& file_entry) {
    shell.add_group({
        "Veuillez s\u00e9lectionner le fichier de configuration \u00e0 modifier.",
        "Appuyez sur \"Rechercher\", et s\u00e9lectionner le fichier suivant:",
        file_entry,
    });
}

void Adapter::alert_msg() { add_alert_lines(shell(), quoted("hardware_settings_config.xml")); }

}  // namespace velmorane
