// The configuration panel: rows per game, the address check and the buttons, the chosen
// file, the handlers, and the services the adapters use.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <thread>

#include "core/catalogue.h"
#include "core/file_choice.h"
#include "core/json_text.h"
#include "core/state_file.h"
#include "support/rf2_install.h"
#include "support/test_adapters.h"
#include "support/window_fixture.h"

using namespace velmorane;
using namespace velmorane::testing;

namespace {

const std::string dirt4_file =
    "C:/Users/Pilote/Documents/My Games/DiRT 4/hardwaresettings/hardware_settings_config.xml";
const std::string failure_line = "Fonctionnalit\u00e9 \u00e0 d\u00e9velopper !!!";

Rows rows_shown(gui::Config_Layout& panel) {
    if (panel.browse_layout->count() == 0 && panel.config_layout_2->count() == 0) return Rows::none;
    if (panel.path_le && panel.br_but && panel.ip_le && panel.question_but && panel.config_but && !panel.sync_but)
        return Rows::file;
    if (panel.ip_le && panel.ipg_but && panel.sync_but && panel.disp_lab && !panel.path_le) return Rows::sync;
    return Rows::none;
}

// Makes the dialog answer `file` (none: the user cancels) and notes what it was asked.
struct DialogAnswers {
    explicit DialogAnswers(gui::MainWindow& w) {
        w.config_layout->browse->stand_in = [this](const std::string& advice, const std::string& filter,
                                                   const std::string& start) {
            asked.push_back({advice, filter, start});
            return answer;
        };
    }
    std::optional<std::string> answer;
    std::vector<std::array<std::string, 3>> asked;
};

void type_address(gui::MainWindow& w, const QString& text) {
    w.config_layout->ip_le->clear();
    QTest::keyClicks(w.config_layout->ip_le, text);
}

}  // namespace

class ConfigPanelTest : public QObject {
    Q_OBJECT

private slots:
    void everyCatalogueEntry();
    void theRowsOfAGameThatEditsAFile();
    void choosingConfiguringAndCancelling();
    void configurerWithoutAddressOrFile();
    void theAddressSeenLastStaysInForce();
    void enterPressesOnlyAnEnabledButton();
    void synchroniserStartsDisabledAndRunsOnRelease();
    void typingAPathChangesNothing();
    void theAddressFieldTakesDigitsUnderscoresAndStops();
    void rFactor2RowsFollowTheStateFile_data();
    void rFactor2RowsFollowTheStateFile();
    void rFactor2FromItsFirstChoiceToSynchronising();
    void rFactor2BackToItsSetUpWhenThePluginIsGone();
    void rebuildFromInsideConfigurer();
    void reselectionFromInsideInit();
    void servicesForTheAdapters();
    void theDialogStartsAtTheDeepestExistingFolder();

private:
    TemporaryStateFolder state_folder_;
};

