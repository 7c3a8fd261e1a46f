#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "core/platform/arguments.h"
#include "core/platform/system.h"
#include "display_scale.h"
#include "main_window.h"
#include "qt_translation.h"
#include "window_picture.h"

int main(int argc, char** argv) {
    // The window draws with the raster engine only: no OpenGL integration is loaded for it (on
    // X11 it would cost some 50 MB and time at start).
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
    velmorane::gui::scale_with_screen();
    QApplication app(argc, argv);
    const std::vector<std::string> args = velmorane::platform::program_arguments(argc, argv);
    const std::string program_folder = velmorane::platform::program_folder();
    // Qt's own buttons, file dialog and menus in French; in English when no translation is found.
    velmorane::gui::install_qt_translation(
        velmorane::gui::qt_translation_folders(QString::fromStdString(program_folder)));

    velmorane::gui::MainWindow window;
    window.setupUi(args, program_folder);
    window.show();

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
