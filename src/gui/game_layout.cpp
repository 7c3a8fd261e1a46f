#include <iostream>
#include <stdexcept>

#include "core/catalogue.h"
#include "core/game_switch.h"
#include "images.h"
#include "main_window.h"
#include "rows.h"

namespace velmorane::gui {

void Game_Layout::init_game_layout(MainWindow& window, const QString& img_dir) {
    std::cout << "INIT Game Layout" << std::endl;
    window_ = &window;
    QWidget* parent = window.main_vertical_layout;

    game_layout = new QHBoxLayout;
    game_layout->setObjectName(QStringLiteral("game_layout"));

    game_cb = new QComboBox(parent);
    game_cb->setObjectName(QStringLiteral("game_cb"));
    game_cb->setMinimumHeight(30);
    for (const auto& entry : games()) {
        const QString name = QString::fromUtf8(entry.display_name);
        game_list << name;
        game_cb->addItem(name);
        pictures_[entry.unit.image_key] =
            image_markup(image_file(img_dir, QString::fromLatin1(entry.unit.image_key)), /*centred=*/true, 0, 80);
    }

    game_img_lab = new QLabel(parent);
    game_img_lab->setObjectName(QStringLiteral("game_img_lab"));
    game_img_lab->setMinimumSize(0, 100);
    game_img_lab->setMaximumSize(1000, 100);
    game_img_lab->setText(pictures_.at(games().front().unit.image_key));
    fill_row(game_layout, {gap, game_cb, gap, game_img_lab, gap});

    // Connected only now: filling the chooser runs no switch.
    QObject::connect(game_cb, &QComboBox::currentTextChanged, game_cb, [this] { refresh_game(); });
    std::cout << "Game layout init ended" << std::endl;
}

void Game_Layout::refresh_game() {
    velmorane::refresh_game(*window_, game_cb->currentText().toStdString());
    // The address the panel last judged valid, if any.
    if (Config_Layout* panel = window_->config_layout.get())
        panel->show_link_check(panel->ip_valid ? panel->ip : std::nullopt, std::nullopt);
}

void Game_Layout::show_game_picture(const std::string& image_key) {
    const auto picture = pictures_.find(image_key);
    if (picture == pictures_.end()) throw std::runtime_error("no picture for " + image_key);
    game_img_lab->setText(picture->second);
}

}  // namespace velmorane::gui
