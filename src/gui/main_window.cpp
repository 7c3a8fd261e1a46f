#include "main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QMetaObject>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QThread>

#include <exception>
#include <iostream>

#include "core/adapter.h"
#include "core/catalogue.h"
#include "core/platform/autostart.h"
#include "images.h"

namespace velmorane::gui {

MainWindow::MainWindow() = default;

MainWindow::~MainWindow() {
    // Its session stops while the window is whole.
    watcher_.reset();
    // The adapter may still hand over updates while it goes: let it go while the window is whole.
    state().core.reset();
    {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        queue_.clear();
    }
    // The widgets' handlers reach the panels: the widgets go first.
    delete main_vertical_layout;
}

void MainWindow::setupUi(const std::vector<std::string>& args, const std::string& app_dir) {
    SharedState& st = state();
    st.app_dir = app_dir;
    const QString img_dir = QDir(QString::fromStdString(app_dir)).filePath(QStringLiteral("img"));

    setWindowIcon(QIcon(image_file(img_dir, QStringLiteral("256.png"))));
    st.sync_list = sync_list();
    st.file_config_list = file_config_list();
    const CommandLine line = classify_arguments(args);

    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QString::fromStdString("Configurateur Velmorane - v" + st.version + " - " + st.date));
    setGeometry(100, 100, 600, 800);
    setMaximumSize(1000, 2000);
    setMinimumSize(600, 750);
    QPalette white = palette();
    white.setColor(backgroundRole(), Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    main_vertical_layout = new QWidget(this);
    main_vertical_layout->setObjectName(QStringLiteral("main_vertical_layout"));
    main_layout = new QVBoxLayout(main_vertical_layout);
    main_layout->setObjectName(QStringLiteral("main_layout"));
    main_layout->setContentsMargins(0, 0, 0, 0);

    top_layout = std::make_unique<Top_Layout>();
    top_layout->init_top_layout(*this, img_dir);
    main_layout->addLayout(top_layout->top_layout);

    game_layout = std::make_unique<Game_Layout>();
    game_layout->init_game_layout(*this, img_dir);
    main_layout->addLayout(game_layout->game_layout);

    config_layout = std::make_unique<Config_Layout>();
    config_layout->init_config_layout(*this, img_dir);
    main_layout->addLayout(config_layout->config_layout);

    bottom_layout = std::make_unique<Bottom_Layout>();
    bottom_layout->init_bottom_layout(*this, img_dir);

    const auto core = st.core;
    core->refresh_msg();
    if (config_layout->remembered_problem) add_group({*config_layout->remembered_problem});
    setCentralWidget(main_vertical_layout);
    build_tray();
    use_notification_area(QSystemTrayIcon::isSystemTrayAvailable());

    apply_command_line(line);
}

void MainWindow::apply_command_line(const CommandLine& line) {
    bool recognised = false;
    if (line.game) {
        if (const auto index = find_game(*line.game)) {
            std::cout << "Game = " << *index << std::endl;
            select_game(*line.game);
            recognised = true;
        } else {
            report_unknown_game(*this);
        }
    }
    // The no-game entry has no address field.
    if (!line.address || !recognised || *line.game == no_game_name) return;

    Config_Layout& panel = *config_layout;
    if (!panel.ip_le) return;
    panel.ip_le->setText(QString::fromStdString(*line.address));
    panel.get_simu_ip();
    if (state().method == Method::sync) {
        if (panel.sync_but && panel.sync_but->isEnabled())
            panel.sync_func();
        else
            report_bad_address(*this);
    }
}

// --- Console and queued hand-over ---------------------------------------------------------

void MainWindow::add_text_line(const std::string& text) {
    if (QThread::currentThread() == thread()) {
        std::unique_lock<std::mutex> lock(queue_mutex_);
        if (in_queued_task_ || queue_.empty()) {
            lock.unlock();
            show_line(text);
            return;
        }
    }
    enqueue([this, text] { show_line(text); });
}

void MainWindow::show_line(const std::string& text) {
    if (bottom_layout)
        bottom_layout->add_text_line(text);
    else
        std::cout << "Console not built yet: " << text << std::endl;
}

void MainWindow::post(std::function<void()> task) { enqueue(std::move(task)); }

void MainWindow::enqueue(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        queue_.push_back(std::move(task));
        if (run_scheduled_) return;
        run_scheduled_ = true;
    }
    QMetaObject::invokeMethod(
        this, [this] { run_queued(); }, Qt::QueuedConnection);
}

