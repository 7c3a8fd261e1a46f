// Flight Simulator 2020 and 2024 against the stand-in SimConnect library: the test plays the
// simulator (running or not, its frames and values, its closing, its process) and receives the
// datagrams on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "core/console.h"
#include "core/endpoint.h"
#include "core/games/flight_simulator/flight_simulator.h"
#include "core/platform/system.h"
#include "support/flight_simulator_standin.h"
#include "support/stand_in_process.h"
#include "support/sync_test_support.h"
#include "support/temp_folder.h"

namespace velmorane::sync {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::FakeHost;
using testing::fs_values;
using testing::receive_for;
using testing::StandInFlightSimulator;
using testing::TempFolder;
using testing::wait_until;

// These texts are compared whole against the console's snapshot, so a changed dot, capital or
// accent breaks several tests at once. `waiting` and `success` name the 2020 edition; the 2024
// tests spell out their own lines.
const std::string started = "Synchronisation en cours...";
const std::string waiting = "En attente de Flight Simulator 2020...";
const std::string success = "Synchronisation avec Flight Simulator 2020 REUSSIE!";
const std::string stopped = "Synchronisation STOPPEE!";
const std::string not_found = "Le fichier 'SimConnect.dll' n'a pas pu \u00eatre trouv\u00e9.";

// The five entries one failed load adds for the 2020 edition, in order: the error, the request,
// the full path, the advice, then `spacer`. A session that fails three times shows this group
// three times, after a single `started` and `waiting`.
std::vector<std::string> missing_library_lines(const std::string& lib) {
    return {not_found, "Veuillez v\u00e9rifier qu'il se trouve bien \u00e0 cet emplacement :", lib,
            "Puis relancez le Configurateur Velmorane", spacer};
}

// Sets the environment variable `name` for the test's process; "" clears it.
void set_variable(const char* name, const std::string& value) {
#ifdef _WIN32
    // On Windows `_putenv_s` with an empty value removes the variable, so clearing needs no branch
    // of its own here.
    _putenv_s(name, value.c_str());
#else
    // Elsewhere `setenv` with an empty value would leave the variable defined but empty, which is
    // not the same as cleared; hence the separate call.
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
#endif
}

// Resolved from the program's folder and not the current one, so the result stays right while a
// test has changed the current folder.
std::filesystem::path standin_library() {
    return std::filesystem::u8path(platform::program_folder()) / VELMORANE_SIMCONNECT_STANDIN;
}

// A window that notes when each console entry arrives.
class TimedHost : public FakeHost {
public:
    // The time is noted before the entry is handed on, so a test that has seen a line through
    // `count` can rely on `times_of` having it too. The inner block releases `times_mutex` before
    // the base class is called, so the two locks are not nested.
    void add_text_line(const std::string& text) override {
        {
            std::lock_guard<std::mutex> lock(times_mutex);
            times.emplace_back(text, Clock::now());
        }
        FakeHost::add_text_line(text);
    }
    // When each entry `line` arrived.
    std::vector<Clock::time_point> times_of(const std::string& line) {
        // Gives a copy, in order of arrival, so the caller can work on it while the session goes
        // on adding entries. A line that never came gives an empty list, on which `back()` must
        // not be called.
        std::lock_guard<std::mutex> lock(times_mutex);
        std::vector<Clock::time_point> out;
        for (const auto& [text, at] : times)
            if (text == line) out.push_back(at);
        return out;
    }
    // The lamps belong to `FakeHost` and are guarded by its `mutex`, not by `times_mutex`. The
    // copy holds every lamp change in order, which lets tests check the whole sequence and not
    // just the last colour.
    std::vector<Lamp> lamp_list() {
        std::lock_guard<std::mutex> lock(mutex);
        return lamps;
    }

private:
    std::mutex times_mutex;
    std::vector<std::pair<std::string, Clock::time_point>> times;
};

// Signed: negative when `b` is earlier than `a`.
double seconds_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Waits for a datagram carrying `values`; false when none comes within 5 s.
bool receive_values(platform::UdpReceiver& simulator, const std::array<float, 5>& values) {
    // Datagrams with other values are read and dropped, so older ones still queued do not fail the
    // wait. Reading in 100 ms slices keeps the overrun past the deadline to about one slice.
    const auto end = Clock::now() + 5s;
    while (Clock::now() < end) {
        const auto d = simulator.receive(100ms);
        // The size is checked before the bytes are decoded: five floats of 4 octets make 20. The
        // comparison is exact, so callers give the float the double rounds to, such as `-32.174f`
        // for -32.174.
        if (d && d->bytes.size() == 20 && fs_values(d->bytes) == values) return true;
    }
    return false;
}

// Ends only after 30 ms of silence. Call it once the sender has stopped or is waiting: a running
// sender puts a datagram out about every 10 ms, and the loop would not end.
void drain(platform::UdpReceiver& simulator) {
    while (simulator.receive(30ms)) {
    }
}

// --- The datagram and the adapter -------------------------------------------------------------

TEST(FsDatagram, FiveFloatsInTheOrderOfTheVariables) {
    // The layout is checked field by field because the receiving side knows the values by position
    // alone: offsets 0, 4, 8, 12 and 16, for 20 octets in all.
    const DatagramLayout& layout = fs_datagram();
    EXPECT_EQ(layout.size, 20u);
    const char* keys[] = {"PLANE_PITCH_DEGREES", "PLANE_BANK_DEGREES", "ACCELERATION_BODY_X", "ACCELERATION_BODY_Y",
                          "ACCELERATION_BODY_Z"};
    ASSERT_EQ(layout.fields.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(layout.fields[i].name, keys[i]);
        EXPECT_EQ(layout.fields[i].offset, 4 * i);
        EXPECT_EQ(layout.fields[i].type, ValueType::float32);
    }
    EXPECT_EQ(flight_simulator_unit.port, 49000);
    // Port and size are the lookup key. Both editions send 20 octets to port 49000, so one entry
    // has to name the two games.
    const auto sent = sent_datagram(49000, 20);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->game, "Flight Simulator 2020, Flight Simulator 2024");
}

