// A game's page as a hostile local user can make it on Linux, where pages are files in
// /dev/shm that anyone may create: the session never hangs and never dies of a signal.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/games/acc/acc.h"
#include "core/games/iracing/iracing.h"
#include "core/platform/error.h"
#include "core/sync/bytes.h"
#include "support/iracing_standin.h"
#include "support/sync_test_support.h"

namespace velmorane::sync {
namespace {

using namespace std::chrono_literals;
using platform::SharedMemory;
using testing::count;
using testing::FakeHost;
using testing::unique_name;
using testing::wait_until;

// The tests change the object through its /dev/shm path while the session knows it only by name,
// so the change comes from outside SharedMemory.
class HostilePages : public ::testing::Test {
protected:
    const std::string name = unique_name("velmorane_test_page");
    const std::string object = "/dev/shm/" + name;
    // The result of unlink is ignored, so a test that never made the object tears down just as
    // well.
    void TearDown() override { ::unlink(object.c_str()); }
};

TEST_F(HostilePages, APageThatShrinksUnderTheSessionInterruptsItWithoutASignal) {
    // The page is opened at full size and filled before the session starts, so the worker can
    // report success without a wait first.
    auto page = SharedMemory::open(name, acc_page_size, SharedMemory::Access::read_write);
    put_i32(page.data(), 1);
    FakeHost host;
    Session session(host, std::make_shared<AccBridge>(name));
    session.sync_mgr("127.0.0.24");
    ASSERT_TRUE(
        wait_until([&] { return count(host, "Synchronisation avec Assetto Corsa Competizione REUSSIE!") == 1; }));

    // Truncating to 0 leaves the mapping in place with nothing behind it. A plain load from it
    // would raise SIGBUS and kill the test process, so reaching the next line is part of the
    // check.
    ASSERT_EQ(::truncate(object.c_str(), 0), 0);
    ASSERT_TRUE(wait_until([&] { return count(host, "Synchronisation INTERROMPUE!") == 1; }));
    // An interrupted session still counts as running until this press, which clears it.
    session.sync_mgr("127.0.0.24");
    EXPECT_FALSE(session.running());
}

// iRacing's map says where its parts lie: once it no longer holds them, the game is waited for.
TEST_F(HostilePages, AnIRacingMapThatShrinksUnderTheSessionIsWaitedForWithoutASignal) {
    testing::StandInIRacing game(name);
    FakeHost host;
    Session session(host, std::make_shared<IrBridge>(name));
    session.sync_mgr("127.0.0.24");
    ASSERT_TRUE(wait_until([&] { return count(host, "Synchronisation avec iRacing REUSSIE!") == 1; }));

    // The object still exists but holds only 100 bytes, so the map's parts now lie beyond its end.
    ASSERT_EQ(::truncate(object.c_str(), 100), 0);
    ASSERT_TRUE(wait_until([&] { return count(host, "En attente d'iRacing...") == 1; }));
    session.sync_mgr("127.0.0.24");
    // Counted after the stop, when the worker can no longer add an interruption.
    EXPECT_EQ(count(host, "Synchronisation INTERROMPUE!"), 0u);
}

TEST_F(HostilePages, AFifoNamedLikeThePageIsRefusedAtOnceAndTheStopIsQuick) {
    // Opening a FIFO to read normally blocks until a writer appears, and none ever does here.
    ASSERT_EQ(::mkfifo(object.c_str(), 0666), 0);
    EXPECT_THROW(SharedMemory::open_existing(name), platform::PlatformError);

    FakeHost host;
    Session session(host, std::make_shared<AccBridge>(name));
    session.sync_mgr("127.0.0.24");
    // The 2 s limit makes a worker stuck in the open fail the test here.
    ASSERT_TRUE(wait_until([&] { return count(host, "Synchronisation INTERROMPUE!") == 1; }, 2s));
    const auto before = std::chrono::steady_clock::now();
    session.sync_mgr("127.0.0.24");
    EXPECT_LT(std::chrono::steady_clock::now() - before, 50ms);
}

TEST_F(HostilePages, ReadingPastTheEndOfAnObjectIsAnErrorNotASignal) {
    auto page = SharedMemory::open(name, 4096, SharedMemory::Access::read_write);
    const auto reader = SharedMemory::open_existing(name);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->size(), 4096u);
    // A page opened this way gives no direct pointer, so its readers have to go through read(),
    // which can report a shrunken object.
    EXPECT_EQ(reader->data(), nullptr);
    ASSERT_EQ(::truncate(object.c_str(), 100), 0);
    char bytes[200];
    // Bytes 0 to 99 are just what is left, so this read succeeds; the next asks for 200, runs 100
    // past the end and throws.
    reader->read(0, bytes, 100);
    EXPECT_THROW(reader->read(0, bytes, 200), platform::PlatformError);
}

}  // namespace
}  // namespace velmorane::sync
