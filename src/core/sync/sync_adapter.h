#pragma once
// The adapter of a game that synchronises: its greeting, and a session around its bridge.

#include <functional>
#include <memory>
#include <string>

#include "core/adapter.h"
#include "core/sync/session.h"

namespace velmorane::sync {

class SyncAdapter : public Adapter {
public:
    struct Description {
        std::string init_diagnostic;  // standard output at init; empty: none
        std::string first_line;       // the greeting's first line
        std::string farewell;         // the greeting's closing line
        std::function<std::shared_ptr<Bridge>()> make_bridge;
    };

    explicit SyncAdapter(Description description);

    // Method "sync", no file; a stopped session around a new bridge.
    void init(Shell& shell) override;
    // The game's line, the two lines on staying in synchronisation, the farewell, spacer.
    void refresh_msg() override;
    void sync_mgr(const std::string& ip) override;
    bool sync_interrupted() const override { return session_ && session_->interrupted(); }
    bool sync_running() const override { return session_ && session_->running(); }

    // The session, once init has run.
    Session& session() { return *session_; }

private:
    Description description_;
    std::unique_ptr<Session> session_;
};

}  // namespace velmorane::sync
