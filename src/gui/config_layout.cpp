#include <QFileDialog>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <iostream>

#include "core/adapter.h"
#include "core/address.h"
#include "core/catalogue.h"
#include "core/file_choice.h"
#include "core/games/no_game/no_game.h"
#include "core/link_check.h"
#include "core/platform/system.h"
#include "core/remembered_address.h"
#include "images.h"
#include "main_window.h"
#include "rows.h"

namespace velmorane::gui {

namespace {

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// --- Browser ---------------------------------------------------------------------------------

Browser::Browser(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("browse"));
    hide();
}

std::optional<std::string> Browser::openFileNameDialog(const std::string& advice, const std::string& searched_file,
                                                       const std::string& file_path) {
    const std::string start = dialog_start_folder(file_path);
    std::optional<std::string> chosen;
    if (stand_in) {
        chosen = stand_in(advice, searched_file, start);
    } else {
        const QString file = QFileDialog::getOpenFileName(
            this, QString::fromStdString(advice), QString::fromStdString(start), QString::fromStdString(searched_file));
        if (!file.isEmpty()) chosen = file.toStdString();
    }
    if (chosen) std::cout << *chosen << std::endl;
    return chosen;
}

// --- Building --------------------------------------------------------------------------------

void Config_Layout::init_config_layout(MainWindow& window, const QString& img_dir) {
    std::cout << "INIT CONFIG LAYOUT" << std::endl;
    window_ = &window;
    SharedState& st = window.state();
    auto lamp = [&](const char* name) {
        return image_markup(image_file(img_dir, QString::fromLatin1(name)), false, 117, 40);
    };
    red = lamp("red.png");
    green = lamp("green.png");
    yellow = lamp("yellow.png");

    st.game_name = window.game_layout->game_cb->currentText().toStdString();
    st.core = std::make_shared<NO_GAME_Func>();
    st.core->init(window);

    browse = new Browser(&window);
    st.setup_file.reset();
    ip.reset();
    ip_valid = false;

    network_prefix = QString::fromStdString(velmorane::network_prefix(platform::host_ipv4()));
    const RememberedAddress kept = read_remembered_address(platform::state_folder());
    remembered_problem = kept.problem;
    last_valid_address = kept.address;
    remembered_address = kept.address ? QString::fromStdString(*kept.address) : QString();

    config_layout = new QVBoxLayout;
    config_layout->setObjectName(QStringLiteral("config_layout"));
    browse_layout = new QHBoxLayout;
    browse_layout->setObjectName(QStringLiteral("browse_layout"));
    config_layout_2 = new QHBoxLayout;
    config_layout_2->setObjectName(QStringLiteral("config_layout_2"));
    config_layout->addLayout(browse_layout);
    config_layout->addLayout(config_layout_2);
    fill_config_layout(st.game_name);
}

void Config_Layout::fill_config_layout(const std::string& display_name) {
    clear_rows();
    const auto index = find_game(display_name);
    switch (index ? games()[*index].rows() : Rows::file) {
        case Rows::none: fill_no_game(); break;
        case Rows::file: fill_udp_tools(); break;
        case Rows::sync: fill_sync_tools(); break;
    }
    // A field that starts with an address that once passed the check is judged at once, so that
    // its button is ready.
    if (ip_le && !remembered_address.isEmpty()) get_simu_ip();
}

void Config_Layout::clear_rows() {
    // The handler that asked for the rebuild may belong to one of these widgets: they go once
    // control is back in the event loop, and meanwhile are hidden and deaf.
    for (QBoxLayout* row : {static_cast<QBoxLayout*>(browse_layout), static_cast<QBoxLayout*>(config_layout_2)}) {
        while (QLayoutItem* item = row->takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                widget->disconnect();
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
    }
    path_le = ip_le = nullptr;
    br_but = question_but = ipg_but = config_but = sync_but = nullptr;
    disp_lab = nullptr;
}

QPushButton* Config_Layout::button(const char* object_name, const QString& text) {
    auto* b = new QPushButton(text, window_->main_vertical_layout);
    b->setObjectName(QString::fromLatin1(object_name));
    return b;
}

QLineEdit* Config_Layout::address_field() {
    auto* field = new QLineEdit(window_->main_vertical_layout);
    field->setObjectName(QStringLiteral("ip_le"));
    field->setMinimumSize(300, 40);
    field->setMaximumSize(3000, 40);
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9_.]+")), field));
    // The start text goes in before the check is connected.
    field->setText(remembered_address.isEmpty() ? network_prefix : remembered_address);
    QObject::connect(field, &QLineEdit::textChanged, field, [this] { get_simu_ip(); });
    return field;
}

void Config_Layout::fill_no_game() { cmd_type = Rows::none; }

void Config_Layout::fill_udp_tools() {
    cmd_type = Rows::file;
    path_le = new QLineEdit(window_->main_vertical_layout);
    path_le->setObjectName(QStringLiteral("path_le"));
    path_le->setMinimumHeight(40);
    path_le->setText(QString::fromStdString(path_placeholder));
    br_but = button("br_but", QStringLiteral("Rechercher"));
    br_but->setMinimumHeight(40);
    fill_row(browse_layout, {gap, path_le, gap, br_but, gap});

    ip_le = address_field();
    question_but = button("question_but", QStringLiteral("?"));
    question_but->setMaximumSize(30, 40);
    config_but = button("config_but", QStringLiteral("Configurer"));
    config_but->setMaximumSize(150, 40);
    config_but->setEnabled(false);
    // One width for the two buttons of the right column, so that they line up.
    const int column = std::max(br_but->sizeHint().width(), config_but->sizeHint().width());
    br_but->setMinimumWidth(column);
    config_but->setMinimumWidth(column);
    fill_row(config_layout_2, {gap, ip_le, gap, question_but, gap, config_but, gap});

    QObject::connect(path_le, &QLineEdit::textChanged, path_le, [this](const QString& text) { memorize_path(text); });
    QObject::connect(br_but, &QPushButton::clicked, br_but, [this] { search(); });
    QObject::connect(question_but, &QPushButton::clicked, question_but, [this] { info_ip(); });
    QObject::connect(config_but, &QPushButton::clicked, config_but, [this] { config_file(); });
    // A disabled button ignores the click.
    QObject::connect(ip_le, &QLineEdit::returnPressed, ip_le, [this] { config_but->click(); });
}

void Config_Layout::fill_sync_tools() {
    cmd_type = Rows::sync;
    ip_le = address_field();
    ipg_but = button("ipg_but", QStringLiteral("?"));
    ipg_but->setMaximumSize(30, 40);
    fill_row(browse_layout, {gap, ip_le, ipg_but, gap});

    sync_but = button("sync_but", QStringLiteral("Synchroniser"));
    sync_but->setMinimumSize(300, 40);
    sync_but->setMaximumSize(3000, 40);
    sync_but->setEnabled(false);
    disp_lab = new QLabel(window_->main_vertical_layout);
    disp_lab->setObjectName(QStringLiteral("disp_lab"));
    disp_lab->setStyleSheet(QStringLiteral("background: '#ffffff'"));
    disp_lab->setFixedSize(117, 40);
    disp_lab->setText(red);
    fill_row(config_layout_2, {gap, sync_but, gap, disp_lab, gap});

    QObject::connect(ipg_but, &QPushButton::clicked, ipg_but, [this] { info_ip(); });
    // The release starts or stops the session, not the click.
    QObject::connect(sync_but, &QPushButton::released, sync_but, [this] { sync_func(); });
    QObject::connect(ip_le, &QLineEdit::returnPressed, ip_le, [this] { sync_but->click(); });
}

// --- The address and the buttons --------------------------------------------------------------

void Config_Layout::get_simu_ip() {
    if (!ip_le) return;
    ip = ip_le->text().toStdString();
    ip_valid = address_valid(*ip);
    if (ip_valid) {
        last_valid_address = ip;
        remember_address(platform::state_folder(), *ip);
    }
    if (cmd_type == Rows::sync)
        set_sync_but();
    else
        set_config_but();
}

void Config_Layout::set_config_but() {
    if (config_but) config_but->setEnabled(ip_valid && window_->state().setup_file.has_value());
}

void Config_Layout::set_sync_but() {
    if (sync_but) sync_but->setEnabled(ip_valid);
}

// --- The chosen file -------------------------------------------------------------------------

void Config_Layout::display_file() {
    const SharedState& st = window_->state();
    if (st.method != Method::udp) {
        std::cout << st.game_name << " : No config file for this game..." << std::endl;
        return;
    }
    if (st.setup_file) {
        if (path_le) path_le->setText(QString::fromStdString(shown_path(*st.setup_file)));
    } else {
        if (path_le) path_le->setText(QString::fromStdString(path_placeholder));
        set_config_but();
    }
}

void Config_Layout::memorize_path(const QString& text) {
    // The field is for display only: what the user types there is noted, never used.
    const QStringList parts = text.split(QLatin1Char('/'));
    const auto& file_name = window_->state().file_name;
    std::cout << "Path field: " << text.toStdString() << std::endl;
    std::cout << "Parts: " << parts.join(QStringLiteral(" | ")).toStdString() << std::endl;
    std::cout << "Names the file asked for: " << (file_name && parts.last().toStdString() == *file_name ? "yes" : "no")
              << std::endl;
}

// --- Handlers ----------------------------------------------------------------------------------

void Config_Layout::search() {
    SharedState& st = window_->state();
    if (!contains(st.file_config_list, st.game_name)) {
        std::cout << st.game_name << " : no file to search for" << std::endl;
        return;
    }
    const auto core = st.core;
    std::optional<std::string> chosen;
    try {
        chosen = core->search_file();
    } catch (const std::exception& e) {
        std::cout << "File search failed: " << e.what() << std::endl;
    }
    st.setup_file = chosen;
    if (chosen) {
        display_file();
        set_config_but();
        window_->add_group({chosen_file_entry + *chosen});
    } else {
        std::cout << "No file chosen" << std::endl;
        display_file();
        window_->add_group({"Op\u00e9ration annul\u00e9e."});
    }
}

void Config_Layout::config_file() {
    SharedState& st = window_->state();
    if (!ip) {
        alert_ip_msg();
        return;
    }
    const auto core = st.core;
    if (!st.setup_file) {
        core->alert_msg();
        return;
    }
    // Copies: the adapter may re-select its game, which clears the chosen file meanwhile.
    const std::string game = st.game_name, file = *st.setup_file, address = *ip;
    try {
        window_->add_text_line(core->edit_setups(game, file, address));
    } catch (const std::exception& e) {
        std::cout << "Configuration failed: " << e.what() << std::endl;
    }
    st.setup_file.reset();
    display_file();
    show_link_check(address, file);
}

void Config_Layout::show_link_check(const std::optional<std::string>& address, const std::optional<std::string>& file) {
    const GameUnit* unit = window_->state().unit;
    QStringList lines;
    if (unit && unit->link) {
        try {
            for (const LinkPoint& point : check_link(*unit, LinkQuery::on_this_pc(*unit, address, file)))
                lines << QString::fromStdString(point.line());
        } catch (const std::exception& e) {
            std::cout << "Link check failed: " << e.what() << std::endl;
        }
    }
    link_hint =
        lines.isEmpty() ? QString() : QStringLiteral("Liaison avec le simulateur :\n") + lines.join(QLatin1Char('\n'));
    for (QWidget* widget : std::initializer_list<QWidget*>{ip_le, path_le, config_but, sync_but})
        if (widget) widget->setToolTip(link_hint);
}

void Config_Layout::sync_func() {
    const auto core = window_->state().core;
    core->sync_mgr(ip.value_or(std::string()));
}

void Config_Layout::info_ip() {
    window_->add_group({
        "Renseigner ici l'adresse IP du simulateur.",
        "Pour conna\u00eetre l'adresse IP, sur l'\u00e9cran d'accueil, appuyez sur 'Configuration.",
        "L'adresse IP est renseign\u00e9e dans le premier onglet.",
        "L'ip doit \u00eatre renseign\u00e9e sous cette forme : A(AA).B(BB).C(CC).D(DD)",
        "Exemple : 192.168.1.52 ou 169.257.23.9",
    });
}

void Config_Layout::alert_ip_msg() {
    window_->add_group({
        "L'adresse IP renseign\u00e9e n'est pas valide!",
        "Pour conna\u00eetre l'adresse IP, s\u00e9lectionnez un jeu, puis appuyez sur 'Informations'.",
        "L'adresse IP est renseign\u00e9e dans le premier onglet.",
        "L'ip doit \u00eatre renseign\u00e9e sous cette forme :  A(AA).B(BB).C(CC).D(DD)",
        "Exemple : 192.168.1.52 ou 169.257.23.9",
    });
}

}  // namespace velmorane::gui
