#pragma once
// The program's single window: the hub through which the panels and the game adapters
// reach each other and the shared state.

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/game_watcher.h"
#include "core/shell.h"
#include "panels.h"

namespace velmorane::gui {

class MainWindow : public QMainWindow, public Host {
public:
    MainWindow();
    ~MainWindow() override;

    // Builds the window and its panels top to bottom, then applies the command line (the
    // process arguments after the program name). `app_dir` holds img/, tools/ and Datas/.
    void setupUi(const std::vector<std::string>& args, const std::string& app_dir);

    // Console. On the GUI thread an entry is applied at once, unless entries or tasks handed
    // over earlier by other threads are still queued: it then queues behind them, so the
    // console always shows entries in the order of the calls. A queued task that adds
    // entries applies them at once, in its turn.
    using Shell::add_text_line;
    void add_text_line(const std::string& text) override;
    void post(std::function<void()> task) override;

    std::optional<std::string> openFileNameDialog(const std::string& advice, const std::string& searched_file,
                                                  const std::string& file_path) override;
    void set_sync_caption(const std::string& caption) override;
    void set_lamp(Lamp lamp) override;
    void set_address_enabled(bool enabled) override;
    void set_address_text(const std::string& text) override;
    void set_chooser_enabled(bool enabled) override;
    void select_game(const std::string& display_name) override;

    void fill_config_layout(const std::string& display_name) override;
    void display_file() override;
    void show_game_picture(const std::string& image_key) override;

    // --- The notification area ---
    // Its icon shows the lamp's colour, its tooltip the game and its state; its menu opens the
    // window, turns watching for games on and off, sets the start with the computer, and quits.
    // Without a notification area (`available` false) the window stays as it is and the two
    // choices are greyed, the reason in their tooltip. setupUi calls it with the desktop's answer.
    void use_notification_area(bool available);
    // Watching for games (GameWatcher), polled every GameWatcher::interval. On needs an address
    // that passed the check; without one, the console says so and it stays off.
    void set_watching(bool on);
    bool watching() const { return watcher_ != nullptr; }
    // Start with the computer, as the menu's choice does; a failure is told in the console.
    void set_autostart(bool on);
    // A command line handed over by a later start of the program: the window comes to the front
    // and the command line is applied as at start ("--tray": watching on, the window left as it is).
    void take_command_line(std::vector<std::string> args);
    // "Quitter": watching off, the running session stopped as "Arrêter la synchronisation" does,
    // then the event loop ends.
    void quit();
    // Brings the window to the front.
    void bring_to_front();

    QSystemTrayIcon* tray = nullptr;
    QMenu* tray_menu = nullptr;
    QAction* open_action = nullptr;
    QAction* watch_action = nullptr;
    QAction* autostart_action = nullptr;
    QAction* quit_action = nullptr;
    bool told_about_tray = false;  // the balloon said once that the program stays there

    QWidget* main_vertical_layout = nullptr;
    QVBoxLayout* main_layout = nullptr;
    std::unique_ptr<Top_Layout> top_layout;
    std::unique_ptr<Game_Layout> game_layout;
    std::unique_ptr<Config_Layout> config_layout;
    std::unique_ptr<Bottom_Layout> bottom_layout;

protected:
    // With watching on and a notification area, closing the window leaves the program there.
    void closeEvent(QCloseEvent* event) override;

private:
    void build_tray();
    void update_tray();
    void apply_command_line(const CommandLine& line);
    void show_line(const std::string& text);
    void enqueue(std::function<void()> task);
    void run_queued();

    std::mutex queue_mutex_;
    std::deque<std::function<void()>> queue_;  // handed over, not yet run
    bool run_scheduled_ = false;               // guarded by queue_mutex_
    bool in_queued_task_ = false;              // GUI thread only

    std::unique_ptr<GameWatcher> watcher_;
    QTimer* watch_timer_ = nullptr;
    bool tray_available_ = false;
    Lamp lamp_ = Lamp::red;
};

}  // namespace velmorane::gui