void MainWindow::run_queued() {
    // Only what is queued now: tasks that hand over more wait for the next turn of the event
    // loop, so a busy worker cannot starve the window.
    std::size_t budget;
    {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        budget = queue_.size();
    }
    for (; budget > 0; --budget) {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> lock(queue_mutex_);
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        in_queued_task_ = true;
        try {
            task();
        } catch (const std::exception& e) {
            std::cout << "Queued task failed: " << e.what() << std::endl;
        }
        in_queued_task_ = false;
    }
    {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        if (queue_.empty()) {
            run_scheduled_ = false;
            return;
        }
    }
    QMetaObject::invokeMethod(
        this, [this] { run_queued(); }, Qt::QueuedConnection);
}

// --- Services for the adapters --------------------------------------------------------------

std::optional<std::string> MainWindow::openFileNameDialog(const std::string& advice, const std::string& searched_file,
                                                          const std::string& file_path) {
    return config_layout->browse->openFileNameDialog(advice, searched_file, file_path);
}

void MainWindow::set_sync_caption(const std::string& caption) {
    update_tray();  // a session starts or stops
    if (config_layout->sync_but) config_layout->sync_but->setText(QString::fromStdString(caption));
}

void MainWindow::set_lamp(Lamp lamp) {
    lamp_ = lamp;
    update_tray();
    Config_Layout& panel = *config_layout;
    if (!panel.disp_lab) return;
    switch (lamp) {
        case Lamp::red: panel.disp_lab->setText(panel.red); break;
        case Lamp::yellow: panel.disp_lab->setText(panel.yellow); break;
        case Lamp::green: panel.disp_lab->setText(panel.green); break;
    }
}

void MainWindow::set_address_enabled(bool enabled) {
    if (config_layout->ip_le) config_layout->ip_le->setEnabled(enabled);
}

void MainWindow::set_address_text(const std::string& text) {
    if (config_layout->ip_le) config_layout->ip_le->setText(QString::fromStdString(text));
}

void MainWindow::set_chooser_enabled(bool enabled) { game_layout->game_cb->setEnabled(enabled); }

void MainWindow::select_game(const std::string& display_name) {
    game_layout->game_cb->setCurrentText(QString::fromStdString(display_name));
}

void MainWindow::fill_config_layout(const std::string& display_name) {
    config_layout->fill_config_layout(display_name);
}

void MainWindow::display_file() { config_layout->display_file(); }

void MainWindow::show_game_picture(const std::string& image_key) { game_layout->show_game_picture(image_key); }

// --- The notification area ------------------------------------------------------------------

namespace {

const QString program_title = QStringLiteral("Configurateur Velmorane");

// The icon of the notification area: a disc of the lamp's colour.
QIcon lamp_icon(Lamp lamp) {
    const QColor colour = lamp == Lamp::green    ? QColor(0x2e, 0x9d, 0x3a)
                          : lamp == Lamp::yellow ? QColor(0xf2, 0xb7, 0x05)
                                                 : QColor(0xd3, 0x2f, 0x2f);
    QIcon icon;
    for (const int size : {16, 32, 64}) {
        QPixmap picture(size, size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, size / 16.0));
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(1, 1, size - 2, size - 2));
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}

// This program, as the start with the computer names it.
std::string program_path() { return QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdString(); }

}  // namespace

void MainWindow::build_tray() {
    tray_menu = new QMenu(this);
    tray_menu->setObjectName(QStringLiteral("tray_menu"));
    tray_menu->setToolTipsVisible(true);
    open_action = tray_menu->addAction(QStringLiteral("Ouvrir"));
    watch_action = tray_menu->addAction(QString::fromUtf8("D\u00e9marrer automatiquement les jeux"));
    watch_action->setCheckable(true);
    autostart_action = tray_menu->addAction(QString::fromUtf8("Lancer au d\u00e9marrage de l'ordinateur"));
    autostart_action->setCheckable(true);
    tray_menu->addSeparator();
    quit_action = tray_menu->addAction(QStringLiteral("Quitter"));
    connect(open_action, &QAction::triggered, this, [this] { bring_to_front(); });
    connect(watch_action, &QAction::triggered, this, [this](bool on) { set_watching(on); });
    connect(autostart_action, &QAction::triggered, this, [this](bool on) { set_autostart(on); });
    connect(quit_action, &QAction::triggered, this, [this] { quit(); });

    tray = new QSystemTrayIcon(this);
    tray->setObjectName(QStringLiteral("tray"));
    tray->setContextMenu(tray_menu);
    connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) bring_to_front();
    });
    update_tray();
}

