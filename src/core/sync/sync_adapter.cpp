#include "core/sync/sync_adapter.h"

namespace velmorane::sync {

SyncAdapter::SyncAdapter(Description description) : description_(std::move(description)) {}

void SyncAdapter::init(Shell& shell) {
    diagnostic(description_.init_diagnostic);
    shell_ = &shell;
    shell.state().setup_file.reset();
    shell.state().method = Method::sync;
    session_ = std::make_unique<Session>(shell, description_.make_bridge());
}

void SyncAdapter::refresh_msg() {
    shell().add_group({
        description_.first_line,
        "Le Configurateur Velmorane doit rester en synchronisation tout au long de votre session",
        "pour que votre simulateur Velmorane fonctionne.",
        description_.farewell,
    });
}

void SyncAdapter::sync_mgr(const std::string& ip) { session_->sync_mgr(ip); }

}  // namespace velmorane::sync
