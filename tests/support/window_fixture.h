#pragma once
// Opening the window in tests, and reading what it shows.

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "core/platform/files.h"
#include "core/platform/system.h"
#include "core/remembered_address.h"
#include "gui/main_window.h"
#include "support/built_paths.h"

namespace velmorane::testing {

inline QString q(const std::string& text) { return QString::fromStdString(text); }

inline QStringList q(const std::vector<std::string>& texts) {
    QStringList out;
    for (const auto& t : texts) out << q(t);
    return out;
}

// The window built with these arguments, shown, its pictures taken from the build's program
// folder. Unless `keep_address`, no address is remembered from an earlier window: every window
// starts as on a new PC.
inline std::unique_ptr<gui::MainWindow> open_window(const QStringList& args = {}, bool keep_address = false) {
    if (!keep_address) platform::remove_file(platform::state_folder() + "/" + remembered_address_file);
    std::vector<std::string> arguments;
    for (const QString& a : args) arguments.push_back(a.toStdString());
    auto window = std::make_unique<gui::MainWindow>();
    window->setupUi(arguments, VELMORANE_PROGRAM_DIR);
    window->show();
    return window;
}

// Runs what is queued and the deferred deletions.
inline void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

inline QStringList console(gui::MainWindow& w) {
    QStringList out;
    for (const auto& entry : w.bottom_layout->datalist.entries()) out << q(entry);
    return out;
}

inline QStringList console_tail(gui::MainWindow& w, int n) { return console(w).mid(console(w).size() - n); }

// The nine entries of a start without arguments.
inline QStringList start_entries() {
    return q(std::vector<std::string>{
        "Configurateur de jeux PC pour compatibilit\u00e9 Velmorane - v1.5.2",
        spacer,
        "Cet utilitaire effectue des modifications en accord avec l'\u00e9diteur du jeu.",
        "Il permet d'automatiser ces modifications pour interfacer les produits Velmorane,",
        "plut\u00f4t que de devoir les faire manuellement.",
        spacer,
        spacer,
        "Pour commencer, s\u00e9lectionner un jeu \u00e0 rendre compatible",
        spacer,
    });
}

// Points the state folder at a fresh temporary folder while it lives.
class TemporaryStateFolder {
public:
    TemporaryStateFolder() : saved_(qgetenv("XDG_DATA_HOME")) { qputenv("XDG_DATA_HOME", dir_.path().toUtf8()); }
    ~TemporaryStateFolder() { qputenv("XDG_DATA_HOME", saved_); }
    // The folder the program keeps "game_info.json" in.
    QString state_folder() const { return dir_.filePath(QStringLiteral("Configurateur Velmorane/Datas")); }

private:
    QTemporaryDir dir_;
    QByteArray saved_;
};

}  // namespace velmorane::testing