void ConfigPanelTest::everyCatalogueEntry() {
    // The catalogue's own adapters: each greets and sets its method.
    auto w = open_window();
    gui::Config_Layout& panel = *w->config_layout;
    std::vector<const GameEntry*> order;
    for (std::size_t i = 1; i < games().size(); ++i) order.push_back(&games()[i]);
    order.push_back(&games()[0]);  // and back to the no-game entry

    for (const GameEntry* entry : order) {
        const std::string name = entry->display_name;
        const QByteArray where = QByteArray::fromStdString(name);
        w->select_game(name);
        settle();

        QCOMPARE(w->game_layout->game_cb->currentText(), q(name));
        QCOMPARE(w->state().game_name, name);
        QVERIFY2(!w->state().setup_file, where);
        QVERIFY2(w->game_layout->game_img_lab->text().contains(QStringLiteral("/%1.png").arg(entry->unit.image_key)),
                 where);

        const Rows expected = name == no_game_name            ? Rows::none
                              : entry->method == Method::sync ? Rows::sync
                                                              : Rows::file;  // rFactor2: no state file
        QVERIFY2(rows_shown(panel) == expected, where);
        QVERIFY2(panel.cmd_type == expected, where);
        if (expected == Rows::file) {
            QCOMPARE(panel.path_le->text(), q(path_placeholder));
            QCOMPARE(panel.ip_le->text(), panel.network_prefix);
            QVERIFY(panel.br_but->isEnabled());
            QVERIFY(!panel.config_but->isEnabled());
        } else if (expected == Rows::sync) {
            QCOMPARE(panel.ip_le->text(), panel.network_prefix);
            QVERIFY(!panel.sync_but->isEnabled());
            QCOMPARE(panel.sync_but->text(), QStringLiteral("Synchroniser"));
            QCOMPARE(panel.disp_lab->text(), panel.red);
        }
        // Nothing of the previous rows is left.
        const int edits = expected == Rows::file ? 2 : expected == Rows::sync ? 1 : 0;
        QCOMPARE(w->main_vertical_layout->findChildren<QLineEdit*>().size(), edits);

        QVERIFY2(console_tail(*w, 2).first() != q(failure_line), where);
        QCOMPARE(console(*w).last(), q(spacer));
        if (name == no_game_name) {
            QVERIFY(!w->state().method);
            QCOMPARE(console_tail(*w, 2).first(),
                     q("Pour commencer, s\u00e9lectionner un jeu \u00e0 rendre compatible"));
        } else if (name == "rFactor2") {
            QCOMPARE(w->state().method, std::optional<Method>(Method::udp));
            QCOMPARE(console_tail(*w, 3).first(),
                     q("Pour rFactor2, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :"));
        } else if (expected == Rows::sync) {
            QCOMPARE(w->state().method, std::optional<Method>(Method::sync));
            const QStringList greeting = console_tail(*w, 5);
            QCOMPARE(greeting[0], q("Pour " + name + ", appuyez sur le bouton \"Synchroniser\"."));
            QCOMPARE(greeting[1],
                     q("Le Configurateur Velmorane doit rester en synchronisation tout au long de votre session"));
            QCOMPARE(greeting[2], q("pour que votre simulateur Velmorane fonctionne."));
            QCOMPARE(greeting[3], q(name.rfind("Flight Simulator", 0) == 0 ? "Bon vol :)" : "Bonne route :)"));
        } else {
            QCOMPARE(w->state().method, std::optional<Method>(Method::udp));
            QVERIFY2(console_tail(*w, 3).first().endsWith(
                         q(", le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :")),
                     where);
        }
    }
}

void ConfigPanelTest::theRowsOfAGameThatEditsAFile() {
    TestAdapters adapters;
    auto w = open_window({"DiRT 4"});
    gui::Config_Layout& panel = *w->config_layout;
    QVERIFY(rows_shown(panel) == Rows::file);
    // Upper row: spacer, path, spacer, "Rechercher", spacer. Lower row: spacer, address, spacer,
    // "?", spacer, "Configurer", spacer.
    QCOMPARE(panel.browse_layout->count(), 5);
    QCOMPARE(panel.browse_layout->itemAt(1)->widget(), panel.path_le);
    QCOMPARE(panel.browse_layout->itemAt(3)->widget(), panel.br_but);
    QCOMPARE(panel.config_layout_2->count(), 7);
    QCOMPARE(panel.config_layout_2->itemAt(1)->widget(), panel.ip_le);
    QCOMPARE(panel.config_layout_2->itemAt(3)->widget(), panel.question_but);
    QCOMPARE(panel.config_layout_2->itemAt(5)->widget(), panel.config_but);
    for (QWidget* widget : std::initializer_list<QWidget*>{panel.path_le, panel.br_but, panel.ip_le, panel.question_but,
                                                           panel.config_but})
        QCOMPARE(w->findChild<QWidget*>(widget->objectName()), widget);
    QCOMPARE(panel.ip_le->maximumSize(), QSize(3000, 40));
    QCOMPARE(panel.config_but->maximumSize(), QSize(150, 40));

    // "?" explains the address.
    QTest::mouseClick(panel.question_but, Qt::LeftButton);
    const QStringList info = console_tail(*w, 6);
    QCOMPARE(info[0], QStringLiteral("Renseigner ici l'adresse IP du simulateur."));
    QCOMPARE(info[4], QStringLiteral("Exemple : 192.168.1.52 ou 169.257.23.9"));
    QCOMPARE(info[5], q(spacer));

    // Only a valid address with a chosen file enables "Configurer".
    DialogAnswers dialog(*w);
    dialog.answer = dirt4_file;
    QTest::mouseClick(panel.br_but, Qt::LeftButton);
    QVERIFY(!panel.config_but->isEnabled());  // the prefix alone
    for (const char* address : {"192.168.1.2", "192.168.1.255", "192.168.1._", "192.168.1.5.6"}) {
        type_address(*w, QString::fromLatin1(address));
        QVERIFY2(!panel.config_but->isEnabled(), address);
        QVERIFY(!panel.ip_valid);
    }
    type_address(*w, QStringLiteral("192.168.1.52"));
    QVERIFY(panel.config_but->isEnabled());
    type_address(*w, panel.network_prefix);
    QVERIFY(!panel.config_but->isEnabled());
}