TEST(FsAdapter, GreetsAndExpectsTheLibraryInTheProgramFolder) {
    FakeHost host;
    auto adapter = flight_simulator_unit.make_adapter();
    adapter->init(host);
    adapter->refresh_msg();
    EXPECT_EQ(host.state().method, Method::sync);
    EXPECT_EQ(host.snapshot_lines(),
              (std::vector<std::string>{
                  "Pour Flight Simulator 2020, appuyez sur le bouton \"Synchroniser\".",
                  "Le Configurateur Velmorane doit rester en synchronisation tout au long de votre session",
                  "pour que votre simulateur Velmorane fonctionne.", "Bon vol :)", spacer}));

    // The path must be absolute, so that what gets loaded does not depend on the folder the
    // program was started from. A bridge made without arguments has to use this same path.
    const auto lib = std::filesystem::u8path(fs_library_path());
    EXPECT_TRUE(lib.is_absolute());
    EXPECT_EQ(lib, std::filesystem::u8path(platform::program_folder()) / "SimConnect" / "SimConnect.dll");
    EXPECT_EQ(FsBridge().lib(), fs_library_path());
}

// A library in a "SimConnect" folder under the current folder, and a simulator that runs: the
// adapter still reports the library missing from the program folder, and never connects.
TEST(FsAdapter, NeverLoadsALibraryFromTheCurrentFolder) {
    // The temporary folder holds a loadable library in the very subfolder name the adapter uses,
    // so a relative lookup would find it and connect. That makes zero open calls a meaningful
    // result.
    TempFolder current;
    StandInFlightSimulator simulator;
    simulator.start();
    StandInFlightSimulator::place_library(current.path(), standin_library());
    // A precondition of the test: with a library really present in the program's folder, nothing
    // would be reported missing.
    ASSERT_FALSE(std::filesystem::exists(fs_library_path()));
    // The current folder belongs to the whole process, so it has to be put back for the tests that
    // follow.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(current.path());

    FakeHost host;
    auto adapter = flight_simulator_unit.make_adapter();
    adapter->init(host);
    adapter->sync_mgr("127.0.0.69");
    // The result is kept and asserted only after the session is stopped and the folder restored.
    // An assertion here would return early and leave the process in a folder about to be deleted.
    const bool reported = wait_until([&] { return testing::count(host, fs_library_path()) == 1; });
    // `sync_mgr` is a toggle: the first call started the session, this second one stops it.
    adapter->sync_mgr("127.0.0.69");
    std::filesystem::current_path(previous);

    ASSERT_TRUE(reported);
    EXPECT_EQ(simulator.open_calls(), 0u);
    EXPECT_EQ(testing::count(host, success), 0u);
}

// --- Sessions ---------------------------------------------------------------------------------

class FsSession : public ::testing::Test {
protected:
    // The simulator listens on `address`, port 49000.
    void listen_on(const std::string& address) {
        // Each test listens on a loopback address of its own, since the port is the same for all
        // and the tests run side by side. `emplace` destroys the previous receiver first, so loops
        // can call this once per case.
        ip = address;
        receiver.emplace(address, 49000);
    }
    void place_library() { StandInFlightSimulator::place_library(program.path(), standin_library()); }
    // Starts the session when it is stopped and stops it when it runs, so a test must keep its
    // presses paired.
    void press() { session.sync_mgr(ip); }
    // Presses "Arrêter la synchronisation"; how long it took.
    Clock::duration stop() {
        // Measures the call itself, including whatever it waits for before returning. Only
        // meaningful while a session is running; otherwise the press would start one.
        const auto before = Clock::now();
        press();
        return Clock::now() - before;
    }
    // The processes among which the bridge looks for the simulator's: the test's own stand-in
    // simulator, when it runs one, and no other (the tests run side by side).
    std::function<std::vector<platform::ProcessId>()> own_processes() {
        return [this] {
            const platform::ProcessId id = simulator_process;
            return id ? std::vector<platform::ProcessId>{id} : std::vector<platform::ProcessId>{};
        };
    }
    void expect_everything_ended() {
        EXPECT_EQ(bridge->live_readers(), 0);
        EXPECT_EQ(simulator.closed(), simulator.opened());
        EXPECT_EQ(simulator.wrong_arguments(), 0u);
    }

