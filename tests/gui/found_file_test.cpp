// The game's file found on this PC: the instructions name it, "Rechercher" opens the dialog in
// its folder with the file selected. The PC is a home of the test's own, with Steam and a game's
// Proton prefix in it.
#include <QtTest>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include "core/file_choice.h"
#include "core/json_text.h"
#include "core/platform/system.h"
#include "core/state_file.h"
#include "support/settings_support.h"
#include "support/steam_home.h"
#include "support/window_fixture.h"

using namespace velmorane;
using namespace velmorane::testing;

namespace {

namespace fs = std::filesystem;

const QString found_entry = QString::fromUtf8("Fichier trouv\u00e9 sur ce PC : ");

// The open-file dialog as the user sees it, once it shows.
struct DialogSeen {
    QString folder;
    QStringList selected;
    QString caption;
};

// Presses "Rechercher" and, once the dialog shows, notes what it shows and accepts it as it is
// (cancels it when no file is selected).
DialogSeen search_and_accept(gui::MainWindow& w) {
    DialogSeen seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (!dialog || !dialog->isVisible()) continue;
            poll.stop();
            seen = {dialog->directory().absolutePath(), dialog->selectedFiles(), dialog->windowTitle()};
            // As "Open" does; with no file selected, accepting would only ask again.
            const bool chosen = seen.selected.size() == 1 && QFileInfo(seen.selected[0]).isFile();
            chosen ? static_cast<QDialog*>(dialog)->accept() : dialog->reject();
            return;
        }
    });
    poll.start(10);
    QTest::mouseClick(w.config_layout->br_but, Qt::LeftButton);
    return seen;
}

}  // namespace

class FoundFileTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void theInstructionsNameTheFileFound();
    void rechercherOpensOnTheFileFound();
    void nothingFoundTheDefaultFolderAsBefore();
    void rFactor2NamesItOnlyWhileItAsksForIt();
    void theHintsTellTheLinkCheckWhenChosenAndAfterConfigurer();

private:
    TemporaryStateFolder state_folder_;
    std::unique_ptr<QTemporaryDir> home_;
    QByteArray saved_home_;
    fs::path steam_;

    // DiRT Rally 2.0 installed, its settings in its Proton prefix.
    fs::path dirt_rally2() {
        install_game(steam_, "690790", "DiRT Rally 2.0");
        return make_file(proton_user(steam_, "690790") / "Documents" / "My Games" / "DiRT Rally 2.0" /
                         "hardwaresettings" / "hardware_settings_config.xml");
    }
};

void FoundFileTest::init() {
    home_ = std::make_unique<QTemporaryDir>();
    saved_home_ = qgetenv("HOME");
    qputenv("HOME", home_->path().toUtf8());
    steam_ = fs::u8path(home_->path().toStdString()) / ".local" / "share" / "Steam";
    fs::create_directories(steam_ / "steamapps");
}

void FoundFileTest::cleanup() {
    qputenv("HOME", saved_home_);
    home_.reset();
}

void FoundFileTest::theInstructionsNameTheFileFound() {
    const fs::path file = dirt_rally2();
    auto w = open_window();
    w->select_game("DiRT RALLY 2.0");
    const QStringList tail = console_tail(*w, 4);
    QCOMPARE(tail[0], q("Pour DiRT RALLy 2.0, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :"));
    QVERIFY(tail[1].endsWith(QStringLiteral("/Documents/My Games/DiRT RALLY 2.0/hardwaresettings/")));
    QCOMPARE(tail[2], found_entry + q(file.u8string()));
    QCOMPARE(tail[3], q(spacer));
    // The user still chooses: nothing is chosen yet, "Configurer" waits for "Rechercher".
    QVERIFY(!w->state().setup_file);
    QCOMPARE(w->config_layout->path_le->text(), q(path_placeholder));
}

void FoundFileTest::rechercherOpensOnTheFileFound() {
    const fs::path file = dirt_rally2();
    auto w = open_window();
    w->select_game("DiRT RALLY 2.0");
    const DialogSeen seen = search_and_accept(*w);
    const QString path = q(file.u8string());
    QCOMPARE(seen.caption, q("Localisation du fichier hardware_settings_config.xml pour DiRT RALLY 2.0"));
    QCOMPARE(seen.folder, QFileInfo(path).absolutePath());
    QCOMPARE(seen.selected, QStringList{path});
    // Accepted as it opened: that file is the chosen one.
    QCOMPARE(w->state().setup_file, std::optional<std::string>(file.u8string()));
    QCOMPARE(console_tail(*w, 2), (QStringList{q(chosen_file_entry) + path, q(spacer)}));
}