void ConfigPanelTest::choosingConfiguringAndCancelling() {
    TestAdapters adapters;
    adapters.setup("DiRT 4").edit_result = "Modification du fichier r\u00e9ussie !";
    auto w = open_window({"DiRT 4", "192.168.1.52"});
    gui::Config_Layout& panel = *w->config_layout;
    DialogAnswers dialog(*w);
    QVERIFY(panel.ip_valid);
    QVERIFY(!panel.config_but->isEnabled());

    dialog.answer = dirt4_file;
    QTest::mouseClick(panel.br_but, Qt::LeftButton);
    QCOMPARE(w->state().setup_file, std::optional<std::string>(dirt4_file));
    QCOMPARE(panel.path_le->text(), q("C:/Users/P\\...\\ames/DiRT 4/hardwaresettings/hardware_settings_config.xml"));
    QVERIFY(panel.config_but->isEnabled());
    QCOMPARE(console_tail(*w, 2), (QStringList{q("Fichier \u00e0 modifier? :  " + dirt4_file), q(spacer)}));

    // "Configurer" hands the file and the address over, shows the result, and forgets the file.
    QTest::mouseClick(panel.config_but, Qt::LeftButton);
    QCOMPARE(adapters.calls->edits.size(), std::size_t(1));
    QCOMPARE(adapters.calls->edits[0].game, std::string("DiRT 4"));
    QCOMPARE(adapters.calls->edits[0].file, dirt4_file);
    QCOMPARE(adapters.calls->edits[0].ip, std::string("192.168.1.52"));
    QCOMPARE(console(*w).last(), q("Modification du fichier r\u00e9ussie !"));
    QVERIFY(!w->state().setup_file);
    QCOMPARE(panel.path_le->text(), q(path_placeholder));
    QVERIFY(!panel.config_but->isEnabled());

    // A short path shows whole; cancelling afterwards drops it.
    dialog.answer = "C:/Games/DiRT 4/hardware_settings_config.xml";
    QTest::mouseClick(panel.br_but, Qt::LeftButton);
    QCOMPARE(panel.path_le->text(), QStringLiteral("C:/Games/DiRT 4/hardware_settings_config.xml"));
    QVERIFY(panel.config_but->isEnabled());
    dialog.answer.reset();
    QTest::mouseClick(panel.br_but, Qt::LeftButton);
    QVERIFY(!w->state().setup_file);
    QCOMPARE(panel.path_le->text(), q(path_placeholder));
    QVERIFY(!panel.config_but->isEnabled());
    QCOMPARE(console_tail(*w, 2), (QStringList{q("Op\u00e9ration annul\u00e9e."), q(spacer)}));
    QCOMPARE(dialog.asked.size(), std::size_t(3));
    QCOMPARE(dialog.asked[0][0], "Localisation du fichier " + test_file_name + " pour DiRT 4");
    QCOMPARE(dialog.asked[0][1], test_file_name);
}

void ConfigPanelTest::configurerWithoutAddressOrFile() {
    TestAdapters adapters;
    auto w = open_window({"DiRT 4"});
    gui::Config_Layout& panel = *w->config_layout;
    // No address seen yet.
    panel.config_file();
    const QStringList alert = console_tail(*w, 6);
    QCOMPARE(alert[0], q("L'adresse IP renseign\u00e9e n'est pas valide!"));
    QCOMPARE(alert[3], q("L'ip doit \u00eatre renseign\u00e9e sous cette forme :  A(AA).B(BB).C(CC).D(DD)"));
    QCOMPARE(alert[5], q(spacer));
    QVERIFY(adapters.calls->alerts.empty());
    // An address, but no file: the adapter's alert.
    type_address(*w, QStringLiteral("192.168.1.52"));
    panel.config_file();
    QCOMPARE(adapters.calls->alerts, std::vector<std::string>{"DiRT 4"});
    QCOMPARE(console_tail(*w, 2), (QStringList{q(quoted(test_file_name)), q(spacer)}));
    QVERIFY(adapters.calls->edits.empty());
}

