#include "sync_adapter.h"

#include "../console.h"

namespace velmorane::sync {

SyncAdapter::SyncAdapter(Description description) : description_(std::move(description)) {}

void SyncAdapter::init(Shell& shell) {
    diagnostic(description_.init_diagnostic);
    shell_ = &shell;
    shell.state().setup_file.reset();
    shell.state().method = "sync";
    session_ = std::make_unique<Session>(shell, description_.make_bridge());
}

void SyncAdapter::refresh_msg() {
    shell().add_text_line(description_.first_line);
    shell().add_text_line(
        std::string("Le Configurateur Velmorane doit rester en synchronisation tout au long de votre session"));
    shell().add_text_line(std::string("pour que votre simulateur Velmorane fonctionne."));
    shell().add_text_line(description_.farewell);
    shell().add_text_line(spacer);
}

void SyncAdapter::alert_msg() { add_alert_lines(shell(), quoted("hardware_settings_config.xml")); }

void SyncAdapter::sync_mgr(const std::string& ip) { session_->sync_mgr(ip); }

}  // namespace velmorane::sync
