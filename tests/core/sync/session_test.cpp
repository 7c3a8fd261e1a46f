/*
 * Drives a Session through whole runs against a scripted game, and checks the lines, lamps and
 * controls handed to a fake host as well as the datagrams that reach a loopback receiver. Each
 * read of the bridge takes the next script step, and that step also decides whether the send that
 * follows goes out or is refused. sync_mgr both starts and stops, so its calls come in pairs,
 * except where a session is dropped while running. The worker runs on its own thread, so the tests
 * wait for a counter, a line or a queued update before they check its work.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "core/console.h"
#include "core/platform/udp.h"
#include "core/sync/bytes.h"
#include "core/sync/session.h"
#include "support/sync_test_support.h"

namespace velmorane::sync {
namespace {

using namespace std::chrono_literals;
using testing::FakeHost;
using testing::QueuedHost;
using testing::wait_until;

// A game that follows a script, one step per cycle; the last step repeats.
class ScriptedBridge : public Bridge {
public:
    // data: a datagram that goes out; none: nothing published; fail: the read fails; refused and
    // rejected: a datagram whose send the network refuses for a while, or for good.
    enum Step { data, none, fail, refused, rejected };

    // The script needs at least one step, because read() clamps its index to size() - 1. The base
    // is built before the members, which works because texts() is static.
    ScriptedBridge(std::uint16_t port, Pace pace, std::vector<Step> script, bool open_fails = false)
        : Bridge(port, pace, texts()), script_(std::move(script)), open_fails_(open_fails) {}

    // The three texts differ from each other, so a recorded line tells which event the session
    // saw.
    static SessionTexts texts() { return {"waiting line", "first success line", "resumed line", "", "", ""}; }

    void open(Worker&) override {
        // Throws before any read, so a session that fails here has sent nothing.
        if (open_fails_) throw std::runtime_error("source cannot be opened");
    }
    // Counted because the session owes one close per run, even when open() threw or the address
    // was refused.
    void close() noexcept override { ++closes; }
    Datagram read() override {
        // n is the number of this cycle, from 0. The counter rises before the step is played, so a
        // test that sees reads == 3 knows that the third read has begun, not that it has ended.
        const int n = reads++;
        // With a script of 6 steps, cycle 9 gives min(9, 5) = 5, the last step again.
        step_ = script_[std::min<std::size_t>(std::size_t(n), script_.size() - 1)];
        switch (step_) {
            case data:
            case refused:
            // The cycle number goes out in the first four bytes, which lets a test tell which
            // cycles arrived. The datagram points into sample_, so it holds good only until the
            // next read.
            case rejected: put_u32(sample_.data(), std::uint32_t(n)); return {sample_.data(), sample_.size()};
            case none: return {};
            case fail: throw std::runtime_error("read failed");
        }
        return {};
    }
    // Acts on the step that the last read() left in step_, so it has to follow the read of the
    // same cycle.
    void send(const Ipv4& address, const Datagram& datagram) override {
        if (step_ == refused)
            throw platform::TransientSendError(platform::TransientCause::network_unreachable,
                                               "127.0.0.1:" + std::to_string(port()), "Network is unreachable");
        if (step_ == rejected) throw platform::PlatformError("send to 127.0.0.1: Permission denied");
        Bridge::send(address, datagram);
    }

    // Atomic because the worker counts while the test thread polls. step_ and sample_ need no such
    // care, being touched only by read() and send().
    std::atomic<int> reads{0};
    std::atomic<int> closes{0};

private:
    std::vector<Step> script_;
    Step step_ = none;
    bool open_fails_;
    std::array<std::byte, 8> sample_{};
};

using Step = ScriptedBridge::Step;
// The two paces differ only in the last value, the pause before another try: 5 ms lets a script
// run through quickly, 30 s keeps the worker in its pause until something wakes it.
const Pace quick{0us, 1ms, 5ms};
const Pace long_wait{0us, 1ms, 30s};

const std::string started = "Synchronisation en cours...";
const std::string stopped = "Synchronisation STOPPEE!";
const std::string interrupted = "Synchronisation INTERROMPUE!";
const std::string stop_caption = "Arr\u00eater la synchronisation";

class SessionTest : public ::testing::Test {
protected:
    // Loopback stands for the simulator.
    std::shared_ptr<ScriptedBridge> bridge(Pace pace, std::vector<Step> script, bool open_fails = false) {
        // The receiver was bound to port 0, so the system chose a free port; the bridge has to be
        // told which.
        return std::make_shared<ScriptedBridge>(receiver.port(), pace, std::move(script), open_fails);
    }
    std::vector<Lamp> lamps(FakeHost& h) {
        // The worker may be adding a lamp meanwhile, so the copy is made under the host's mutex.
        std::lock_guard<std::mutex> lock(h.mutex);
        return h.lamps;
    }
    std::size_t count(FakeHost& h, const std::string& line) {
        const auto lines = h.snapshot_lines();
        return std::size_t(std::count(lines.begin(), lines.end(), line));
    }
    // Datagrams received so far: their first four bytes.
    std::vector<std::uint32_t> received() {
        std::vector<std::uint32_t> out;
        // Ends after 50 ms without a datagram. Call it after the stop, since a session still
        // sending would keep it going.
        while (const auto d = receiver.receive(50ms)) {
            EXPECT_EQ(d->bytes.size(), 8u);
            out.push_back(get_u32(reinterpret_cast<const std::byte*>(d->bytes.data())));
        }
        return out;
    }
    // Looks at the fixture's host only; tests with a host of their own check it themselves. Call
    // it once the stop has returned, as the captions and switches are read without a lock.
    void expect_stopped_panel(Session& session) {
        EXPECT_FALSE(session.running());
        EXPECT_EQ(session.status(), Status::stopped);
        EXPECT_EQ(host.sync_caption, "Synchroniser");
        EXPECT_TRUE(host.chooser_enabled);
        EXPECT_TRUE(host.address_enabled);
        const auto lines = host.snapshot_lines();
        // Guards the index size() - 2 below, which would wrap round on a shorter list.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], stopped);
        EXPECT_EQ(lines.back(), spacer);
        EXPECT_EQ(lamps(host).back(), Lamp::red);
    }

    platform::UdpReceiver receiver{"127.0.0.1", 0};
    FakeHost host;
};

TEST_F(SessionTest, GameAbsentThenArrivingLeavingAndComingBack) {
    // Cycles 0 and 1 find nothing, 2 and 3 send, 4 finds nothing, and from 5 on each cycle sends.
    // That makes two waits and two returns, and two equal cycles in a row add no second line.
    auto b = bridge(quick, {Step::none, Step::none, Step::data, Step::data, Step::none, Step::data});
    Session session(host, b);
    session.sync_mgr("127.0.0.1");
    EXPECT_TRUE(session.running());
    EXPECT_EQ(host.sync_caption, stop_caption);
    EXPECT_FALSE(host.chooser_enabled);
    EXPECT_FALSE(host.address_enabled);

    // More than 10 reads is well past the six steps, so the session has settled on the repeated
    // last one.
    ASSERT_TRUE(wait_until([&] { return b->reads > 10; }));
    EXPECT_EQ(session.status(), Status::connected);
    session.sync_mgr("127.0.0.1");

    EXPECT_EQ(host.snapshot_lines(), (std::vector<std::string>{started, "waiting line", "resumed line", "waiting line",
                                                               "resumed line", stopped, spacer}));
    // The lamp follows every cycle; a colour already shown is not handed over again.
    EXPECT_EQ(lamps(host), (std::vector<Lamp>{Lamp::yellow, Lamp::green, Lamp::yellow, Lamp::green, Lamp::red}));
    expect_stopped_panel(session);
    EXPECT_EQ(b->closes, 1);

    const auto cycles = received();
    ASSERT_GE(cycles.size(), 3u);
    // Cycles 0, 1 and 4 had nothing to send, so the numbers that arrive start with 2, 3 and 5.
    EXPECT_EQ(cycles[0], 2u);
    EXPECT_EQ(cycles[1], 3u);
    EXPECT_EQ(cycles[2], 5u);
}

TEST_F(SessionTest, GameRunningAtStartGivesTheFirstSuccessLineInEverySession) {
    auto b = bridge(quick, {Step::data});
    Session session(host, b);
    // The second run must say the first-success line again, not the resumed line: what a session
    // remembers of the game ends with the stop.
    for (int run = 1; run <= 2; ++run) {
        session.sync_mgr("127.0.0.1");
        // Lines pile up in the host over both runs, so the count to wait for is the run's number.
        ASSERT_TRUE(wait_until([&] { return count(host, "first success line") == std::size_t(run); }));
        session.sync_mgr("127.0.0.1");
        expect_stopped_panel(session);
    }
    EXPECT_EQ(host.snapshot_lines(), (std::vector<std::string>{started, "first success line", stopped, spacer, started,
                                                               "first success line", stopped, spacer}));
    EXPECT_EQ(lamps(host), (std::vector<Lamp>{Lamp::green, Lamp::red, Lamp::green, Lamp::red}));
    EXPECT_FALSE(received().empty());
}

TEST_F(SessionTest, SecondQuickPressStopsTheSessionTheFirstStarted) {
    Session session(host, bridge(long_wait, {Step::none}));
    const auto before = std::chrono::steady_clock::now();
    session.sync_mgr("127.0.0.1");
    // Pressed without waiting for the worker, which may not have read anything yet.
    session.sync_mgr("127.0.0.1");
    // The worker's 30 s pause was cut short.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_EQ(host.snapshot_lines(), (std::vector<std::string>{started, stopped, spacer}));
    EXPECT_EQ(lamps(host), std::vector<Lamp>{Lamp::red});
    expect_stopped_panel(session);
}

TEST_F(SessionTest, StopDuringTheWaitingPauseReturnsAtOnce) {
    auto b = bridge(long_wait, {Step::none});
    Session session(host, b);
    session.sync_mgr("127.0.0.1");
    ASSERT_TRUE(wait_until([&] { return b->reads == 1; }));
    // reads turns 1 as the read begins; the sleep gives the worker time to get from there into its
    // pause.
    std::this_thread::sleep_for(20ms);  // well inside the pause
    const auto before = std::chrono::steady_clock::now();
    session.sync_mgr("127.0.0.1");
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    // No waiting line and no yellow lamp yet: this early in the pause the host has not been told
    // of the absence.
    EXPECT_EQ(host.snapshot_lines(), (std::vector<std::string>{started, stopped, spacer}));
    expect_stopped_panel(session);
    EXPECT_EQ(b->closes, 1);
}

TEST_F(SessionTest, AWorkerThatFailsShowsRedAndTheNextPressStopsNormally) {
    // lines and lamps are what the host has seen up to the failure; the stop adds its own
    // afterwards.
    struct Case {
        const char* what;
        std::vector<Step> script;
        bool open_fails;
        std::string ip;
        std::vector<std::string> lines;
        std::vector<Lamp> lamps;
    };
    // In the first case cycles 0 and 1 send and cycle 2 throws, hence green and then red. The
    // cases that fail before any datagram goes out show red alone.
    const Case cases[] = {
        {"read fails",
         {Step::data, Step::data, Step::fail},
         false,
         "127.0.0.1",
         {started, "first success line", interrupted},
         {Lamp::green, Lamp::red}},
        {"source cannot be opened", {Step::data}, true, "127.0.0.1", {started, interrupted}, {Lamp::red}},
        // The address check lets this through (only the last part counts); no socket takes it.
        {"not an address", {Step::data}, false, "169.257.23.9", {started, interrupted}, {Lamp::red}},
        {"send refused for good",
         {Step::data, Step::rejected},
         false,
         "127.0.0.1",
         {started, "first success line", interrupted},
         {Lamp::green, Lamp::red}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh host for each case, so the counts start from zero.
        FakeHost h;
        auto b = bridge(quick, c.script, c.open_fails);
        Session session(h, b);
        session.sync_mgr(c.ip);
        ASSERT_TRUE(wait_until([&] { return count(h, interrupted) == 1; }));
        // Waited for separately, because the interruption line does not tell that the source has
        // been closed yet.
        ASSERT_TRUE(wait_until([&] { return b->closes == 1; }));
        EXPECT_EQ(h.snapshot_lines(), c.lines);
        EXPECT_EQ(lamps(h), c.lamps);
        // A failed worker does not end the session: running() stays true and the panel keeps its
        // stop caption until the next press, although status() already says stopped.
        EXPECT_TRUE(session.running());
        EXPECT_TRUE(session.interrupted());
        EXPECT_EQ(h.interruptions, 1);
        EXPECT_EQ(session.status(), Status::stopped);
        EXPECT_EQ(h.sync_caption, stop_caption);
        EXPECT_FALSE(h.chooser_enabled);

        session.sync_mgr(c.ip);
        auto lines = c.lines;
        // The press adds the usual two lines and no second interruption.
        lines.insert(lines.end(), {stopped, spacer});
        EXPECT_EQ(h.snapshot_lines(), lines);
        EXPECT_EQ(lamps(h).back(), Lamp::red);
        EXPECT_FALSE(session.running());
        // The failure can still be asked for after the stop; only the next start clears it.
        EXPECT_TRUE(session.interrupted());
        EXPECT_EQ(h.sync_caption, "Synchroniser");
        EXPECT_TRUE(h.chooser_enabled);
        EXPECT_TRUE(h.address_enabled);
    }
}

TEST_F(SessionTest, SendsTheNetworkRefusesForAWhileAreTriedAgainUntilOneGoesThrough) {
    using S = Step;
    // In the first case cycle 0 goes out, 1 to 3 are refused and 4 goes out: three refusals give
    // one line and one yellow lamp. In the second nothing has gone out before the refusal, and the
    // session still says resumed, not first success. In the third the empty cycles 2 and 3 add no
    // waiting line, because the refusal is still pending. In the last a datagram gets through in
    // between, so the second refusal is told anew.
    const struct {
        const char* what;
        std::vector<Step> script;
        std::vector<std::string> lines;  // "refusal": the refusal line
        std::vector<Lamp> lamps;
    } cases[] = {
        {"while sending",
         {S::data, S::refused, S::refused, S::refused, S::data},
         {started, "first success line", "refusal", "resumed line"},
         {Lamp::green, Lamp::yellow, Lamp::green}},
        {"from the first datagram",
         {S::refused, S::refused, S::data},
         {started, "refusal", "resumed line"},
         {Lamp::yellow, Lamp::green}},
        // Told once until a datagram goes through, whatever happens to the game meanwhile.
        {"the game gone meanwhile",
         {S::data, S::refused, S::none, S::none, S::refused, S::data},
         {started, "first success line", "refusal", "resumed line"},
         {Lamp::green, Lamp::yellow, Lamp::green}},
        {"twice",
         {S::data, S::refused, S::data, S::refused, S::data},
         {started, "first success line", "refusal", "resumed line", "refusal", "resumed line"},
         {Lamp::green, Lamp::yellow, Lamp::green, Lamp::yellow, Lamp::green}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A receiver of its own for each case, so late datagrams of one case are not counted in
        // the next.
        platform::UdpReceiver simulator("127.0.0.1", 0);
        const std::string refusal = "Envoi vers 127.0.0.1:" + std::to_string(simulator.port()) +
                                    " impossible : r\u00e9seau inaccessible. Nouvel essai en cours...";
        FakeHost h;
        // Built directly, since bridge() would send to the fixture's receiver.
        auto b = std::make_shared<ScriptedBridge>(simulator.port(), quick, c.script);
        Session session(h, b);
        session.sync_mgr("127.0.0.1");
        // For 3 steps this waits for a sixth read, by which time cycles 0 to 4 are over and the
        // last step has been played three times.
        ASSERT_TRUE(wait_until([&] { return b->reads > int(c.script.size()) + 2; }));
        EXPECT_EQ(session.status(), Status::connected);
        session.sync_mgr("127.0.0.1");

        std::vector<std::string> lines;
        for (const auto& line : c.lines) lines.push_back(line == "refusal" ? refusal : line);
        lines.insert(lines.end(), {stopped, spacer});
        EXPECT_EQ(h.snapshot_lines(), lines);
        auto lamps_seen = c.lamps;
        lamps_seen.push_back(Lamp::red);
        EXPECT_EQ(lamps(h), lamps_seen);
        // A refusal that may pass is no failure: neither the flag nor the host's count of
        // interruptions moves.
        EXPECT_FALSE(session.interrupted());
        EXPECT_EQ(h.interruptions, 0);

        // What went out arrived; what was refused never left.
        std::size_t arrived = 0;
        while (const auto d = simulator.receive(50ms)) {
            const auto cycle = get_u32(reinterpret_cast<const std::byte*>(d->bytes.data()));
            // The number in the datagram leads back to its step: cycle 9 of a 5-step script is
            // step 4. A refused cycle that had gone out all the same would show here.
            EXPECT_EQ(c.script[std::min<std::size_t>(cycle, c.script.size() - 1)], S::data) << cycle;
            ++arrived;
        }
        // The least is the case that starts with two refusals: cycles 2, 3 and 4 were sent before
        // the stop. The other cases send more.
        EXPECT_GE(arrived, 3u);
    }
}

TEST_F(SessionTest, RefusedSendsAreTriedAgainAtTheWaitingPaceWhichAStopCutsShort) {
    auto b = bridge(Pace{0us, 1ms, 300ms}, {Step::refused});
    Session session(host, b);
    session.sync_mgr("127.0.0.1");
    ASSERT_TRUE(wait_until([&] { return b->reads == 3; }));
    const auto third = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_until([&] { return b->reads == 4; }));
    // The clock starts a little after the third read, when the poll notices it, so the limit is
    // 250 ms and not the full 300.
    EXPECT_GE(std::chrono::steady_clock::now() - third, 250ms);
    std::this_thread::sleep_for(20ms);  // inside the pause
    const auto before = std::chrono::steady_clock::now();
    session.sync_mgr("127.0.0.1");
    // About 280 ms of the pause are left, so a stop that waited it out would go over the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 250ms);
    EXPECT_EQ(host.snapshot_lines().size(), 4u);  // started, the refusal once, stopped, spacer
    expect_stopped_panel(session);
    EXPECT_EQ(b->closes, 1);
    EXPECT_FALSE(session.interrupted());
}

TEST_F(SessionTest, TheNextSessionStartsWithoutTheFailureOfTheLast) {
    // The bridge counts its reads across sessions: the first session takes the failing step, the
    // second begins at the data step.
    auto b = bridge(quick, {Step::fail, Step::data});
    Session session(host, b);
    session.sync_mgr("127.0.0.1");
    ASSERT_TRUE(wait_until([&] { return count(host, interrupted) == 1; }));
    session.sync_mgr("127.0.0.1");
    // Still set after the stop, so the check after the next start shows that it is the start that
    // clears it.
    EXPECT_TRUE(session.interrupted());

    session.sync_mgr("127.0.0.1");
    ASSERT_TRUE(wait_until([&] { return count(host, "first success line") == 1; }));
    EXPECT_FALSE(session.interrupted());
    session.sync_mgr("127.0.0.1");
    EXPECT_FALSE(session.interrupted());
}

// Read as octal, 0052 would be 42 and the datagram would go to another loopback address, where
// this receiver would not see it.
TEST_F(SessionTest, TheAddressIsReadOnceAsTheCheckReadsIt) {
    // Leading zeros are decimal, however many: the check passes 127.0.0.0052 as .52.
    platform::UdpReceiver simulator("127.0.0.52", 0);
    auto b = std::make_shared<ScriptedBridge>(simulator.port(), quick, std::vector<Step>{Step::data});
    Session session(host, b);
    session.sync_mgr("127.0.0.0052");
    const auto datagram = simulator.receive(5s);
    session.sync_mgr("127.0.0.0052");
    // Checked after the stop, so the session is ended even when nothing arrived.
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->bytes.size(), 8u);
    EXPECT_FALSE(session.interrupted());
    EXPECT_EQ(count(host, interrupted), 0u);
}

TEST_F(SessionTest, UpdatesNotYetAppliedWhenTheStopBeginsAreDropped) {
    // Keeps the worker's updates until run_pending(), which plays the part of the GUI thread and
    // sets the moment they are applied.
    QueuedHost gui;
    auto b = bridge(quick, {Step::data});
    Session session(gui, b);
    session.sync_mgr("127.0.0.1");
    // The worker has handed over the green lamp and the first-success line; the GUI thread
    // has not applied them yet.
    ASSERT_TRUE(wait_until([&] { return gui.pending() >= 2; }));
    session.sync_mgr("127.0.0.1");
    // The queued green lamp and success line run only now, after the stop, and must leave no
    // trace: applied late, they would turn a stopped panel green again.
    gui.run_pending();
    EXPECT_EQ(gui.snapshot_lines(), (std::vector<std::string>{started, stopped, spacer}));
    EXPECT_EQ(lamps(gui), std::vector<Lamp>{Lamp::red});
}

TEST_F(SessionTest, UpdatesAppliedBeforeTheStopStayInOrder) {
    QueuedHost gui;
    auto b = bridge(quick, {Step::none, Step::data});
    Session session(gui, b);
    session.sync_mgr("127.0.0.1");
    // The four updates are the yellow lamp, the waiting line, the green lamp and the resumed line.
    ASSERT_TRUE(wait_until([&] { return gui.pending() >= 4; }));
    gui.run_pending();
    session.sync_mgr("127.0.0.1");
    // Whatever the worker queued between the first run and the stop comes too late to add a line
    // or a lamp.
    gui.run_pending();
    EXPECT_EQ(gui.snapshot_lines(),
              (std::vector<std::string>{started, "waiting line", "resumed line", stopped, spacer}));
    EXPECT_EQ(lamps(gui), (std::vector<Lamp>{Lamp::yellow, Lamp::green, Lamp::red}));
}

TEST_F(SessionTest, ASessionDroppedWhileRunningIsNotWaitedForAndStaysSilent) {
    auto b = bridge(long_wait, {Step::data, Step::none});
    {
        // The inner block ends the session by its destructor, with no second press. The test's own
        // pointer b keeps the bridge alive, so its close can still be seen.
        Session session(host, b);
        session.sync_mgr("127.0.0.1");
        ASSERT_TRUE(wait_until([&] { return b->reads == 2; }));
    }
    // The worker was in its 30 s pause: it ends on its own and releases the game's source.
    ASSERT_TRUE(wait_until([&] { return b->closes == 1; }));
    // No stop line, spacer or red lamp: once its session is gone, the worker tells the host
    // nothing more.
    EXPECT_EQ(host.snapshot_lines(), (std::vector<std::string>{started, "first success line"}));
    EXPECT_EQ(lamps(host), std::vector<Lamp>{Lamp::green});
}

}  // namespace
}  // namespace velmorane::sync