void FoundFileTest::nothingFoundTheDefaultFolderAsBefore() {
    dirt_rally2();
    auto w = open_window({"F1 2018"});
    for (const QString& entry : console(*w)) QVERIFY2(!entry.startsWith(found_entry), qPrintable(entry));
    std::string start;
    w->config_layout->browse->stand_in = [&](const std::string&, const std::string&, const std::string& folder) {
        start = folder;
        return std::optional<std::string>();
    };
    QTest::mouseClick(w->config_layout->br_but, Qt::LeftButton);
    const std::string user_folder =
        "C:/Users/" + platform::user_name() + "/Documents/My Games/F1 2018/hardwaresettings/";
    QCOMPARE(start, dialog_start_folder(user_folder));
}

void FoundFileTest::rFactor2NamesItOnlyWhileItAsksForIt() {
    const fs::path exe = make_file(install_game(steam_, "365960", "rFactor 2") / "Bin64" / "rFactor2.exe");
    {
        auto w = open_window({"rFactor2"});
        QCOMPARE(console_tail(*w, 2), (QStringList{found_entry + q(exe.u8string()), q(spacer)}));
    }
    // Once its plug-in is installed it synchronises: no file to look for.
    const QString folder = state_folder_.state_folder();
    QVERIFY(QDir().mkpath(folder));
    const fs::path dll = make_file(exe.parent_path() / "Plugins" / "rFactor2SharedMemoryMapPlugin64.dll");
    put_file(QDir(folder).filePath(q(state_file_name)).toStdString(),
             json_text({{"rFactor2", {{"config", "done"}, {"path", dll.u8string()}, {"IP", ""}}}}));
    auto w = open_window({"rFactor2"});
    QCOMPARE(w->state().method, std::optional<Method>(Method::sync));
    QCOMPARE(console_tail(*w, 3),
             (QStringList{q("Pour rFactor2, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :"),
                          q("C:/Programmes(x86)/Steam/steamapps/common/rFactor2/Bin64"), q(spacer)}));
    QVERIFY(QDir(folder).removeRecursively());
}

QTEST_MAIN(FoundFileTest)
void FoundFileTest::theHintsTellTheLinkCheckWhenChosenAndAfterConfigurer() {
    const fs::path file =
        make_file(dirt_rally2(), joined_lines({"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>",
                                               "<hardware_settings_config version=\"38\">", "\t<motion_platform>",
                                               "\t\t<udp enabled=\"false\" extradata=\"0\" "
                                               "ip=\"127.0.0.1\" port=\"20777\" />",
                                               "\t\t<custom_udp enabled=\"false\" "
                                               "filename=\"packet_data.xml\" ip=\"127.0.0.1\" "
                                               "port=\"20777\" delay=\"1\" />",
                                               "\t</motion_platform>", "</hardware_settings_config>"},
                                              "\r\n"));
    auto w = open_window();
    gui::Config_Layout& panel = *w->config_layout;
    w->select_game("DiRT RALLY 2.0");
    // Chosen: the file found, its output still off; the console says nothing more.
    const QString hint = panel.config_but->toolTip();
    QVERIFY2(hint.startsWith(QStringLiteral("Liaison avec le simulateur :\n")), qPrintable(hint));
    QVERIFY2(hint.contains(q("Fichier " + file.u8string() + " : ok")), qPrintable(hint));
    QVERIFY2(hint.contains(q("Sortie UDP (udp) : sortie d\u00e9sactiv\u00e9e")), qPrintable(hint));
    QCOMPARE(panel.ip_le->toolTip(), hint);
    QCOMPARE(console(*w).last(), q(spacer));

    // After "Configurer" for an address: every point in place.
    panel.browse->stand_in = [&](const std::string&, const std::string&, const std::string&) {
        return std::optional<std::string>(file.u8string());
    };
    QTest::mouseClick(panel.br_but, Qt::LeftButton);
    panel.ip_le->setText(QStringLiteral("192.168.1.52"));
    QTest::mouseClick(panel.config_but, Qt::LeftButton);
    const QString after = panel.config_but->toolTip();
    QVERIFY2(after.contains(q("Sortie UDP (udp) : ok")), qPrintable(after));
    QVERIFY2(!after.contains(QStringLiteral("cliquez")), qPrintable(after));
    QCOMPARE(panel.link_hint, after);

    // A game whose link needs nothing on this PC has no hint.
    w->select_game("Assetto Corsa Competizione");
    QVERIFY(panel.ip_le->toolTip().isEmpty());
}

#include "found_file_test.moc"
