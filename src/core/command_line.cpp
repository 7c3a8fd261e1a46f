#include "command_line.h"

#include <iostream>

#include "adapter.h"
#include "catalogue.h"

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
    std::cout << "Argument GAME is not recognized" << '\n' << "Try one of the list below:" << '\n';
    for (const auto& name : display_names()) std::cout << name << '\n';
    std::cout << std::flush;

    shell.add_text_line("L'argument GAME en ligne de commande n'est pas reconnu...");
    shell.add_text_line("Essayez une option de la liste suivante:");
    for (const auto& name : display_names()) shell.add_text_line(" - " + quoted(name));
    shell.add_group({"Par exemple : Configurateur_Velmorane.exe \"Assetto Corsa Competitione\" 192.168.1.25"});
}

void report_bad_address(Shell& shell) {
    std::cout << "IP Adress is not recongnized" << '\n'
              << "Try to enter a valid IP adress as argument" << '\n'
              << "For Example : \"192.168.1.124\"" << std::endl;
    shell.add_group({
        "L'argument IP en ligne de commande n'est pas correct...",
        "Essayez d'entrer une adresse IP valide, par exemple :\"192.168.1.124\"",
    });
}

}  // namespace velmorane
