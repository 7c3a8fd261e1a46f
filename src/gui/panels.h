#pragma once
// The four panels of the main window, top to bottom: the banner, the game chooser row,
// the configuration panel and the message console. Each is built once by its init
// operation; its widgets are children of the window's central widget.

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/console.h"
#include "core/game_unit.h"

namespace velmorane::gui {

class MainWindow;

// The upper carbon band and the logo.
class Top_Layout {
public:
    void init_top_layout(MainWindow& window, const QString& img_dir);

    QVBoxLayout* top_layout = nullptr;
    QVBoxLayout* banner_layout = nullptr;
    QLabel* top_cf_lab = nullptr;
    QLabel* sim_logo_lab = nullptr;
};

// The game chooser and the chosen game's picture.
class Game_Layout {
public:
    void init_game_layout(MainWindow& window, const QString& img_dir);
    // The switch, for the chooser's current entry.
    void refresh_game();
    // Throws for a key that no catalogue entry has.
    void show_game_picture(const std::string& image_key);

    QHBoxLayout* game_layout = nullptr;
    QComboBox* game_cb = nullptr;
    QLabel* game_img_lab = nullptr;
    QStringList game_list;

private:
    MainWindow* window_ = nullptr;
    std::map<std::string, QString> pictures_;  // image key -> markup
};

// Parent of the open-file dialogs; never shown.
class Browser : public QWidget {
public:
    explicit Browser(QWidget* parent);

    // The chosen file's path with "/" separators, or none when the user cancels.
    std::optional<std::string> openFileNameDialog(const std::string& advice, const std::string& searched_file,
                                                  const std::string& file_path);

    // Tests answer here in the user's place, given the caption, the filter and the start
    // folder; while it is set, no dialog is shown.
    std::function<std::optional<std::string>(const std::string& advice, const std::string& filter,
                                             const std::string& start_folder)>
        stand_in;
};

// The rows between the chooser and the console: the simulator address, the chosen file and
// the action buttons of the chosen game.
class Config_Layout {
public:
    void init_config_layout(MainWindow& window, const QString& img_dir);
    void fill_config_layout(const std::string& display_name);
    void display_file();
    void get_simu_ip();
    void set_config_but();
    void set_sync_but();

    // Handlers.
    void search();
    void config_file();
    void sync_func();
    void info_ip();
    void alert_ip_msg();
    void memorize_path(const QString& text);

    // The link check of the chosen game (core/link_check.h), for the simulator `address` when
    // there is one and the game's `file` (else the one found on this PC), shown as the hint
    // (tool tip) of the rows' address field and action buttons; none for a game without one.
    void show_link_check(const std::optional<std::string>& address, const std::optional<std::string>& file);
    // The hint shown, "" when none.
    QString link_hint;

    Rows cmd_type = Rows::none;     // the rows shown
    std::optional<std::string> ip;  // the address last seen by the check
    bool ip_valid = false;
    QString network_prefix;
    // The address kept from an earlier run (remembered_address.h): the text every address field
    // starts with in place of the network prefix; empty when none was kept.
    QString remembered_address;
    // Why the kept address could not be read, for the console once it is built; none.
    std::optional<std::string> remembered_problem;
    // The last address that passed the check, this run or kept from an earlier one; none.
    std::optional<std::string> last_valid_address;
    QString red, yellow, green;  // lamp markups
    Browser* browse = nullptr;

    QVBoxLayout* config_layout = nullptr;
    QHBoxLayout* browse_layout = nullptr;    // upper row
    QHBoxLayout* config_layout_2 = nullptr;  // lower row

    // Widgets of the rows shown now; null when these rows do not have them.
    QLineEdit* path_le = nullptr;
    QPushButton* br_but = nullptr;
    QLineEdit* ip_le = nullptr;
    QPushButton* question_but = nullptr;
    QPushButton* ipg_but = nullptr;
    QPushButton* config_but = nullptr;
    QPushButton* sync_but = nullptr;
    QLabel* disp_lab = nullptr;

private:
    void fill_no_game();
    void fill_udp_tools();
    void fill_sync_tools();
    void clear_rows();
    QLineEdit* address_field();
    QPushButton* button(const char* object_name, const QString& text);

    MainWindow* window_ = nullptr;
};

// The console framed by two red lines, and the lower band.
class Bottom_Layout {
public:
    void init_bottom_layout(MainWindow& window, const QString& img_dir);
    // GUI thread; the window hands over the lines of other threads.
    void add_text_line(const std::optional<std::string>& text);

    ConsoleLog datalist;
    QHBoxLayout* bottom_layout = nullptr;
    QVBoxLayout* info_layout = nullptr;
    QLabel* top_rl_lab = nullptr;
    QLabel* info_lab = nullptr;
    QLabel* bot_rl_lab = nullptr;
    QLabel* top_cf_lab_2 = nullptr;
};

}  // namespace velmorane::gui
