#include "main_window.h"

#include <QDir>
#include <QIcon>
#include <QMetaObject>
#include <QPalette>
#include <QThread>

#include <exception>
#include <iostream>

#include "core/adapter.h"
#include "core/catalogue.h"
#include "images.h"

namespace velmorane::gui {

MainWindow::MainWindow() = default;

MainWindow::~MainWindow() {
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
    if (config_layout->sync_but) config_layout->sync_but->setText(QString::fromStdString(caption));
}

void MainWindow::set_lamp(Lamp lamp) {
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

}  // namespace velmorane::gui
