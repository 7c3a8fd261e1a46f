// The upper band with the logo, and the console framed by red lines above the lower band.
#include <QSpacerItem>

#include <iostream>

#include "images.h"
#include "main_window.h"

namespace velmorane::gui {

namespace {

// A label showing one picture at its natural size, as tall as the picture.
QLabel* band_label(QWidget* parent, const char* object_name, const QString& picture, int height) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(object_name));
    label->setMinimumSize(0, height);
    label->setMaximumSize(QWIDGETSIZE_MAX, height);
    label->setText(image_markup(picture));
    return label;
}

}  // namespace

void Top_Layout::init_top_layout(MainWindow& window, const QString& img_dir) {
    std::cout << "INIT TOP FRAME" << std::endl;
    QWidget* parent = window.main_vertical_layout;
    top_layout = new QVBoxLayout;
    top_layout->setObjectName(QStringLiteral("top_layout"));
    banner_layout = new QVBoxLayout;
    banner_layout->setObjectName(QStringLiteral("banner_layout"));

    top_cf_lab = band_label(parent, "top_cf_lab", image_file(img_dir, QStringLiteral("cf_band.png")), 56);
    banner_layout->addWidget(top_cf_lab);

    sim_logo_lab = new QLabel(parent);
    sim_logo_lab->setObjectName(QStringLiteral("sim_logo_lab"));
    sim_logo_lab->setFixedHeight(110);
    sim_logo_lab->setText(
        image_markup(image_file(img_dir, QStringLiteral("Velmorane couleur hz@4x.png")), /*centred=*/true, 0, 90));
    banner_layout->addWidget(sim_logo_lab);

    top_layout->addLayout(banner_layout);
}

void Bottom_Layout::init_bottom_layout(MainWindow& window, const QString& img_dir) {
    std::cout << "INIT BOTTOM LAYOUT" << std::endl;
    QWidget* parent = window.main_vertical_layout;
    datalist = ConsoleLog{};

    bottom_layout = new QHBoxLayout;
    bottom_layout->setObjectName(QStringLiteral("bottom_layout"));
    bottom_layout->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    info_layout = new QVBoxLayout;
    info_layout->setObjectName(QStringLiteral("info_layout"));
    bottom_layout->addLayout(info_layout);
    bottom_layout->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));

    const QString red_line = image_file(img_dir, QStringLiteral("red_line.png"));
    top_rl_lab = band_label(parent, "top_rl_lab", red_line, 25);
    info_layout->addWidget(top_rl_lab);

    info_lab = new QLabel(parent);
    info_lab->setObjectName(QStringLiteral("info_lab"));
    info_lab->setTextFormat(Qt::PlainText);
    info_lab->setMinimumHeight(220);
    info_lab->setMaximumHeight(1200);
    info_lab->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    const std::string version = window.state().version;
    add_text_line("Configurateur de jeux PC pour compatibilit\u00e9 Velmorane - v" + version);
    add_text_line(spacer);
    add_text_line("Cet utilitaire effectue des modifications en accord avec l'\u00e9diteur du jeu.");
    add_text_line("Il permet d'automatiser ces modifications pour interfacer les produits Velmorane,");
    add_text_line("plut\u00f4t que de devoir les faire manuellement.");
    add_text_line(spacer);
    add_text_line(spacer);
    info_layout->addWidget(info_lab);

    bot_rl_lab = band_label(parent, "bot_rl_lab", red_line, 25);
    info_layout->addWidget(bot_rl_lab);

    window.main_layout->addLayout(bottom_layout);
    top_cf_lab_2 = band_label(parent, "top_cf_lab_2", image_file(img_dir, QStringLiteral("cf_band.png")), 56);
    window.main_layout->addWidget(top_cf_lab_2);
}

void Bottom_Layout::add_text_line(const std::optional<std::string>& text) {
    if (!text) return;
    datalist.add(*text);
    info_lab->setText(QString::fromStdString(datalist.text()));
}

}  // namespace velmorane::gui
