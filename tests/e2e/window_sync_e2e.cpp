// The window with the command line "Assetto Corsa Competizione" 127.0.0.47: the session starts
// by itself, the lamp and the console follow the game, and "Arrêter la synchronisation" stops
// it. The game's page is published under its real name; the simulator is on loopback.
#include <QtTest>

#include "core/games/acc/acc.h"
#include "core/platform/shared_memory.h"
#include "core/platform/udp.h"
#include "core/sync/bytes.h"
#include "support/window_fixture.h"

using namespace velmorane;
using namespace velmorane::testing;
using platform::SharedMemory;

class WindowSyncTest : public QObject {
    Q_OBJECT

private slots:
    void init() { SharedMemory::remove(page_name); }
    void cleanup() { SharedMemory::remove(page_name); }
    void commandLineStartsTheSessionThatFollowsTheGame();
    void badAddressStartsNothing();

private:
    const std::string page_name = "Local\\acpmf_physics";
    TemporaryStateFolder state_folder_;
};

void WindowSyncTest::commandLineStartsTheSessionThatFollowsTheGame() {
    auto page = SharedMemory::open(page_name, sync::acc_page_size, SharedMemory::Access::read_write);
    sync::put_i32(page.data(), 3);           // packetId
    sync::put_f32(page.data() + 28, 77.5f);  // speed
    platform::UdpReceiver simulator("127.0.0.47", 9996);

    auto w = open_window({"Assetto Corsa Competizione", "127.0.0.47"});
    gui::Config_Layout& panel = *w->config_layout;
    QCOMPARE(panel.sync_but->text(), q("Arr\u00eater la synchronisation"));
    QVERIFY(!panel.ip_le->isEnabled());
    QVERIFY(!w->game_layout->game_cb->isEnabled());

    const QString success = q("Synchronisation avec Assetto Corsa Competizione REUSSIE!");
    QTRY_VERIFY_WITH_TIMEOUT(console(*w).contains(success), 5000);
    QCOMPARE(panel.disp_lab->text(), panel.green);
    const auto datagram = simulator.receive(std::chrono::seconds(2));
    QVERIFY(datagram);
    QCOMPARE(datagram->bytes.size(), std::size_t(772));
    const auto* bytes = reinterpret_cast<const std::byte*>(datagram->bytes.data());
    QCOMPARE(sync::get_f32(bytes + 4 * 81), 3.0f);
    QCOMPARE(sync::get_f32(bytes + 4 * 103), 77.5f);

    // The game quits and clears its page.
    sync::put_i32(page.data(), 0);
    const QString waiting = q("En attente d'Assetto Corsa Competizione...");
    QTRY_VERIFY_WITH_TIMEOUT(console(*w).contains(waiting), 5000);
    QCOMPARE(panel.disp_lab->text(), panel.yellow);

    QTest::mouseClick(panel.sync_but, Qt::LeftButton);
    settle();
    QCOMPARE(console_tail(*w, 5),
             q(std::vector<std::string>{"Synchronisation en cours...", success.toStdString(), waiting.toStdString(),
                                        "Synchronisation STOPPEE!", spacer}));
    QCOMPARE(panel.disp_lab->text(), panel.red);
    QCOMPARE(panel.sync_but->text(), QStringLiteral("Synchroniser"));
    QVERIFY(panel.ip_le->isEnabled());
    QVERIFY(w->game_layout->game_cb->isEnabled());

    // Nothing more is shown once stopped.
    QTest::qWait(300);
    QCOMPARE(console_tail(*w, 2), q(std::vector<std::string>{"Synchronisation STOPPEE!", spacer}));
    QCOMPARE(panel.disp_lab->text(), panel.red);
}

void WindowSyncTest::badAddressStartsNothing() {
    auto w = open_window({"Assetto Corsa Competizione", "127.0.0.2"});
    QCOMPARE(w->config_layout->sync_but->text(), QStringLiteral("Synchroniser"));
    QCOMPARE(
        console_tail(*w, 3),
        q(std::vector<std::string>{"L'argument IP en ligne de commande n'est pas correct...",
                                   "Essayez d'entrer une adresse IP valide, par exemple :\"192.168.1.124\"", spacer}));
}

QTEST_MAIN(WindowSyncTest)
#include "window_sync_e2e.moc"