void MainWindow::use_notification_area(bool available) {
    tray_available_ = available;
    const QString reason = available
                               ? QString()
                               : QString::fromUtf8(
                                     "Le bureau n'a pas de zone de notification : le programme ne peut pas y attendre "
                                     "les jeux.");
    for (QAction* choice : {watch_action, autostart_action}) {
        choice->setEnabled(available);
        choice->setToolTip(reason);
    }
    autostart_action->setChecked(platform::autostart_command() == platform::autostart_command_for(program_path()));
    tray->setVisible(available);
    if (!available && watcher_) set_watching(false);
}

void MainWindow::set_watching(bool on) {
    if (on && !watcher_) {
        const auto& address = config_layout->last_valid_address;
        if (!address) {
            add_group(
                {"Pour d\u00e9marrer automatiquement les jeux, renseignez d'abord l'adresse IP "
                 "du simulateur."});
        } else {
            watcher_ = std::make_unique<GameWatcher>(*this, *address);
            watch_timer_ = new QTimer(this);
            connect(watch_timer_, &QTimer::timeout, this, [this] {
                if (config_layout->last_valid_address) watcher_->set_address(*config_layout->last_valid_address);
                watcher_->poll();
            });
            watch_timer_->start(std::chrono::milliseconds(GameWatcher::interval));
            add_group(
                {"D\u00e9marrage automatique des jeux activ\u00e9 : la synchronisation suit le "
                 "jeu lanc\u00e9."});
            watcher_->poll();
        }
    } else if (!on && watcher_) {
        delete watch_timer_;
        watch_timer_ = nullptr;
        watcher_.reset();  // its session stops
        add_group({"D\u00e9marrage automatique des jeux d\u00e9sactiv\u00e9."});
    }
    watch_action->setChecked(watcher_ != nullptr);
    update_tray();
}

void MainWindow::set_autostart(bool on) {
    try {
        if (on)
            platform::enable_autostart(program_path());
        else
            platform::disable_autostart();
    } catch (const std::exception& e) {
        std::cout << "Autostart: " << e.what() << std::endl;
        add_group({"Le lancement au d\u00e9marrage de l'ordinateur n'a pas pu \u00eatre modifi\u00e9."});
    }
    autostart_action->setChecked(platform::autostart_command() == platform::autostart_command_for(program_path()));
}

void MainWindow::update_tray() {
    if (!tray) return;
    tray->setIcon(lamp_icon(lamp_));
    QString state;
    const auto& core = this->state().core;
    if (core && core->sync_running()) {
        state = QString::fromStdString(this->state().game_name) + QStringLiteral(" : ") +
                (lamp_ == Lamp::green    ? QString::fromUtf8("synchronis\u00e9")
                 : lamp_ == Lamp::yellow ? QString::fromUtf8("en attente du jeu")
                                         : QString::fromUtf8("synchronisation arr\u00eat\u00e9e"));
    } else {
        state = watcher_ ? QString::fromUtf8("en attente d'un jeu") : QString::fromUtf8("aucune synchronisation");
    }
    tray->setToolTip(program_title + QStringLiteral("\n") + state);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!watcher_ || !tray_available_) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    hide();
    if (!told_about_tray) {
        tray->showMessage(program_title,
                          QString::fromUtf8("Le programme reste dans la zone de notification et d\u00e9marre la "
                                            "synchronisation avec chaque jeu lanc\u00e9. Pour l'arr\u00eater : "
                                            "\u00ab Quitter \u00bb dans le menu de son ic\u00f4ne."));
        told_about_tray = true;
    }
}

void MainWindow::bring_to_front() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void MainWindow::quit() {
    if (watcher_) set_watching(false);
    if (const auto core = state().core; core && core->sync_running()) core->sync_mgr(config_layout->ip.value_or(""));
    QCoreApplication::quit();
}

void MainWindow::take_command_line(std::vector<std::string> args) {
    const auto tray_word = std::find(args.begin(), args.end(), "--tray");
    const bool to_tray = tray_word != args.end();
    if (to_tray) args.erase(tray_word);
    if (to_tray) {
        set_watching(true);
        if (!watching() || !tray_available_) bring_to_front();
    } else {
        bring_to_front();
    }
    if (args.empty()) return;
    // The game chooser stays as it is while a session runs.
    if (const auto core = state().core; core && core->sync_running()) {
        add_group(
            {"Une synchronisation est en cours : la ligne de commande re\u00e7ue est "
             "ignor\u00e9e."});
        return;
    }
    apply_command_line(classify_arguments(args));
}

}  // namespace velmorane::gui