void ConfigPanelTest::theAddressSeenLastStaysInForce() {
    TestAdapters adapters;
    auto w = open_window({"DiRT 4"});
    gui::Config_Layout& panel = *w->config_layout;
    DialogAnswers dialog(*w);
    type_address(*w, QStringLiteral("192.168.1.52"));
    w->select_game("F1 2018");
    settle();
    QCOMPARE(panel.ip_le->text(), panel.network_prefix);
    QVERIFY(!panel.config_but->isEnabled());

    dialog.answer = dirt4_file;
    QTest::mouseClick(panel.br_but, Qt::LeftButton);
    QVERIFY(panel.config_but->isEnabled());
    QTest::mouseClick(panel.config_but, Qt::LeftButton);
    QCOMPARE(adapters.calls->edits.size(), std::size_t(1));
    QCOMPARE(adapters.calls->edits[0].game, std::string("F1 2018"));
    QCOMPARE(adapters.calls->edits[0].ip, std::string("192.168.1.52"));
}

void ConfigPanelTest::enterPressesOnlyAnEnabledButton() {
    TestAdapters adapters;
    auto w = open_window({"DiRT 4", "192.168.1.52"});
    gui::Config_Layout& panel = *w->config_layout;
    DialogAnswers dialog(*w);
    const int before = console(*w).size();
    QTest::keyClick(panel.ip_le, Qt::Key_Return);
    QVERIFY(adapters.calls->edits.empty());
    QVERIFY(adapters.calls->alerts.empty());
    QCOMPARE(console(*w).size(), before);

    dialog.answer = dirt4_file;
    QTest::mouseClick(panel.br_but, Qt::LeftButton);
    QTest::keyClick(panel.ip_le, Qt::Key_Enter);
    QCOMPARE(adapters.calls->edits.size(), std::size_t(1));

    w->select_game("iRacing");
    settle();
    QTest::keyClick(panel.ip_le, Qt::Key_Return);
    QVERIFY(adapters.calls->syncs.empty());
    type_address(*w, QStringLiteral("192.168.1.60"));
    QTest::keyClick(panel.ip_le, Qt::Key_Return);
    QCOMPARE(adapters.calls->syncs, std::vector<std::string>{"192.168.1.60"});
}

void ConfigPanelTest::synchroniserStartsDisabledAndRunsOnRelease() {
    TestAdapters adapters;
    auto w = open_window({"DiRT 4", "192.168.1.52"});
    gui::Config_Layout& panel = *w->config_layout;
    QVERIFY(panel.ip_valid);
    w->select_game("Assetto Corsa Competizione");
    settle();
    QVERIFY(rows_shown(panel) == Rows::sync);
    QCOMPARE(panel.browse_layout->itemAt(1)->widget(), panel.ip_le);
    QCOMPARE(panel.browse_layout->itemAt(2)->widget(), panel.ipg_but);
    QCOMPARE(panel.config_layout_2->itemAt(1)->widget(), panel.sync_but);
    QCOMPARE(panel.config_layout_2->itemAt(3)->widget(), panel.disp_lab);
    QCOMPARE(panel.disp_lab->size(), QSize(117, 40));
    QVERIFY(panel.red.contains(QStringLiteral("red.PNG")));
    QVERIFY(panel.red.contains(QStringLiteral("width=\"117\" height=\"40\"")));
    QVERIFY(!panel.sync_but->isEnabled());  // whatever the verdict before

    type_address(*w, QStringLiteral("192.168.1.52"));
    QVERIFY(panel.sync_but->isEnabled());
    QTest::mousePress(panel.sync_but, Qt::LeftButton);
    QVERIFY(adapters.calls->syncs.empty());
    QTest::mouseRelease(panel.sync_but, Qt::LeftButton);
    QCOMPARE(adapters.calls->syncs, std::vector<std::string>{"192.168.1.52"});
    QCOMPARE(panel.sync_but->text(), q("Arr\u00eater la synchronisation"));
    QTest::mouseClick(panel.sync_but, Qt::LeftButton);
    QCOMPARE(adapters.calls->syncs.size(), std::size_t(2));
    QCOMPARE(panel.sync_but->text(), QStringLiteral("Synchroniser"));
}

