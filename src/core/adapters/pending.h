#pragma once
#include <stdexcept>
#include <string>

#include "../adapter.h"

namespace velmorane {

// Stands for an adapter that this build does not have yet: its init fails, so the
// switch reports "Fonctionnalité à développer !!!".
class PendingAdapter : public Adapter {
public:
    explicit PendingAdapter(std::string name) : name_(std::move(name)) {}
    void init(Shell& shell) override {
        shell_ = &shell;
        throw std::runtime_error(name_ + " is not available in this build");
    }
    void refresh_msg() override {}
    void alert_msg() override { add_alert_lines(shell(), quoted("hardware_settings_config.xml")); }

private:
    std::string name_;
};

}  // namespace velmorane
