#pragma once
// Adapters that tests put in place of the catalogue's, so that the window's handling of "udp"
// and "sync" games can be exercised without touching any game file or network.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/adapter.h"
#include "core/catalogue.h"
#include "core/console.h"
#include "core/games/no_game/no_game.h"

namespace velmorane::testing {

// What the adapters were asked, across every adapter made for one test.
struct AdapterCalls {
    struct Edit {
        std::string game, file, ip;
    };
    std::vector<Edit> edits;
    std::vector<std::string> syncs;   // addresses given to sync_mgr
    std::vector<std::string> alerts;  // display names
};

struct TestAdapterSetup {
    std::string display_name;
    Method method = Method::udp;
    std::string default_folder;  // where its file dialog starts
    std::optional<std::string> edit_result;
    std::function<void(Shell&)> on_init;  // runs at the end of init
    std::function<void(Shell&)> on_edit;  // runs inside edit_setups, before the call is noted
};

inline const std::string test_file_name = "hardware_settings_config.xml";

class TestAdapter : public Adapter {
public:
    TestAdapter(TestAdapterSetup setup, std::shared_ptr<AdapterCalls> calls)
        : setup_(std::move(setup)), calls_(std::move(calls)) {}

    void init(Shell& shell) override {
        shell_ = &shell;
        shell.state().method = setup_.method;
        if (setup_.method == Method::udp)
            shell.state().file_name = test_file_name;
        else
            shell.state().setup_file.reset();
        if (setup_.on_init) setup_.on_init(shell);
    }
    void refresh_msg() override {
        shell().add_text_line(greeting(setup_.display_name));
        shell().add_text_line(spacer);
    }
    void alert_msg() override {
        calls_->alerts.push_back(setup_.display_name);
        add_alert_lines(shell(), quoted(test_file_name));
    }
    std::optional<std::string> search_file() override {
        return shell().openFileNameDialog("Localisation du fichier " + test_file_name + " pour " + setup_.display_name,
                                          test_file_name, setup_.default_folder);
    }
    std::optional<std::string> edit_setups(const std::string& game, const std::string& file,
                                           const std::string& ip) override {
        if (setup_.on_edit) setup_.on_edit(shell());
        calls_->edits.push_back({game, file, ip});
        return setup_.edit_result;
    }
    void sync_mgr(const std::string& ip) override {
        calls_->syncs.push_back(ip);
        running_ = !running_;
        shell().set_sync_caption(running_ ? "Arr\u00eater la synchronisation" : "Synchroniser");
        if (!running_) shell().set_lamp(Lamp::red);
    }

    bool sync_running() const override { return running_; }

    static std::string greeting(const std::string& display_name) { return "Test adapter for " + display_name; }

private:
    TestAdapterSetup setup_;
    std::shared_ptr<AdapterCalls> calls_;
    bool running_ = false;
};

// While it lives, every catalogue entry but the no-game one is served by a TestAdapter with
// the entry's method. setup() changes how the adapters made afterwards behave.
class TestAdapters {
public:
    TestAdapters() : calls(std::make_shared<AdapterCalls>()) {
        for (const auto& entry : games()) {
            if (&entry.unit == &no_game_unit) continue;
            TestAdapterSetup& s = setups_[entry.display_name];
            s.display_name = entry.display_name;
            s.method = entry.method;
            set_adapter_stand_in(entry.unit, [&s, calls = calls] { return std::make_shared<TestAdapter>(s, calls); });
        }
    }
    ~TestAdapters() {
        for (const auto& entry : games()) set_adapter_stand_in(entry.unit, nullptr);
    }
    TestAdapters(const TestAdapters&) = delete;
    TestAdapters& operator=(const TestAdapters&) = delete;

    TestAdapterSetup& setup(const std::string& display_name) { return setups_.at(display_name); }

    std::shared_ptr<AdapterCalls> calls;

private:
    std::map<std::string, TestAdapterSetup> setups_;
};

}  // namespace velmorane::testing
