#include "core/command_line.h"

#include "core/catalogue.h"
#include "core/diagnostic.h"
#include "core/text.h"

namespace velmorane {

CommandLine classify_arguments(const std::vector<std::string>& args) {
    CommandLine line;
    for (const auto& arg : args) {
        if (arg.find('.') != std::string::npos)
            line.address = arg;
        else
            line.game = arg;
    }
    return line;
}

void report_unknown_game(Shell& shell) {
    diagnostic("Argument GAME is not recognized");
    diagnostic("Try one of the list below:");
    for (const auto& name : display_names()) diagnostic(name);

    shell.add_text_line("L'argument GAME en ligne de commande n'est pas reconnu...");
    shell.add_text_line("Essayez une option de la liste suivante:");
    for (const auto& name : display_names()) shell.add_text_line(" - " + quoted(name));
    shell.add_group({"Par exemple : Configurateur_Velmorane.exe \"Assetto Corsa Competitione\" 192.168.1.25"});
}

void report_bad_address(Shell& shell) {
    diagnostic("IP Adress is not recongnized");
    diagnostic("Try to enter a valid IP adress as argument");
    diagnostic("For Example : \"192.168.1.124\"");
    shell.add_group({
        "L'argument IP en ligne de commande n'est pas correct...",
        "Essayez d'entrer une adresse IP valide, par exemple :\"192.168.1.124\"",
    });
}

}  // namespace velmorane
