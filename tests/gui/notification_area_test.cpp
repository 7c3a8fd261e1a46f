// The notification area's icon and menu, watching for games from the window, the start with the
// computer, a command line handed over by a later start, and the address remembered between runs.
#include <QtTest>

#include <QCloseEvent>
#include <QFile>

#include "core/platform/autostart.h"
#include "core/remembered_address.h"
#include "support/test_adapters.h"
#include "support/window_fixture.h"

using namespace velmorane;
using namespace velmorane::testing;

namespace {

// Clearing first matters: the field starts out holding the network prefix, and keys sent to it
// would be added to that. Each character goes through the field's own key handling, as a user's
// typing does.
void type_address(gui::MainWindow& w, const QString& text) {
    w.config_layout->ip_le->clear();
    QTest::keyClicks(w.config_layout->ip_le, text);
}

// In menu order. A separator has no text and comes out as an empty string, so its place can be
// checked too.
QStringList menu_texts(gui::MainWindow& w) {
    QStringList out;
    for (const QAction* action : w.tray_menu->actions()) out << action->text();
    return out;
}

// The colour at the middle of the notification area's icon.
QColor icon_colour(gui::MainWindow& w) { return w.tray->icon().pixmap(32, 32).toImage().pixelColor(16, 16); }

// Closes the window as its title bar's button does; whether the close went through.
bool close_window(gui::MainWindow& w) {
    // A close event starts out accepted, so a window that refuses must call ignore() on it.
    // Sending it directly bypasses QWidget::close(), which would also hide the window: hiding is
    // then the window's own doing.
    QCloseEvent event;
    QCoreApplication::sendEvent(&w, &event);
    return event.isAccepted();
}

}  // namespace

class NotificationAreaTest : public QObject {
    Q_OBJECT

private slots:
    void withoutANotificationAreaTheChoicesAreGreyedAndTheWindowCloses();
    void theMenuTurnsWatchingOnOnceAnAddressPassedAndCloseLeavesTheProgramThere();
    void theIconShowsTheLampAndTheTooltipTheGame();
    void startWithTheComputerWritesAndRemovesTheAutostartEntry();
    void aCommandLineHandedOverIsAppliedUnlessASessionRuns();
    void quitStopsTheRunningSession();
    void theAddressThatPassedFillsTheFieldsOfTheNextStart();
    void aBrokenAddressFileIsToldAndIgnored();

private:
    // One folder for the whole run, not one per test: it is made with the test object, before the
    // first window opens.
    TemporaryStateFolder state_folder_;
};

void NotificationAreaTest::withoutANotificationAreaTheChoicesAreGreyedAndTheWindowCloses() {
    auto w = open_window({"iRacing"});
    w->use_notification_area(false);  // as on the offscreen platform, and desktops without one
    QCOMPARE(menu_texts(*w),
             (QStringList{QStringLiteral("Ouvrir"), QString::fromUtf8("D\u00e9marrer automatiquement les jeux"),
                          QString::fromUtf8("Lancer au d\u00e9marrage de l'ordinateur"), QString(),
                          QStringLiteral("Quitter")}));
    // Only the two choices that need the notification area are greyed, and their tooltip has to
    // give the reason; opening the window stays possible.
    for (QAction* choice : {w->watch_action, w->autostart_action}) {
        QVERIFY(!choice->isEnabled());
        QVERIFY(choice->toolTip().contains(QStringLiteral("zone de notification")));
    }
    QVERIFY(w->open_action->isEnabled());
    QVERIFY(!w->tray->isVisible());
    QVERIFY(close_window(*w));
}

