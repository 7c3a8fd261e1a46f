// velmorane_exp_sender ADDRESS GAME_PID: Assetto Corsa's telemetry to the simulator.
//
// Assetto Corsa's Python has no sockets, so the in-game app (apps/python/Velmorane_exp) starts
// this program, with no window, with the simulator address of its device.ini and the game's
// process id. The game publishes its physics under Competizione's name, "Local\acpmf_physics":
// the same values at the same offsets, fewer of them. This program runs Competizione's
// synchronisation session on that page, its bridge reading the page as far as the page goes (the
// rest 0), and so sends Competizione's 772-byte datagram to port 9996 of the simulator at that
// session's pace, nothing while the game publishes nothing.
//
// One sender per user session: a new start ends the running one first, so that a changed
// address applies from the next session of the game. The sender ends within a second once the
// game has ended, when a newer sender takes over, or at Ctrl+C in a console.
//
// Standard error: the lamp as velmorane-cli gives it ("lamp: yellow" while the game publishes
// nothing, "lamp: green" while sending, "lamp: red" once stopped), which the app shows in the
// game, and the reason of a failure. Standard output: the session's diagnostics.
// Exit code: 0 stopped, 1 failed, 2 usage error (a bad ADDRESS or GAME_PID: nothing sent).
#include <windows.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/address.h"
#include "core/games/acc/acc.h"
#include "core/ipv4.h"
#include "core/platform/arguments.h"
#include "core/platform/pacing.h"
#include "core/platform/termination.h"
#include "core/shell.h"
#include "core/sync/session.h"
#include "core/text.h"

namespace velmorane {
namespace {

const char* const program_name = "velmorane_exp_sender";

void say(const std::string& line) { std::cerr << (program_name + (": " + line) + '\n') << std::flush; }

int usage_error(const std::string& problem) {
    say(problem);
    std::cerr << "usage: " << program_name << " ADDRESS GAME_PID" << std::endl;
    return 2;
}

class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (handle_) CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HANDLE handle_;
};

// One sender per user session. The running one holds the mutex for its whole life and watches the
// event; a new one sets the event until the mutex is its own, then clears it. A sender ended by
// force leaves the mutex abandoned, which counts as released.
class OneSender {
public:
    OneSender()
        : mutex_(CreateMutexW(nullptr, FALSE, L"Local\\Velmorane_exp_sender")),
          end_request_(CreateEventW(nullptr, TRUE, FALSE, L"Local\\Velmorane_exp_sender.end")) {}
    OneSender(const OneSender&) = delete;
    OneSender& operator=(const OneSender&) = delete;
    ~OneSender() {
        if (owned_) ReleaseMutex(mutex_.get());
    }

    // Ends the running sender, if any, and takes its place. False when the names cannot be had,
    // or the running sender has not ended within 10 s.
    bool take_over() {
        if (!mutex_ || !end_request_) return false;
        // Asked again and again: a sender that takes over meanwhile clears the request.
        for (int tries = 0; tries < 100 && !owned_; ++tries) {
            SetEvent(end_request_.get());
            const DWORD waited = WaitForSingleObject(mutex_.get(), 100);
            owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        }
        if (owned_) ResetEvent(end_request_.get());
        return owned_;
    }

    // Set when a newer sender asks this one to end.
    HANDLE end_request() const { return end_request_.get(); }

private:
    Handle mutex_;
    Handle end_request_;
    bool owned_ = false;
};

// The window's services as this program has them: no console, no controls, the lamp on standard
// error, a failed session ends the program.
class SenderShell : public Shell {
public:
    explicit SenderShell(platform::StopSignal& stop) : stop_(stop) {}

    // The session's console lines name Competizione and speak to the window's user: none here.
    void add_text_line(const std::string&) override {}
    void post(std::function<void()> task) override {
        std::lock_guard<std::recursive_mutex> lock(post_mutex_);
        task();
    }
    std::optional<std::string> openFileNameDialog(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    void set_sync_caption(const std::string&) override {}
    void set_lamp(Lamp lamp) override {
        static const char* const names[] = {"red", "yellow", "green"};
        std::cerr << (std::string("lamp: ") + names[static_cast<int>(lamp)] + '\n') << std::flush;
    }
    void set_address_enabled(bool) override {}
    void set_address_text(const std::string&) override {}
    void set_chooser_enabled(bool) override {}
    void select_game(const std::string&) override {}
    void sync_interrupted() override { stop_.request_stop(); }

private:
    platform::StopSignal& stop_;
    std::recursive_mutex post_mutex_;  // tasks run one at a time, in the order handed over
};

int run(const std::vector<std::string>& args) {
    if (args.size() != 2) return usage_error("ADDRESS and GAME_PID are needed");
    const std::string& address = args[0];
    if (!address_valid(address) || !parse_ipv4(address))
        return usage_error(quoted(address, '\'') + " is not the simulator's IPv4 address");
    const auto pid = decimal_value(args[1], 0xFFFFFFFFu);
    if (!pid || *pid == 0) return usage_error(quoted(args[1], '\'') + " is not a process id");
    const Handle game(OpenProcess(SYNCHRONIZE, FALSE, *pid));
    if (!game || WaitForSingleObject(game.get(), 0) != WAIT_TIMEOUT)
        return usage_error("no process " + args[1] + " is running");

    platform::StopSignal stop;
    platform::redirect_termination_requests(stop);
    OneSender one_sender;
    if (!one_sender.take_over()) {
        say("the sender already running did not end");
        return 1;
    }

    SenderShell shell(stop);
    // Any page holding at least the packet id: the game's version decides its length.
    sync::Session session(shell, std::make_shared<sync::AccBridge>("Local\\acpmf_physics", sizeof(std::int32_t)));
    session.sync_mgr(address);
    const HANDLE ends[] = {game.get(), one_sender.end_request()};
    while (!stop.stop_requested() && WaitForMultipleObjects(2, ends, FALSE, 100) == WAIT_TIMEOUT) {
    }
    session.sync_mgr(address);
    return session.interrupted() ? 1 : 0;
}

}  // namespace
}  // namespace velmorane

int main(int argc, char** argv) {
    try {
        return velmorane::run(velmorane::platform::program_arguments(argc, argv));
    } catch (const std::exception& e) {
        velmorane::say(e.what());
        return 1;
    }
}
