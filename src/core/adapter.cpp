#include "adapter.h"

#include "console.h"

namespace velmorane {

std::string quoted(const std::string& text) { return '"' + text + '"'; }

void add_alert_lines(Shell& shell, const std::string& file_entry) {
    shell.add_text_line(std::string("Veuillez s\u00e9lectionner le fichier de configuration \u00e0 modifier."));
    shell.add_text_line(std::string("Appuyez sur \"Rechercher\", et s\u00e9lectionner le fichier suivant:"));
    shell.add_text_line(file_entry);
    shell.add_text_line(spacer);
}

}  // namespace velmorane