void NotificationAreaTest::theMenuTurnsWatchingOnOnceAnAddressPassedAndCloseLeavesTheProgramThere() {
    auto w = open_window({"iRacing"});
    w->use_notification_area(true);
    QVERIFY(w->watch_action->isEnabled());
    // The reason given in the tooltip has to go once the area is there, not just the greying.
    QVERIFY(!w->watch_action->toolTip().contains(QStringLiteral("zone de notification")));

    // The field holds the network prefix only: nothing to watch with.
    w->watch_action->trigger();
    QVERIFY(!w->watching());
    // Triggering a checkable action flips its tick before its handlers run, so a refusal has to
    // take the tick off again.
    QVERIFY(!w->watch_action->isChecked());
    QCOMPARE(console_tail(*w, 2),
             (QStringList{
                 QString::fromUtf8("Pour d\u00e9marrer automatiquement les jeux, renseignez d'abord l'adresse IP du "
                                   "simulateur."),
                 q(spacer)}));

    // Once the address is complete, the same action that was refused above is accepted.
    type_address(*w, QStringLiteral("192.168.1.52"));
    w->watch_action->trigger();
    QVERIFY(w->watching());
    QVERIFY(w->watch_action->isChecked());

    // While watching, the window ignores the close event and hides itself instead; told_about_tray
    // records that the user was told where the program went.
    QVERIFY(!close_window(*w));
    QVERIFY(w->isHidden());
    QVERIFY(w->told_about_tray);
    w->open_action->trigger();
    QVERIFY(w->isVisible());

    w->watch_action->trigger();
    QVERIFY(!w->watching());
    QVERIFY(close_window(*w));  // watching off: closing ends the program as before
}

void NotificationAreaTest::theIconShowsTheLampAndTheTooltipTheGame() {
    TestAdapters adapters;
    // Set before the window opens, because its command line starts the session at once. The
    // adapters are also declared before the window and so outlive it.
    adapters.setup("iRacing").method = Method::sync;
    auto w = open_window({"iRacing", "192.168.1.52"});  // the command line starts the session
    QVERIFY(w->state().core->sync_running());
    // The lamp is set by hand, so no game has to answer. Green comes last on purpose: the icon's
    // colour is read right after the loop.
    for (const auto& [lamp, state] :
         {std::pair{Lamp::yellow, "en attente du jeu"}, std::pair{Lamp::green, "synchronis\u00e9"}}) {
        w->set_lamp(lamp);
        QCOMPARE(w->tray->toolTip(),
                 QString::fromUtf8("Configurateur Velmorane\niRacing : ") + QString::fromUtf8(state));
    }
    // Green has to be more than twice red, which tells it from yellow too: with red and green both
    // at 255, 255 > 510 fails. The red check below is the mirror of this one.
    const QColor green = icon_colour(*w);
    QVERIFY2(green.green() > 2 * green.red(), qPrintable(green.name()));
    w->config_layout->sync_func();  // "Arrêter la synchronisation": the lamp turns red
    const QColor red = icon_colour(*w);
    QVERIFY2(red.red() > 2 * red.green(), qPrintable(red.name()));
    QCOMPARE(w->tray->toolTip(), QString::fromUtf8("Configurateur Velmorane\naucune synchronisation"));
}

void NotificationAreaTest::startWithTheComputerWritesAndRemovesTheAutostartEntry() {
    QTemporaryDir config;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // The entry goes to a temporary folder instead of the user's own autostart folder. This has to
    // come before the first window, which reads the state of the choice from there.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString entry = config.filePath(QStringLiteral("autostart/configurateur-velmorane.desktop"));
    {
        auto w = open_window();
        w->use_notification_area(true);
        QVERIFY(!w->autostart_action->isChecked());
        w->autostart_action->trigger();
        QVERIFY(w->autostart_action->isChecked());
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // The line breaks on both sides pin the whole Exec line: the program's full path in
        // quotes, so that spaces in it hold, then --tray, which turns watching on as the next test
        // shows.
        QVERIFY2(text.contains(QStringLiteral("\nExec=\"%1\" --tray\n").arg(QCoreApplication::applicationFilePath())),
                 qPrintable(text));

        // The next start sees it checked.
        auto again = open_window();
        again->use_notification_area(true);
        QVERIFY(again->autostart_action->isChecked());
        again->autostart_action->trigger();
        QVERIFY(!again->autostart_action->isChecked());
        // Unticking deletes the file; it does not leave a disabled entry behind.
        QVERIFY(!QFile::exists(entry));
    }
    // Done after the block, once both windows are gone, so that neither sees the variable change.
    qputenv("XDG_CONFIG_HOME", saved);
}