    // The order of the members matters: `lib` is built from `program`, and `bridge` from `lib`.
    // `session` comes last so that it is destroyed first, while the host, the bridge and the
    // receiver still exist.
    TempFolder program;
    StandInFlightSimulator simulator;
    const std::string lib = (program.path() / "SimConnect" / "SimConnect.dll").u8string();
    std::string ip;
    std::optional<platform::UdpReceiver> receiver;
    // Atomic because the test writes it while a running bridge may be calling `own_processes`.
    std::atomic<platform::ProcessId> simulator_process{0};
    TimedHost host;
    std::shared_ptr<FsBridge> bridge = std::make_shared<FsBridge>(lib, fs2020_edition(), own_processes());
    Session session{host, bridge};
};

// The simulator is started on purpose: the missing library alone must keep the session from
// connecting.
TEST_F(FsSession, LibraryMissingIsReportedWithItsFullPathAboutOnceASecond) {
    listen_on("127.0.0.61");
    simulator.start();
    press();
    ASSERT_TRUE(wait_until([&] { return testing::count(host, not_found) == 3; }));
    EXPECT_LT(stop(), 500ms);

    const auto reports = host.times_of(not_found);
    // Tolerances around the one-second pause: the lower bound catches a retry without a pause, the
    // upper one leaves room for a busy machine.
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GT(seconds_between(reports[i - 1], reports[i]), 0.9);
        EXPECT_LT(seconds_between(reports[i - 1], reports[i]), 1.6);
    }
    // Nineteen entries in all: `started` and `waiting` once, three groups of five, then `stopped`
    // and a spacer. Repeating `waiting` at each attempt would fail the comparison.
    std::vector<std::string> expected{started, waiting};
    for (int i = 0; i < 3; ++i) {
        const auto group = missing_library_lines(lib);
        expected.insert(expected.end(), group.begin(), group.end());
    }
    expected.insert(expected.end(), {stopped, spacer});
    EXPECT_EQ(host.snapshot_lines(), expected);
    // Yellow while waiting, then red at the stop. A green lamp in between would mean that the
    // session had claimed success.
    EXPECT_EQ(host.lamp_list(), (std::vector<Lamp>{Lamp::yellow, Lamp::red}));
    EXPECT_EQ(simulator.open_calls(), 0u);
    EXPECT_FALSE(receiver->receive(0ms));
}

TEST_F(FsSession, SimulatorStartedLaterIsAttemptedEveryTwoSecondsThenSynchronised) {
    listen_on("127.0.0.62");
    place_library();
    const double values[5] = {0.1, -0.25, 1.5, -32.174, 3e-3};
    simulator.set_all(values);
    press();
    // Two refused attempts.
    std::vector<Clock::time_point> attempts;
    // The predicate records a time whenever the open count has passed the length of the list, so
    // each entry is when the poll saw the attempt, slightly after it happened. The simulator is
    // not started yet, so these attempts are refused.
    ASSERT_TRUE(wait_until([&] {
        if (simulator.open_calls() > attempts.size()) attempts.push_back(Clock::now());
        return attempts.size() == 2;
    }));
    EXPECT_GT(seconds_between(attempts[0], attempts[1]), 1.8);
    EXPECT_LT(seconds_between(attempts[0], attempts[1]), 3.0);
    // Refused attempts are silent: two of them have added nothing to the console.
    EXPECT_EQ(host.snapshot_lines(), (std::vector<std::string>{started, waiting}));

    simulator.start();
    // Pitch and bank in radians as the simulator gives them: 0.1 is sent as 0.1.
    ASSERT_TRUE(receive_values(*receiver, {0.1f, -0.25f, 1.5f, -32.174f, 3e-3f}));
    const auto datagrams = receive_for(*receiver, 1s);
    EXPECT_LT(stop(), 500ms);

    for (const auto& d : datagrams) EXPECT_EQ(d.size(), 20u);
    EXPECT_GT(datagrams.size(), 50u);  // about 100 a second; the machine may be busy
    EXPECT_LT(datagrams.size(), 130u);
    EXPECT_EQ(host.snapshot_lines(), (std::vector<std::string>{started, waiting, success, stopped, spacer}));
    EXPECT_EQ(host.lamp_list(), (std::vector<Lamp>{Lamp::yellow, Lamp::green, Lamp::red}));
    // `opened` counts connections that succeeded, while `open_calls` also counts the refused
    // attempts before them; so one is right here in spite of at least three calls.
    EXPECT_EQ(simulator.opened(), 1u);
    EXPECT_GT(simulator.answers(), 5u);
    expect_everything_ended();
}