void ConfigPanelTest::typingAPathChangesNothing() {
    TestAdapters adapters;
    auto w = open_window({"DiRT 4", "192.168.1.52"});
    gui::Config_Layout& panel = *w->config_layout;
    panel.path_le->clear();
    QTest::keyClicks(panel.path_le, q(dirt4_file));
    QVERIFY(!w->state().setup_file);
    QVERIFY(!panel.config_but->isEnabled());
}

void ConfigPanelTest::theAddressFieldTakesDigitsUnderscoresAndStops() {
    TestAdapters adapters;
    auto w = open_window({"iRacing"});
    gui::Config_Layout& panel = *w->config_layout;
    panel.ip_le->clear();
    QTest::keyClicks(panel.ip_le, QStringLiteral("19a2.1 68-.1_,.5x2"));
    QCOMPARE(panel.ip_le->text(), QStringLiteral("192.168.1_.52"));
    // Text set by the program is not filtered.
    w->set_address_text("abc");
    QCOMPARE(panel.ip_le->text(), QStringLiteral("abc"));
    QVERIFY(!panel.sync_but->isEnabled());
}

void ConfigPanelTest::rFactor2RowsFollowTheStateFile_data() {
    QTest::addColumn<QByteArray>("content");  // null: no state file
    QTest::addColumn<bool>("sync");
    QTest::newRow("no state file") << QByteArray() << false;
    QTest::newRow("not done") << QByteArray(R"({"rFactor2": {"config": "not done", "path": "", "IP": ""}})") << false;
    QTest::newRow("done") << QByteArray(R"({"rFactor2": {"config": "done", "path": "x", "IP": ""}})") << true;
    QTest::newRow("unparsable") << QByteArray(R"({"rFactor2": {"config": "done")") << false;
}

void ConfigPanelTest::rFactor2RowsFollowTheStateFile() {
    QFETCH(QByteArray, content);
    QFETCH(bool, sync);
    TestAdapters adapters;
    const QString folder = state_folder_.state_folder();
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(q(state_file_name)));
    file.remove();
    if (!content.isNull()) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
    }
    auto w = open_window({"rFactor2"});
    QVERIFY(rows_shown(*w->config_layout) == (sync ? Rows::sync : Rows::file));
    file.remove();
}

// The real rFactor 2 adapter, its state file in the test's state folder, its plug-in carried by a
// program folder of the test's own.
void ConfigPanelTest::rFactor2FromItsFirstChoiceToSynchronising() {
    QVERIFY(QDir(state_folder_.state_folder()).removeRecursively());
    ProgramFolder program(true, std::string(VELMORANE_PROGRAM_DIR) + "/Datas/game_info.json");
    Rf2Install game;
    put_file(game.settings(), plugin_settings());
    const QString state_file = QDir(state_folder_.state_folder()).filePath(q(state_file_name));

    auto w = open_window();
    w->state().app_dir = program.path();
    gui::Config_Layout& panel = *w->config_layout;
    w->select_game("rFactor2");
    settle();
    QCOMPARE(QFileInfo(state_file).size(), qint64(100));
    QVERIFY(rows_shown(panel) == Rows::file);
    QCOMPARE(console_tail(*w, 3).first(),
             q("Pour rFactor2, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :"));

    DialogAnswers dialog(*w);
    dialog.answer = game.exe();
    QTest::mouseClick(panel.br_but, Qt::LeftButton);
    QCOMPARE(dialog.asked.at(0)[1], std::string("rFactor2.exe"));
    type_address(*w, QStringLiteral("192.168.1.52"));
    QPointer<QPushButton> pressed = panel.config_but;
    QVERIFY(pressed->isEnabled());
    QTest::mouseClick(pressed, Qt::LeftButton);
    settle();
    QVERIFY(!pressed);

    // Installed, enabled, recorded; the game chosen again, now with the synchronisation rows.
    QCOMPARE(bytes_of(game.dll()), bytes_of(program.plugin()));
    QVERIFY(bytes_of(game.settings()).find("\" Enabled\": 1,") != std::string::npos);
    QCOMPARE(StateFile::read(state_folder_.state_folder().toStdString()).rf2_text("config"), std::string("done"));
    QVERIFY(rows_shown(panel) == Rows::sync);
    QCOMPARE(panel.ip_le->text(), QStringLiteral("192.168.1.52"));
    QVERIFY(panel.sync_but->isEnabled());
    QCOMPARE(panel.sync_but->text(), QStringLiteral("Synchroniser"));
    QCOMPARE(panel.disp_lab->text(), panel.red);
    QCOMPARE(w->state().method, std::optional<Method>(Method::sync));
    QVERIFY(!w->state().setup_file);
    QCOMPARE(console_tail(*w, 5),
             (QStringList{q("Pour commencer, s\u00e9lectionner un jeu \u00e0 rendre compatible"), q(spacer),
                          q("Pour rFactor2, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :"),
                          q("C:/Programmes(x86)/Steam/steamapps/common/rFactor2/Bin64"), q(spacer)}));
    QVERIFY(QDir(state_folder_.state_folder()).removeRecursively());
}