void NotificationAreaTest::aCommandLineHandedOverIsAppliedUnlessASessionRuns() {
    TestAdapters adapters;
    auto w = open_window();
    w->use_notification_area(true);
    w->hide();
    // On a hidden window this does three things: shows it, chooses the game and starts the
    // session, with exactly one sync call to the given address.
    w->take_command_line({"iRacing", "192.168.1.52"});
    QVERIFY(w->isVisible());
    QCOMPARE(w->state().game_name, std::string("iRacing"));
    QCOMPARE(adapters.calls->syncs, std::vector<std::string>{"192.168.1.52"});

    w->take_command_line({"DiRT 4"});
    QCOMPARE(w->state().game_name, std::string("iRacing"));
    // The last two entries are the message and the spacer after it, so the message is the front
    // one.
    QCOMPARE(console_tail(*w, 2).front(),
             QString::fromUtf8("Une synchronisation est en cours : la ligne de commande re\u00e7ue est ignor\u00e9e."));

    // Without a game, the command line is not refused although the session still runs: it only
    // turns watching on, using the address given earlier.
    w->take_command_line({"--tray"});
    QVERIFY(w->watching());
}

void NotificationAreaTest::quitStopsTheRunningSession() {
    TestAdapters adapters;
    auto w = open_window({"iRacing", "192.168.1.52"});
    w->use_notification_area(true);
    w->set_watching(true);
    QVERIFY(w->state().core->sync_running());
    w->quit_action->trigger();
    QVERIFY(!w->state().core->sync_running());
    // Quitting has to end watching as well, since a window that still watches refuses to close.
    QVERIFY(!w->watching());
    // A start alone records one call, as the test above shows. The second, to the same address, is
    // expected once the session has been stopped.
    QCOMPARE(adapters.calls->syncs, (std::vector<std::string>{"192.168.1.52", "192.168.1.52"}));
}

void NotificationAreaTest::theAddressThatPassedFillsTheFieldsOfTheNextStart() {
    {
        auto w = open_window({"iRacing"});
        // This window is destroyed at the end of the block, so the next one can know the address
        // only from what was written to the state folder.
        type_address(*w, QStringLiteral("192.168.1.5"));
        type_address(*w, QStringLiteral("192.168.1.2"));  // refused: the last that passed stays
    }
    // The second argument is passed just by the tests that look at the remembered address.
    auto w = open_window({"iRacing"}, true);
    QCOMPARE(w->config_layout->ip_le->text(), QStringLiteral("192.168.1.5"));
    QVERIFY(w->config_layout->sync_but->isEnabled());
    // A complaint about the file would add a message and a spacer, and the count would no longer
    // match.
    QCOMPARE(console(*w).size(), start_entries().size() + 5);  // no line about the file

    // The command line wins.
    auto given = open_window({"DiRT 4", "192.168.1.77"}, true);
    QCOMPARE(given->config_layout->ip_le->text(), QStringLiteral("192.168.1.77"));
    // An address from the command line is also remembered, replacing the one stored before.
    QCOMPARE(read_remembered_address(platform::state_folder()).address, std::string("192.168.1.77"));
}

void NotificationAreaTest::aBrokenAddressFileIsToldAndIgnored() {
    const std::string file = platform::state_folder() + "/" + remembered_address_file;
    // No window has been opened yet in this test, so the folder may not exist when the file is
    // written.
    platform::create_folders(platform::state_folder());
    // JSON cut off after the key: the file can be read but not parsed.
    platform::write_file(file, "{\"address\": ");
    auto w = open_window({}, true);
    QCOMPARE(console(*w).mid(0, start_entries().size()), start_entries());
    // mid() without a length runs to the end, so nothing may follow the message and its spacer.
    QCOMPARE(console(*w).mid(start_entries().size()),
             (QStringList{QString::fromUtf8("Le fichier \"%1\" n'est pas lisible : l'adresse du simulateur n'a pas "
                                            "\u00e9t\u00e9 reprise.")
                              .arg(QString::fromStdString(file)),
                          q(spacer)}));
    w->select_game("iRacing");
    // The field falls back to the bare network prefix, as if no address had been remembered.
    QCOMPARE(w->config_layout->ip_le->text(), w->config_layout->network_prefix);
}

QTEST_MAIN(NotificationAreaTest)
#include "notification_area_test.moc"