TEST_F(FsSession, EachValueComesFromItsOwnVariableAndFollowsIt) {
    listen_on("127.0.0.63");
    place_library();
    simulator.start();
    press();
    ASSERT_TRUE(wait_until([&] { return testing::count(host, success) == 1; }));
    // One variable at a time is non-zero, with a value of its own: for `i` = 2 the simulator holds
    // {0, 0, -3, 0, 0}. Two variables swapped anywhere on the way would put the value in the wrong
    // place and the wait would time out.
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(testing::simulator_variables[i].name);
        double values[5] = {};
        values[i] = -1.0 - double(i);
        simulator.set_all(values);
        std::array<float, 5> expected{};
        expected[i] = float(values[i]);
        EXPECT_TRUE(receive_values(*receiver, expected));
    }
    press();
    expect_everything_ended();
}

TEST_F(FsSession, ASimulatorThatClosesSendsTheSessionBackToWaitingUntilItReturns) {
    const struct {
        const char* what;
        bool quit_message;
        const char* address;
    } cases[] = {
        {"quit message", true, "127.0.0.64"},
        {"crash: no quit message, the process gone", false, "127.0.0.65"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Host, bridge and session are new for each case and stand in for the fixture's, so the
        // line counts and lamp lists start from nothing.
        TimedHost h;
        auto b = std::make_shared<FsBridge>(lib, fs2020_edition(), own_processes());
        Session s(h, b);
        // A crash sends no quit message: the simulator's process is gone.
        std::optional<testing::StandInProcess> process;
        // Only the crash case runs a process. Its id is published before the session starts, so
        // the bridge can find it when it connects. With a quit message the id stays 0 and the
        // message alone must end the connection.
        if (!c.quit_message) {
            process.emplace(VELMORANE_FS20_STAND_IN, std::vector<std::string>{});
            ASSERT_TRUE(process->started());
            simulator_process = process->id();
        }
        listen_on(c.address);
        place_library();
        simulator.set_all({1, 2, 3, 4, 5});
        simulator.start();
        s.sync_mgr(ip);
        ASSERT_TRUE(receive_values(*receiver, {1, 2, 3, 4, 5}));

        const auto quits_before = simulator.quits();
        simulator.close(c.quit_message);
        if (process) process->end();
        ASSERT_TRUE(wait_until([&] { return testing::count(h, waiting) == 2; }));
        // The process is gone for good, so the second connection must work with no process to
        // watch.
        simulator_process = 0;
        EXPECT_EQ(b->live_readers(), 0);
        EXPECT_EQ(simulator.closed(), simulator.opened());  // the closed simulator's connections
        EXPECT_EQ(simulator.quits() > quits_before, c.quit_message);
        // Datagrams sent before the closing may still be queued. They are emptied first, so that
        // the 300 ms of silence checked next speaks for the waiting session only.
        drain(*receiver);
        EXPECT_FALSE(receiver->receive(300ms));  // nothing sent while waiting

        simulator.set_all({6, 7, 8, 9, 10});
        simulator.start();
        ASSERT_TRUE(receive_values(*receiver, {6, 7, 8, 9, 10}));
        ASSERT_TRUE(wait_until([&] { return testing::count(h, success) == 2; }));
        s.sync_mgr(ip);
        EXPECT_EQ(h.snapshot_lines(),
                  (std::vector<std::string>{started, waiting, success, waiting, success, stopped, spacer}));
        // Back to yellow, not red, when the simulator goes: the session is still running and
        // connects again without a press.
        EXPECT_EQ(h.lamp_list(), (std::vector<Lamp>{Lamp::yellow, Lamp::green, Lamp::yellow, Lamp::green, Lamp::red}));
        EXPECT_EQ(b->live_readers(), 0);
        EXPECT_EQ(simulator.closed(), simulator.opened());
        simulator.close();
    }
}

// The values are the adapter's: zeros in its first session, the last ones read in the next.
TEST_F(FsSession, ASecondSessionStartsWithTheValuesTheFirstLeft) {
    listen_on("127.0.0.66");
    place_library();
    // With answers off, the connection succeeds and success is announced, yet no values arrive.
    // The datagrams then show what the adapter itself holds.
    simulator.set_answering(false);
    simulator.start();
    press();
    ASSERT_TRUE(wait_until([&] { return testing::count(host, success) == 1; }));
    auto datagrams = receive_for(*receiver, 200ms);
    // Without this check, a sender that sent nothing would pass the loop below unnoticed.
    ASSERT_FALSE(datagrams.empty());
    for (const auto& d : datagrams) EXPECT_EQ(fs_values(d), (std::array<float, 5>{}));

    simulator.set_answering(true);
    simulator.set_all({0.5, 0.25, 9.5, -9.5, 1});
    ASSERT_TRUE(receive_values(*receiver, {0.5f, 0.25f, 9.5f, -9.5f, 1}));
    press();
    // Removes what the first session left in the queue; otherwise its datagrams could be taken for
    // the second session's.
    drain(*receiver);

    simulator.set_answering(false);
    // The sevens must not show up: answers are off again, so a datagram holding them would mean
    // the values did not come from the adapter's memory.
    simulator.set_all({7, 7, 7, 7, 7});
    press();
    ASSERT_TRUE(wait_until([&] { return testing::count(host, success) == 2; }));
    datagrams = receive_for(*receiver, 200ms);
    ASSERT_FALSE(datagrams.empty());
    for (const auto& d : datagrams) EXPECT_EQ(fs_values(d), (std::array<float, 5>{0.5f, 0.25f, 9.5f, -9.5f, 1}));
    press();
    expect_everything_ended();
}

// A stop returns at once, whatever the session is doing, and leaves no reader or connection.
TEST_F(FsSession, StopEndsTheSenderAndEveryReaderAtOnce) {
    listen_on("127.0.0.67");
    place_library();
    simulator.start();
    // The waits aim at different stages: 500 ms falls inside the one-second waiting pause, 1050 ms
    // just after it, and more than 20 answers means that data is flowing. The same session is
    // started and stopped in every case, so each stop must also leave it ready to start again.
    const struct {
        const char* when;
        std::function<void()> wait;
    } cases[] = {
        {"at once", [] {}},
        {"in the waiting pause", [] { std::this_thread::sleep_for(500ms); }},
        {"after loading the library", [] { std::this_thread::sleep_for(1050ms); }},
        {"connected", [&] { ASSERT_TRUE(wait_until([&] { return simulator.answers() > 20; })); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        press();
        c.wait();
        EXPECT_LT(stop(), 500ms);
        expect_everything_ended();
        EXPECT_EQ(session.status(), Status::stopped);
    }
}

// The library is looked for again at each attempt, so a user can put the file in place without
// restarting the session.
TEST_F(FsSession, ALibraryPutInPlaceDuringTheSessionIsUsedByTheNextAttempt) {
    listen_on("127.0.0.68");
    simulator.start();
    simulator.set_all({3, 3, 3, 3, 3});
    press();
    ASSERT_TRUE(wait_until([&] { return testing::count(host, not_found) == 1; }));
    place_library();
    ASSERT_TRUE(receive_values(*receiver, {3, 3, 3, 3, 3}));
    ASSERT_TRUE(wait_until([&] { return testing::count(host, success) == 1; }));
    press();
    const auto lines = host.snapshot_lines();
    // Only the end of the console is compared, because one or more missing-library groups may come
    // before it, depending on when the file lands. `stopped` and the spacer are the last two
    // entries, which puts `success` third from the end.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[lines.size() - 3], success);
    EXPECT_EQ(host.lamp_list(), (std::vector<Lamp>{Lamp::yellow, Lamp::green, Lamp::red}));
    expect_everything_ended();
}

// --- At the simulator's pace ------------------------------------------------------------------

TEST_F(FsSession, ValuesArriveAsTheSimulatorsFramesAdvance) {
    listen_on("127.0.0.70");
    place_library();
    simulator.set_frame_period(0us);
    simulator.set_all({1, 2, 3, 4, 5});
    simulator.start();
    press();
    ASSERT_TRUE(wait_until([&] { return testing::count(host, success) == 1; }));
    // No frame yet: the values the adapter starts from.
    for (const auto& d : receive_for(*receiver, 200ms)) EXPECT_EQ(fs_values(d), (std::array<float, 5>{}));

    simulator.advance_frames(1);
    ASSERT_TRUE(receive_values(*receiver, {1, 2, 3, 4, 5}));
    // New values, but no frame: the datagrams keep the last frame's, at the sender's pace.
    simulator.set_all({6, 7, 8, 9, 10});
    const auto datagrams = receive_for(*receiver, 300ms);
    // Checks that the sender kept going: it repeats the last values by itself and does not wait
    // for a new frame.
    EXPECT_GT(datagrams.size(), 10u);
    for (const auto& d : datagrams) EXPECT_EQ(fs_values(d), (std::array<float, 5>{1, 2, 3, 4, 5}));

    simulator.advance_frames(1);
    ASSERT_TRUE(receive_values(*receiver, {6, 7, 8, 9, 10}));
    // Two frames were advanced, so two answers: the new values set between them caused none.
    EXPECT_EQ(simulator.answers(), 2u);
    press();
    expect_everything_ended();
}

TEST_F(FsSession, NothingIsReadWhileTheSimulatorSendsNothing) {
    listen_on("127.0.0.71");
    place_library();
    simulator.set_frame_period(0us);
    simulator.start();
    press();
    ASSERT_TRUE(wait_until([&] { return testing::count(host, success) == 1; }));
    simulator.advance_frames(1);
    // Waits until the single frame has been handed over, then a little longer, so the reader has
    // gone back to sleep before the counters are noted.
    ASSERT_TRUE(wait_until([&] { return simulator.data_handed() == 1; }));
    std::this_thread::sleep_for(100ms);

    // Both counters must stay still for 1.2 s. A reader that polled, or that counted its process
    // checks as wake-ups, would move one of them.
    const auto calls = simulator.dispatch_calls();
    const auto wake_ups = bridge->wake_ups();
    std::this_thread::sleep_for(1200ms);  // over two checks of the simulator's process
    EXPECT_EQ(simulator.dispatch_calls(), calls);
    EXPECT_EQ(bridge->wake_ups(), wake_ups);
    EXPECT_GT(receive_for(*receiver, 100ms).size(), 3u);  // the sender goes on
    press();
    expect_everything_ended();
}

TEST_F(FsSession, EveryQueuedMessageIsReadOnOneWakeUp) {
    listen_on("127.0.0.72");
    place_library();
    simulator.set_frame_period(0us);
    simulator.start();
    press();
    ASSERT_TRUE(wait_until([&] { return testing::count(host, success) == 1; }));
    std::this_thread::sleep_for(100ms);  // the acknowledgement's wake-up

    // Counted from here, so that the wake-ups of connecting do not enter the totals.
    const auto wake_ups = bridge->wake_ups();
    const auto signals = simulator.signals();
    simulator.set_all({-1, -2, -3, -4, -5});
    // Six frames become ready together under one signal. The reader therefore has to empty the
    // queue at each wake-up: if it took one message per signal, five would stay behind and
    // `data_handed` would not reach 6.
    simulator.advance_frames(6);
    ASSERT_TRUE(wait_until([&] { return simulator.data_handed() == 6; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(simulator.answers(), 6u);
    EXPECT_EQ(simulator.signals(), signals + 1);
    EXPECT_EQ(bridge->wake_ups(), wake_ups + 1);
    EXPECT_TRUE(receive_values(*receiver, {-1, -2, -3, -4, -5}));
    press();
    expect_everything_ended();
}

// The simulator's process killed, or crashed: no quit message, the session notices within about a
// second, whichever year. A process of the other year's name is not the simulator's.
TEST_F(FsSession, TheSimulatorsProcessGoneSendsTheSessionBackToWaiting) {
    const struct {
        const FsEdition& edition;
        const char* process_file;
        const char* address;
    } cases[] = {
        {fs2020_edition(), VELMORANE_FS20_STAND_IN, "127.0.0.73"},
        {fs2024_edition(), VELMORANE_FS24_STAND_IN, "127.0.0.74"},
    };
    place_library();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edition.game);
        // Each edition announces waiting under its own name, so the fixture's `waiting` would
        // match the 2020 case only.
        const std::string year_waiting = std::string("En attente de ") + c.edition.game + "...";
        testing::StandInProcess process(c.process_file, {});
        ASSERT_TRUE(process.started());
        // Set before the session starts, so the bridge finds the process when it connects.
        simulator_process = process.id();
        TimedHost h;
        auto b = std::make_shared<FsBridge>(lib, c.edition, own_processes());
        Session s(h, b);
        listen_on(c.address);
        simulator.set_all({1, 2, 3, 4, 5});
        simulator.start();
        s.sync_mgr(ip);
        ASSERT_TRUE(receive_values(*receiver, {1, 2, 3, 4, 5}));

        const auto quits = simulator.quits();
        // Closes without a quit message, so the end of the process is the only sign left for the
        // bridge to notice.
        simulator.close(false);
        process.end();
        const auto ended = Clock::now();
        // Noticed by the reader, then the session goes back to waiting, its line after the
        // waiting pause (1 s) as on the quit message.
        ASSERT_TRUE(wait_until([&] { return b->live_readers() == 0; }));
        EXPECT_LT(seconds_between(ended, Clock::now()), 1.0);
        ASSERT_TRUE(wait_until([&] { return testing::count(h, year_waiting) == 2; }));
        // Up to 1 s for the reader to notice, 1 s of waiting pause, and 0.2 s of margin. The last
        // arrival is used because the first `waiting` line dates from the session's start.
        EXPECT_LT(seconds_between(ended, h.times_of(year_waiting).back()), 2.2);
        EXPECT_EQ(simulator.quits(), quits);
        EXPECT_EQ(b->live_readers(), 0);
        EXPECT_EQ(simulator.closed(), simulator.opened());
        s.sync_mgr(ip);
        simulator_process = 0;
    }

    {
        // A bridge of the 2020 edition is given only a 2024 process. When that ends, the session
        // must stay connected: still a single waiting line, and a live reader after 1.2 s, longer
        // than a watched process's end took to be noticed above.
        SCOPED_TRACE("the other year's process");
        testing::StandInProcess process(VELMORANE_FS24_STAND_IN, {});
        ASSERT_TRUE(process.started());
        simulator_process = process.id();
        TimedHost h;
        auto b = std::make_shared<FsBridge>(lib, fs2020_edition(), own_processes());
        Session s(h, b);
        listen_on("127.0.0.75");
        simulator.start();
        s.sync_mgr(ip);
        ASSERT_TRUE(wait_until([&] { return testing::count(h, success) == 1; }));
        process.end();
        std::this_thread::sleep_for(1200ms);
        EXPECT_EQ(testing::count(h, waiting), 1u);
        EXPECT_EQ(b->live_readers(), 1);
        s.sync_mgr(ip);
        simulator_process = 0;
    }
}

// --- Flight Simulator 2024 --------------------------------------------------------------------

TEST(Fs2024, SdkLibrariesUnderTheVariablesThenTheDefaultFolders) {
    namespace fs = std::filesystem;
    // `make_preferred` turns the separators into the platform's own, since the paths are compared
    // as text.
    const auto in_sdk = [](const fs::path& folder) {
        return (folder / "SimConnect SDK" / "lib" / "SimConnect.dll").make_preferred().u8string();
    };
    TempFolder folder;
    const fs::path sdk2024 = folder.path() / "MSFS 2024 SDK", sdk2020 = folder.path() / "MSFS SDK";
    // Windows' default folders are absolute paths on Windows only.
    const bool windows = fs::path("C:\\MSFS SDK").is_absolute();
    // Adds the 2024 default folder only. The 2020 default cannot be added here, because it must
    // come after the folder named by `MSFS_SDK`.
    const auto defaults = [&](std::vector<std::string> named, bool with_2024) {
        if (windows && with_2024) named.push_back("C:\\MSFS 2024 SDK\\SimConnect SDK\\lib\\SimConnect.dll");
        return named;
    };
    // Both are cleared first, as the machine running the tests may have an SDK installed.
    set_variable("MSFS2024_SDK", "");
    set_variable("MSFS_SDK", "");
    std::vector<std::string> expected_2020;
    if (windows) expected_2020.push_back("C:\\MSFS SDK\\SimConnect SDK\\lib\\SimConnect.dll");
    EXPECT_EQ(fs2020_sdk_libraries(), expected_2020);

    // With or without its trailing separator; a relative folder is no SDK folder.
    set_variable("MSFS2024_SDK", (sdk2024 / "").u8string());
    set_variable("MSFS_SDK", sdk2020.u8string());
    // The order is the order of search: the 2024 variable, the 2024 default, the 2020 variable,
    // the 2020 default. `expected_2020` still holds only the default at this point; its own
    // variable's entry is inserted afterwards, and doing that earlier would list it twice.
    std::vector<std::string> expected_2024 = defaults({in_sdk(sdk2024)}, true);
    expected_2024.push_back(in_sdk(sdk2020));
    expected_2024.insert(expected_2024.end(), expected_2020.begin(), expected_2020.end());
    EXPECT_EQ(fs2024_sdk_libraries(), expected_2024);
    expected_2020.insert(expected_2020.begin(), in_sdk(sdk2020));
    EXPECT_EQ(fs2020_sdk_libraries(), expected_2020);
    // A relative value is passed over and the default still stands: one entry on Windows, none
    // elsewhere.
    set_variable("MSFS_SDK", "relative\\MSFS SDK");
    EXPECT_EQ(fs2020_sdk_libraries().size(), windows ? 1u : 0u);
    // The environment is shared by the whole process, so the variables are cleared for whichever
    // test runs next.
    set_variable("MSFS2024_SDK", "");
    set_variable("MSFS_SDK", "");
}

TEST(Fs2024, SameDatagramAndPortAndLibraryWithItsOwnTexts) {
    EXPECT_EQ(flight_simulator_2024_unit.port, 49000);
    EXPECT_EQ(flight_simulator_2024_unit.datagram().size, 20u);
    // One side is made a `std::string` so that the texts are compared and not two pointers.
    EXPECT_EQ(flight_simulator_2024_unit.image_key, std::string("fs24"));
    FakeHost host;
    auto adapter = flight_simulator_2024_unit.make_adapter();
    adapter->init(host);
    adapter->refresh_msg();
    EXPECT_EQ(host.snapshot_lines(),
              (std::vector<std::string>{
                  "Pour Flight Simulator 2024, appuyez sur le bouton \"Synchroniser\".",
                  "Le Configurateur Velmorane doit rester en synchronisation tout au long de votre session",
                  "pour que votre simulateur Velmorane fonctionne.", "Bon vol :)", spacer}));
    EXPECT_EQ(std::string(fs2024_edition().process), "FlightSimulator2024.exe");
    EXPECT_EQ(std::string(fs2020_edition().process), "FlightSimulator.exe");
}

TEST_F(FsSession, Fs2024MissingLibraryLinesNameTheProgramFolderAndTheSdk) {
    listen_on("127.0.0.76");
    TempFolder sdk;
    const std::string sdk_library =
        (sdk.path() / "SimConnect SDK" / "lib" / "SimConnect.dll").make_preferred().u8string();
    set_variable("MSFS2024_SDK", sdk.path().u8string());
    // Named only once it is there.
    std::filesystem::create_directories(std::filesystem::u8path(sdk_library).parent_path());
    // The content is plain text: the file has to exist to be named, and this session looks for its
    // library at `lib`, not here.
    std::ofstream(std::filesystem::u8path(sdk_library)) << "the SDK's";
    TimedHost h;
    auto b = std::make_shared<FsBridge>(lib, fs2024_edition(), own_processes());
    Session s(h, b);
    s.sync_mgr(ip);
    ASSERT_TRUE(wait_until([&] { return testing::count(h, not_found) == 1; }));
    s.sync_mgr(ip);
    set_variable("MSFS2024_SDK", "");
    // The whole console is compared, including the command to copy the library, which must carry
    // the address the session was started with.
    EXPECT_EQ(
        h.snapshot_lines(),
        (std::vector<std::string>{started, "En attente de Flight Simulator 2024...", not_found,
                                  "Veuillez v\u00e9rifier qu'il se trouve bien \u00e0 cet emplacement :", lib,
                                  "Un SDK de Flight Simulator install\u00e9 sur ce PC le fournit ici :", sdk_library,
                                  "Pour l'y copier (en administrateur si le dossier du programme l'exige) :",
                                  "velmorane-cli check \"Flight Simulator 2024\" " + ip + " --copy-simconnect",
                                  "Puis relancez le Configurateur Velmorane", spacer, stopped, spacer}));
}

// No SDK holds the library: the lines say where the 2024 SDK keeps it, as a Windows path.
TEST_F(FsSession, Fs2024MissingLibraryLinesNameWhereItsSdkKeepsItWhenNoneIsInstalled) {
    listen_on("127.0.0.78");
    // An empty variable falls back to the default folder, and a trailing backslash must not be
    // doubled: the last two cases give the same path.
    const struct {
        std::string variable, named;
    } cases[] = {
        {"", "C:\\MSFS 2024 SDK\\SimConnect SDK\\lib\\SimConnect.dll"},
        {"D:\\Dev\\MSFS 2024 SDK\\", "D:\\Dev\\MSFS 2024 SDK\\SimConnect SDK\\lib\\SimConnect.dll"},
        {"D:\\Dev\\MSFS 2024 SDK", "D:\\Dev\\MSFS 2024 SDK\\SimConnect SDK\\lib\\SimConnect.dll"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        set_variable("MSFS2024_SDK", c.variable);
        set_variable("MSFS_SDK", "");
        TimedHost h;
        Session s(h, std::make_shared<FsBridge>(lib, fs2024_edition(), own_processes()));
        s.sync_mgr(ip);
        ASSERT_TRUE(wait_until([&] { return testing::count(h, not_found) == 1; }));
        s.sync_mgr(ip);
        const auto lines = h.snapshot_lines();
        // The path is the entry right after this sentence, so the sentence is searched for first
        // and the search checked before the iterator is used.
        const auto at = std::find(lines.begin(), lines.end(), "Le SDK de Flight Simulator 2024 le fournit ici :");
        ASSERT_NE(at, lines.end());
        EXPECT_EQ(*std::next(at), c.named);
    }
    set_variable("MSFS2024_SDK", "");
}

TEST_F(FsSession, Fs2024IsSynchronisedWithItsOwnLines) {
    listen_on("127.0.0.77");
    place_library();
    TimedHost h;
    auto b = std::make_shared<FsBridge>(lib, fs2024_edition(), own_processes());
    Session s(h, b);
    simulator.set_all({0.5, -0.5, 1, 2, 3});
    simulator.start();
    s.sync_mgr(ip);
    ASSERT_TRUE(receive_values(*receiver, {0.5f, -0.5f, 1, 2, 3}));
    ASSERT_TRUE(
        wait_until([&] { return testing::count(h, "Synchronisation avec Flight Simulator 2024 REUSSIE!") == 1; }));
    s.sync_mgr(ip);
    EXPECT_EQ(h.snapshot_lines(),
              (std::vector<std::string>{started, "En attente de Flight Simulator 2024...",
                                        "Synchronisation avec Flight Simulator 2024 REUSSIE!", stopped, spacer}));
    EXPECT_EQ(b->live_readers(), 0);
    EXPECT_EQ(simulator.closed(), simulator.opened());
    EXPECT_EQ(simulator.wrong_arguments(), 0u);
}

}  // namespace
}  // namespace velmorane::sync
