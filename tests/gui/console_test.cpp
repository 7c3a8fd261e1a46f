// The message console: its window of 20 entries, and entries and tasks handed over by other
// threads.
#include <QtTest>

#include <atomic>
#include <thread>

#include "support/window_fixture.h"

using namespace velmorane;
using namespace velmorane::testing;

class ConsoleTest : public QObject {
    Q_OBJECT

private slots:
    void keepsTheTwentyMostRecentEntries();
    void anEntryWithALineFeedIsOneEntry();
    void anAbsentMessageAddsNothing();
    void twoThreadsAddingAtOnce();
    void aGuiLineWaitsBehindLinesStillQueued();
    void postedTasksRunOnTheGuiThreadInOrder();
    void aQueuedTaskAddsItsLinesInItsTurn();
};

void ConsoleTest::keepsTheTwentyMostRecentEntries() {
    auto w = open_window();
    for (int i = 10; i <= 20; ++i) w->add_text_line("entry " + std::to_string(i));
    QCOMPARE(console(*w).size(), 20);
    QCOMPARE(console(*w).first(), start_entries().first());

    w->add_text_line(std::string("entry 21"));  // the 21st since start
    const QStringList shown = console(*w);
    QCOMPARE(shown.size(), 20);
    QCOMPARE(shown.first(), q(spacer));
    QCOMPARE(shown.last(), QStringLiteral("entry 21"));
    QCOMPARE(w->bottom_layout->info_lab->text(), shown.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void ConsoleTest::anEntryWithALineFeedIsOneEntry() {
    auto w = open_window();
    w->add_text_line(std::string("/!\\ first line\nsecond line"));
    QCOMPARE(console(*w).size(), 10);
    QVERIFY(w->bottom_layout->info_lab->text().endsWith(QStringLiteral("/!\\ first line\nsecond line\n")));
    // Shown as it is, never as markup.
    QCOMPARE(w->bottom_layout->info_lab->textFormat(), Qt::PlainText);
}

void ConsoleTest::anAbsentMessageAddsNothing() {
    auto w = open_window();
    const QString before = w->bottom_layout->info_lab->text();
    Shell& shell = *w;
    shell.add_text_line(std::optional<std::string>());
    w->bottom_layout->add_text_line(std::nullopt);
    settle();
    QCOMPARE(console(*w), start_entries());
    QCOMPARE(w->bottom_layout->info_lab->text(), before);
}

void ConsoleTest::twoThreadsAddingAtOnce() {
    auto w = open_window();
    std::atomic<int> ready{0};
    auto writer = [&](const std::string& name) {
        ++ready;
        while (ready < 2) std::this_thread::yield();
        for (int i = 0; i < 5; ++i) w->add_text_line(name + " line " + std::to_string(i) + " of a worker, whole");
    };
    std::thread a(writer, "A"), b(writer, "B");
    a.join();
    b.join();
    // Nothing is applied before the GUI thread gets to it.
    QCOMPARE(console(*w), start_entries());
    settle();

    const QStringList added = console(*w).mid(9);
    QCOMPARE(added.size(), 10);
    QStringList from_a, from_b;
    for (const QString& line : added) (line.startsWith('A') ? from_a : from_b) << line;
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(from_a.value(i), QStringLiteral("A line %1 of a worker, whole").arg(i));
        QCOMPARE(from_b.value(i), QStringLiteral("B line %1 of a worker, whole").arg(i));
    }
}

void ConsoleTest::aGuiLineWaitsBehindLinesStillQueued() {
    auto w = open_window();
    std::thread([&] {
        w->add_text_line(std::string("worker 1"));
        w->add_text_line(std::string("worker 2"));
    }).join();
    w->add_text_line(std::string("GUI"));
    settle();
    QCOMPARE(console(*w).mid(9), (QStringList{"worker 1", "worker 2", "GUI"}));
    // With nothing queued, a GUI line shows at once.
    w->add_text_line(std::string("GUI again"));
    QCOMPARE(console(*w).last(), QStringLiteral("GUI again"));
}

void ConsoleTest::postedTasksRunOnTheGuiThreadInOrder() {
    auto w = open_window();
    QStringList order;
    bool all_on_gui_thread = true;
    auto task = [&](const QString& name) {
        return [&, name] {
            all_on_gui_thread = all_on_gui_thread && QThread::currentThread() == w->thread();
            order << name;
        };
    };
    w->post(task(QStringLiteral("gui 1")));
    QVERIFY(order.isEmpty());  // queued, even from the GUI thread
    std::thread([&] {
        w->post(task(QStringLiteral("worker 1")));
        w->add_text_line(std::string("worker line"));
        w->post(task(QStringLiteral("worker 2")));
    }).join();
    settle();
    QCOMPARE(order, (QStringList{"gui 1", "worker 1", "worker 2"}));
    QVERIFY(all_on_gui_thread);
    QCOMPARE(console(*w).last(), QStringLiteral("worker line"));
}

void ConsoleTest::aQueuedTaskAddsItsLinesInItsTurn() {
    auto w = open_window();
    std::thread([&] {
        w->post([&] { w->add_text_line(std::string("from the task")); });
        w->add_text_line(std::string("after the task"));
    }).join();
    settle();
    QCOMPARE(console(*w).mid(9), (QStringList{"from the task", "after the task"}));
}

QTEST_MAIN(ConsoleTest)
#include "console_test.moc"