void ConfigPanelTest::rFactor2BackToItsSetUpWhenThePluginIsGone() {
    const QString folder = state_folder_.state_folder();
    QVERIFY(QDir().mkpath(folder));
    const std::string state_file = QDir(folder).filePath(q(state_file_name)).toStdString();
    const std::string gone =
        QDir(folder).filePath(QStringLiteral("gone/rFactor2SharedMemoryMapPlugin64.dll")).toStdString();
    put_file(state_file, json_text({{"rFactor2", {{"config", "done"}, {"path", gone}, {"IP", "192.168.1.52"}}}}));

    auto w = open_window({"rFactor2"});
    settle();
    QVERIFY(rows_shown(*w->config_layout) == Rows::file);
    QCOMPARE(w->config_layout->ip_le->text(), w->config_layout->network_prefix);
    QCOMPARE(bytes_of(state_file),
             json_text({{"rFactor2", {{"config", "not done"}, {"path", gone}, {"IP", "192.168.1.52"}}}}));
    const QString instruction =
        q("Pour rFactor2, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :");
    QCOMPARE(console(*w).mid(9),
             (QStringList{q("Pour commencer, s\u00e9lectionner un jeu \u00e0 rendre compatible"), q(spacer),
                          instruction, q("C:/Programmes(x86)/Steam/steamapps/common/rFactor2/Bin64"), q(spacer),
                          instruction, q("C:/Programmes(x86)/Steam/steamapps/common/rFactor2/Bin64"), q(spacer)}));
    QVERIFY(QDir(folder).removeRecursively());
}

void ConfigPanelTest::rebuildFromInsideConfigurer() {
    // The adapter re-selects its game from inside "Configurer", as rFactor 2 does: the button
    // whose handler is running is replaced while the handler runs.
    TestAdapters adapters;
    adapters.setup("DiRT 4").on_edit = [](Shell& shell) {
        shell.select_game(no_game_name);
        shell.select_game("DiRT 4");
    };
    adapters.setup("DiRT 4").edit_result = "edited";
    auto w = open_window({"DiRT 4", "192.168.1.52"});
    gui::Config_Layout& panel = *w->config_layout;
    DialogAnswers dialog(*w);
    dialog.answer = dirt4_file;
    QTest::mouseClick(panel.br_but, Qt::LeftButton);
    QPointer<QPushButton> pressed = panel.config_but;
    QTest::mouseClick(pressed, Qt::LeftButton);

    QVERIFY(pressed);  // still there while its handler ran
    QVERIFY(pressed != panel.config_but);
    QVERIFY(pressed->isHidden());
    settle();
    QVERIFY(!pressed);

    QCOMPARE(adapters.calls->edits.size(), std::size_t(1));
    QCOMPARE(adapters.calls->edits[0].file, dirt4_file);
    QCOMPARE(adapters.calls->edits[0].ip, std::string("192.168.1.52"));
    QVERIFY(rows_shown(panel) == Rows::file);
    QCOMPARE(w->main_vertical_layout->findChildren<QPushButton*>().size(), 3);
    QVERIFY(!w->state().setup_file);
    QCOMPARE(panel.path_le->text(), q(path_placeholder));
    QVERIFY(!panel.config_but->isEnabled());
    QCOMPARE(console_tail(*w, 5),
             (QStringList{q("Pour commencer, s\u00e9lectionner un jeu \u00e0 rendre compatible"), q(spacer),
                          q(TestAdapter::greeting("DiRT 4")), q(spacer), QStringLiteral("edited")}));
}

