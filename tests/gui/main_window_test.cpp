// The window at start-up, and the command line.
#include <QtTest>

#include "core/catalogue.h"
#include "support/test_adapters.h"
#include "support/window_fixture.h"

using namespace velmorane;
using namespace velmorane::testing;

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void startUpWithoutArguments();
    void commandLine_data();
    void commandLine();
    void unknownGamePushesTheBannerOut();
    void validAddressPressesSynchroniserOnce_data();
    void validAddressPressesSynchroniserOnce();

private:
    TemporaryStateFolder state_folder_;
};

void MainWindowTest::startUpWithoutArguments() {
    auto w = open_window();
    QCOMPARE(w->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(w->windowTitle(), QString::fromUtf8("Configurateur Velmorane - v1.5.2 - F\u00e9vrier 2023"));
    QCOMPARE(w->geometry(), QRect(100, 100, 600, 800));
    QCOMPARE(w->minimumSize(), QSize(600, 750));
    QCOMPARE(w->maximumSize(), QSize(1000, 2000));
    QVERIFY(w->autoFillBackground());
    QCOMPARE(w->palette().color(w->backgroundRole()), QColor(Qt::white));
    QVERIFY(!w->windowIcon().isNull());

    // Top to bottom: banner, chooser row, panel, console row, lower band.
    QCOMPARE(w->centralWidget(), w->main_vertical_layout);
    QCOMPARE(w->main_layout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(w->main_layout->count(), 5);
    QCOMPARE(w->main_layout->itemAt(0)->layout(), w->top_layout->top_layout);
    QCOMPARE(w->main_layout->itemAt(1)->layout(), w->game_layout->game_layout);
    QCOMPARE(w->main_layout->itemAt(2)->layout(), w->config_layout->config_layout);
    QCOMPARE(w->main_layout->itemAt(3)->layout(), w->bottom_layout->bottom_layout);
    QCOMPARE(w->main_layout->itemAt(4)->widget(), w->bottom_layout->top_cf_lab_2);
    for (const char* name : {"top_cf_lab", "sim_logo_lab", "game_cb", "game_img_lab", "top_rl_lab", "info_lab",
                             "bot_rl_lab", "top_cf_lab_2"})
        QVERIFY2(w->findChild<QWidget*>(QString::fromLatin1(name)), name);

    const SharedState& st = w->state();
    QCOMPARE(st.version, std::string("1.5.2"));
    QCOMPARE(st.game_name, std::string(no_game_name));
    QVERIFY(!st.method);
    QVERIFY(!st.setup_file);
    QVERIFY(st.core);
    QCOMPARE(st.sync_list, sync_list());
    QCOMPARE(st.file_config_list, file_config_list());

    QCOMPARE(w->game_layout->game_cb->count(), 23);
    QCOMPARE(w->game_layout->game_cb->currentText(), q(no_game_name));
    QVERIFY(!w->game_layout->game_cb->isEditable());
    QCOMPARE(w->game_layout->game_list, q(display_names()));
    QVERIFY(w->game_layout->game_img_lab->text().contains(QStringLiteral("/no_game.png")));
    QCOMPARE(w->config_layout->browse_layout->count(), 0);
    QCOMPARE(w->config_layout->config_layout_2->count(), 0);

    QCOMPARE(console(*w), start_entries());
    QCOMPARE(w->bottom_layout->info_lab->text(), q(w->bottom_layout->datalist.text()));
}

// Each case: the arguments, the chooser's entry afterwards, the address field's text (null: no
// address field; empty: the network prefix), the console entries after the nine of the start.
void MainWindowTest::commandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("added");

    const QString none = q(no_game_name);
    const QStringList iracing_greeting{q(TestAdapter::greeting("iRacing")), q(spacer)};
    const QStringList bad_address{
        QStringLiteral("L'argument IP en ligne de commande n'est pas correct..."),
        QStringLiteral("Essayez d'entrer une adresse IP valide, par exemple :\"192.168.1.124\""), q(spacer)};

    QTest::newRow("iRacing with an address below 3") << QStringList{"iRacing", "192.168.1.2"} << "iRacing"
                                                     << "192.168.1.2" << iracing_greeting + bad_address;
    QTest::newRow("address below 3, then iRacing") << QStringList{"192.168.1.2", "iRacing"} << "iRacing"
                                                   << "192.168.1.2" << iracing_greeting + bad_address;
    QTest::newRow("iRacing with the prefix only") << QStringList{"iRacing", "192.168.1."} << "iRacing"
                                                  << "192.168.1." << iracing_greeting + bad_address;
    QTest::newRow("DiRT 4 with an address")
        << QStringList{"DiRT 4", "192.168.1.52"} << "DiRT 4"
        << "192.168.1.52" << QStringList{q(TestAdapter::greeting("DiRT 4")), q(spacer)};
    QTest::newRow("a name with a full stop is an address")
        << QStringList{"DiRT RALLY 2.0"} << none << QString() << QStringList{};
    QTest::newRow("the later game wins") << QStringList{"F1 2018", "iRacing"} << "iRacing" << QString("")
                                         << iracing_greeting;
    QTest::newRow("an address alone") << QStringList{"192.168.1.52"} << none << QString() << QStringList{};
    QTest::newRow("the no-game entry with an address")
        << QStringList{q(no_game_name), "192.168.1.52"} << none << QString() << QStringList{};
}

void MainWindowTest::commandLine() {
    QFETCH(QStringList, args);
    QFETCH(QString, chosen);
    QFETCH(QString, field);
    QFETCH(QStringList, added);
    TestAdapters adapters;
    auto w = open_window(args);
    settle();

    QCOMPARE(w->game_layout->game_cb->currentText(), chosen);
    if (field.isNull()) {
        QVERIFY(!w->config_layout->ip_le);
    } else {
        QVERIFY(w->config_layout->ip_le);
        QCOMPARE(w->config_layout->ip_le->text(), field.isEmpty() ? w->config_layout->network_prefix : field);
    }
    QCOMPARE(console(*w), start_entries() + added);
    // None of these presses Synchroniser or configures anything.
    QVERIFY(adapters.calls->syncs.empty());
    QVERIFY(adapters.calls->edits.empty());
    if (w->config_layout->config_but) QVERIFY(!w->config_layout->config_but->isEnabled());
}

void MainWindowTest::unknownGamePushesTheBannerOut() {
    TestAdapters adapters;
    auto w = open_window({"iracing", "192.168.1.52"});
    QCOMPARE(w->game_layout->game_cb->currentText(), q(no_game_name));
    QVERIFY(!w->config_layout->ip_le);
    // 9 + 27 entries, of which the console keeps the last 20: the start's are all gone, and so are
    // the report's first lines, up to the last 18 games.
    const QStringList shown = console(*w);
    QCOMPARE(shown.size(), 20);
    for (int i = 0; i < 18; ++i)
        QCOMPARE(shown[i], QStringLiteral(" - \"%1\"").arg(q(games()[game_count - 18 + i].display_name)));
    QCOMPARE(shown[18],
             QStringLiteral("Par exemple : Configurateur_Velmorane.exe \"Assetto Corsa Competitione\" 192.168.1.25"));
    QCOMPARE(shown[19], q(spacer));
    QVERIFY(adapters.calls->syncs.empty());
}

void MainWindowTest::validAddressPressesSynchroniserOnce_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("game first") << QStringList{"iRacing", "192.168.1.52"};
    QTest::newRow("address first") << QStringList{"192.168.1.52", "iRacing"};
    QTest::newRow("a later address wins") << QStringList{"192.168.1.2", "iRacing", "192.168.1.52"};
}

void MainWindowTest::validAddressPressesSynchroniserOnce() {
    QFETCH(QStringList, args);
    TestAdapters adapters;
    auto w = open_window(args);
    QCOMPARE(w->game_layout->game_cb->currentText(), QStringLiteral("iRacing"));
    QCOMPARE(w->config_layout->ip_le->text(), QStringLiteral("192.168.1.52"));
    QCOMPARE(adapters.calls->syncs, std::vector<std::string>{"192.168.1.52"});
    QCOMPARE(w->config_layout->sync_but->text(), q("Arr\u00eater la synchronisation"));
    QCOMPARE(console(*w), (start_entries() + QStringList{q(TestAdapter::greeting("iRacing")), q(spacer)}));
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
