#include "core/settings/file_adapter.h"

#include "core/diagnostic.h"
#include "core/game_unit.h"
#include "core/locate/finder.h"
#include "core/platform/system.h"

namespace velmorane {

std::string expand_user(const std::string& pattern, const std::string& user) {
    static const std::string token = "{user}";
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = pattern.find(token, from)) != std::string::npos; from = at + token.size())
        out.append(pattern, from, at - from).append(user);
    return out.append(pattern, from, std::string::npos);
}

void FileAdapter::init(Shell& shell) {
    diagnostic(game_.init_trace);
    shell_ = &shell;
    shell.state().file_name = game_.file_name;
    shell.state().method = Method::udp;
    file_path_ = expand_user(game_.folder, platform::user_name());
}

void FileAdapter::refresh_msg() {
    shell().add_text_line(game_.first_line);
    shell().add_text_line(game_.shown_folder ? std::string(game_.shown_folder) : file_path_);
    // While the game asks for its file, where it is on this PC.
    if (shell().state().method == Method::udp)
        if (const auto found = best_found_file()) shell().add_text_line(found_file_entry + *found);
    shell().add_text_line(spacer);
}

void FileAdapter::alert_msg() {
    add_alert_lines(shell(), game_.quoted_alert ? quoted(game_.file_name) : std::string(game_.file_name));
}

std::optional<std::string> FileAdapter::search_file() {
    if (game_.search_trace) diagnostic("SEARCH FILE");
    const std::string file_name = game_.file_name;
    return shell().openFileNameDialog("Localisation du fichier " + file_name + " pour " + game_.label, file_name,
                                      best_found_file().value_or(file_path_));
}

std::optional<std::string> FileAdapter::best_found_file() const {
    const GameUnit* unit = shell().state().unit;
    const auto found = locate::found_files(unit ? unit->places : nullptr);
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::optional<std::string> FileAdapter::edit_setups(const std::string& /*game*/, const std::string& file,
                                                    const std::string& ip) {
    // The chosen entry's unit: the switch that made this adapter set it.
    backups_.emplace(*shell().state().unit);
    const EditOutcome outcome = edit(file, ip);
    last_edit_ok_ = outcome.ok;
    shell().add_text_line(outcome.line);
    shell().add_text_line(outcome.reason);
    report_kept_originals();
    return std::nullopt;
}

void FileAdapter::report_kept_originals() {
    if (!backups_) return;
    shell().add_text_line(backups_->console_entry());
    backups_.reset();
}

}  // namespace velmorane