void ConfigPanelTest::reselectionFromInsideInit() {
    // An adapter that re-selects its own game from its init, once: the nested switch runs at
    // once, and the outer one greets with the adapter installed last.
    TestAdapters adapters;
    int inits = 0;
    adapters.setup("DiRT 4").on_init = [&inits](Shell& shell) {
        if (++inits > 1) return;
        shell.select_game(no_game_name);
        shell.select_game("DiRT 4");
    };
    auto w = open_window();
    w->select_game("DiRT 4");
    settle();
    QCOMPARE(inits, 2);
    QVERIFY(rows_shown(*w->config_layout) == Rows::file);
    QCOMPARE(console(*w).mid(9), (QStringList{q("Pour commencer, s\u00e9lectionner un jeu \u00e0 rendre compatible"),
                                              q(spacer), q(TestAdapter::greeting("DiRT 4")), q(spacer),
                                              q(TestAdapter::greeting("DiRT 4")), q(spacer)}));
}

void ConfigPanelTest::servicesForTheAdapters() {
    TestAdapters adapters;
    auto w = open_window({"DiRT 4"});
    Shell& shell = *w;
    gui::Config_Layout& panel = *w->config_layout;
    // Without a lamp or "Synchroniser", their services do nothing.
    shell.set_lamp(Lamp::green);
    shell.set_sync_caption("x");

    shell.select_game("iRacing");
    settle();
    QCOMPARE(w->game_layout->game_cb->currentText(), QStringLiteral("iRacing"));
    shell.set_lamp(Lamp::yellow);
    QCOMPARE(panel.disp_lab->text(), panel.yellow);
    QVERIFY(panel.yellow.contains(QStringLiteral("yellow.PNG")));
    shell.set_sync_caption("Arr\u00eater la synchronisation");
    QCOMPARE(panel.sync_but->text(), q("Arr\u00eater la synchronisation"));
    shell.set_address_enabled(false);
    shell.set_chooser_enabled(false);
    QVERIFY(!panel.ip_le->isEnabled());
    QVERIFY(!w->game_layout->game_cb->isEnabled());
    shell.set_address_enabled(true);
    shell.set_chooser_enabled(true);
    QVERIFY(panel.ip_le->isEnabled());
    QVERIFY(w->game_layout->game_cb->isEnabled());
    shell.set_address_text("192.168.1.77");  // runs the check
    QVERIFY(panel.sync_but->isEnabled());

    // A worker's lamp change arrives queued.
    std::thread([&] { shell.post([&] { shell.set_lamp(Lamp::green); }); }).join();
    QCOMPARE(panel.disp_lab->text(), panel.yellow);
    settle();
    QCOMPARE(panel.disp_lab->text(), panel.green);
}

void ConfigPanelTest::theDialogStartsAtTheDeepestExistingFolder() {
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("Games/DiRT 4")));
    TestAdapters adapters;
    adapters.setup("DiRT 4").default_folder =
        root.filePath(QStringLiteral("Games/Missing/DiRT 4/hardwaresettings/")).toStdString();
    auto w = open_window({"DiRT 4"});
    DialogAnswers dialog(*w);
    QTest::mouseClick(w->config_layout->br_but, Qt::LeftButton);
    QCOMPARE(dialog.asked.size(), std::size_t(1));
    QCOMPARE(q(dialog.asked[0][2]), root.filePath(QStringLiteral("Games/DiRT 4")));
}

QTEST_MAIN(ConfigPanelTest)
#include "config_panel_test.moc"
#include "support/built_paths.h"
