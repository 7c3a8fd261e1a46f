#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/arguments.h"
#include "core/platform/single_instance.h"
#include "core/platform/system.h"
#include "display_scale.h"
#include "main_window.h"
#include "qt_translation.h"
#include "window_picture.h"

namespace {

// One program per user and program folder: the Start menu's, the desktop's and the autostart's
// starts meet, a copy elsewhere (a test build) does not.
std::string instance_name(const std::string& program_folder) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const unsigned char c : program_folder) hash = (hash ^ c) * 16777619u;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    return std::string("Configurateur Velmorane-") + hex;
}

}  // namespace

int main(int argc, char** argv) {
    // The window draws with the raster engine only: no OpenGL integration is loaded for it (on
    // X11 it would cost some 50 MB and time at start).
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
    std::vector<std::string> args = velmorane::platform::program_arguments(argc, argv);
    const std::string program_folder = velmorane::platform::program_folder();
    // A picture-taking run (below) is no user's program: several run at once.
    const bool alone = !qEnvironmentVariableIsSet("VELMORANE_SCREENSHOT");
    const std::string instance = instance_name(program_folder);
    // The program already runs: it takes this command line and comes to the front.
    if (alone && velmorane::platform::hand_over(instance, args)) return 0;

    velmorane::gui::scale_with_screen();
    QApplication app(argc, argv);

    // --tray (the start with the computer): the window hidden in the notification area, watching
    // for games.
    const auto tray_word = std::find(args.begin(), args.end(), "--tray");
    const bool to_tray = tray_word != args.end();
    if (to_tray) args.erase(tray_word);
    // Qt's own buttons, file dialog and menus in French; in English when no translation is found.
    velmorane::gui::install_qt_translation(
        velmorane::gui::qt_translation_folders(QString::fromStdString(program_folder)));

    velmorane::gui::MainWindow window;
    // Later starts hand their command line over to this window, in its turn on the GUI thread.
    std::unique_ptr<velmorane::platform::InstanceChannel> channel;
    if (alone) {
        try {
            channel = velmorane::platform::InstanceChannel::take(instance, [&window](std::vector<std::string> line) {
                window.post([&window, line] { window.take_command_line(line); });
            });
            // Another start took it meanwhile.
            if (!channel &&
                velmorane::platform::hand_over(instance, velmorane::platform::program_arguments(argc, argv)))
                return 0;
        } catch (const std::exception& e) {
            std::cout << "No single instance: " << e.what() << std::endl;
        }
    }
    window.setupUi(args, program_folder);
    if (to_tray) window.set_watching(true);
    // Without a notification area, or without an address to watch with, the window shows.
    if (!to_tray || !window.watching() || !window.tray->isVisible()) window.show();

    // For the documentation's pictures and the checks of each display scale:
    // VELMORANE_SCREENSHOT=FILE saves the window (window_picture) once it is drawn, and quits.
    if (const QString shot = qEnvironmentVariable("VELMORANE_SCREENSHOT"); !shot.isEmpty()) {
        QTimer::singleShot(1500, &window, [&window, shot] {
            if (!velmorane::gui::window_picture(window).save(shot))
                std::cout << "Could not save " << shot.toStdString() << std::endl;
            QApplication::quit();
        });
    }

    const int code = app.exec();
    // A running synchronisation ends with the process: its worker is not waited for.
    std::fflush(nullptr);
    std::_Exit(code);
}
