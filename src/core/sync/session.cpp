#include "core/sync/session.h"

#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "core/ipv4.h"
#include "core/platform/pacing.h"

namespace velmorane::sync {

// What the session and its worker share. The worker holds it too, so a worker left running
// while the window closes never outlives what it uses.
struct SessionState {
    std::shared_ptr<Bridge> bridge;
    std::atomic<bool> running{false};
    std::atomic<Status> status{Status::stopped};
    std::atomic<bool> interrupted{false};  // the worker ended on a failure
    platform::StopSignal stop;
};

// The way from one session's worker to the GUI thread. Closing it (the stop) drops every
// update not yet applied and every later one. An update is applied under the lock, so an
// update running on the worker's own thread (a shell that applies at once) ends before the
// stop goes on.
class Outlet : public std::enable_shared_from_this<Outlet> {
public:
    explicit Outlet(Shell& shell) : shell_(&shell) {}

    void hand_over(std::function<void(Shell&)> update) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (!shell_) return;
        shell_->post([self = shared_from_this(), update = std::move(update)] {
            std::lock_guard<std::recursive_mutex> lock(self->mutex_);
            if (self->shell_) update(*self->shell_);
        });
    }

    void close() {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        shell_ = nullptr;
    }

private:
    std::recursive_mutex mutex_;
    Shell* shell_;
};

// --- Bridge ---------------------------------------------------------------------------------

Bridge::Bridge(std::uint16_t port, Pace pace, SessionTexts texts)
    : port_(port), pace_(pace), texts_(std::move(texts)) {}

Bridge::~Bridge() = default;

void Bridge::waiting_cycle(Worker& worker) {
    release_source();
    if (!worker.pause(pace_.waiting)) return;
    diagnostic(texts_.waiting_diagnostic);
    worker.enter_waiting();
}

platform::UdpSocket& Bridge::socket() {
    if (!socket_) socket_ = platform::UdpSocket::unbound();
    return *socket_;
}

void Bridge::send(const Ipv4& address, const Datagram& datagram) {
    socket().send_to(address, port_, datagram.data, datagram.size);
}

// --- Worker ---------------------------------------------------------------------------------

Worker::Worker(std::shared_ptr<SessionState> state, std::shared_ptr<Outlet> outlet)
    : state_(std::move(state)), outlet_(std::move(outlet)) {}

bool Worker::pause(Duration duration) {
    if (duration.count() > 0 && state_->stop.wait_for(duration)) return false;
    return running();
}

bool Worker::running() const { return state_->running; }
Status Worker::status() const { return state_->status; }
void Worker::set_status(Status status) { state_->status = status; }

void Worker::set_lamp(Lamp lamp) {
    if (lamp_ == lamp) return;
    lamp_ = lamp;
    hand_over([lamp](Shell& shell) { shell.set_lamp(lamp); });
}

void Worker::add_text_line(const std::string& text) {
    if (text.empty()) return;
    hand_over([text](Shell& shell) { shell.add_text_line(text); });
}

void Worker::hand_over(std::function<void(Shell&)> update) { outlet_->hand_over(std::move(update)); }

void Worker::enter_waiting() {
    set_lamp(Lamp::yellow);
    if (status() == Status::waiting) return;
    add_text_line(state_->bridge->texts().waiting_line);
    set_status(Status::waiting);
}

namespace {

const char* in_french(platform::TransientCause cause) {
    using platform::TransientCause;
    switch (cause) {
        case TransientCause::network_unreachable: return "r\u00e9seau inaccessible";
        case TransientCause::network_down: return "r\u00e9seau hors service";
        case TransientCause::host_unreachable: return "h\u00f4te inaccessible";
        case TransientCause::host_down: return "h\u00f4te hors service";
        case TransientCause::no_buffer_space: return "m\u00e9moire r\u00e9seau satur\u00e9e";
        case TransientCause::would_block: return "envoi momentan\u00e9ment bloqu\u00e9";
        case TransientCause::port_unreachable: return "port ferm\u00e9 chez le destinataire";
    }
    return "";
}

}  // namespace

void Worker::send_refused(const platform::TransientSendError& refusal) {
    set_lamp(Lamp::yellow);
    set_status(Status::waiting);
    if (refused_) return;
    refused_ = true;
    diagnostic(std::string("Send refused, trying again: ") + refusal.what());
    add_text_line("Envoi vers " + refusal.destination() + " impossible : " + in_french(refusal.cause()) +
                  ". Nouvel essai en cours...");
}

void Worker::enter_connected() {
    refused_ = false;
    set_lamp(Lamp::green);
    const auto& texts = state_->bridge->texts();
    switch (status()) {
        case Status::started: add_text_line(texts.success_line); break;
        case Status::waiting: add_text_line(texts.resumed_line); break;
        default: break;
    }
    set_status(Status::connected);
}

// The worker thread's body.
struct WorkerRun {
    static void run(std::shared_ptr<SessionState> state, std::shared_ptr<Outlet> outlet, std::string ip) {
        Bridge& bridge = *state->bridge;
        Worker worker(state, std::move(outlet));
        worker.address_ = ip;
        diagnostic(bridge.texts().start_diagnostic);
        struct Closer {
            Bridge& bridge;
            ~Closer() { bridge.close(); }
        } closer{bridge};
        try {
            const auto address = parse_ipv4(ip);
            if (!address) throw std::invalid_argument("'" + ip + "' is not an IPv4 address");
            bridge.open(worker);
            const Pace& pace = bridge.pace();
            while (worker.running()) {
                if (!worker.pause(pace.head)) break;
                const Datagram datagram = bridge.read();
                if (!datagram) {
                    bridge.waiting_cycle(worker);
                    continue;
                }
                try {
                    bridge.send(*address, datagram);
                } catch (const platform::TransientSendError& refusal) {
                    // The network's hiccup, not the session's end.
                    worker.send_refused(refusal);
                    worker.pause(pace.waiting);
                    continue;
                }
                if (!worker.pause(pace.after_send)) break;
                worker.enter_connected();
            }
        } catch (const std::exception& e) {
            // Not the game's absence: the session cannot go on. Say so rather than leave a
            // green lamp over a worker that has ended; the button still stops the session.
            diagnostic(std::string("Synchronisation interrupted: ") + e.what());
            state->interrupted = true;
            worker.set_status(Status::stopped);
            worker.set_lamp(Lamp::red);
            worker.add_text_line("Synchronisation INTERROMPUE!");
            worker.hand_over([](Shell& shell) { shell.sync_interrupted(); });
        }
    }
};

// --- Session --------------------------------------------------------------------------------

Session::Session(Shell& shell, std::shared_ptr<Bridge> bridge)
    : shell_(shell), state_(std::make_shared<SessionState>()) {
    state_->bridge = std::move(bridge);
}

Session::~Session() {
    if (!worker_.joinable()) return;
    outlet_->close();
    state_->running = false;
    state_->stop.request_stop();
    worker_.detach();
}

Status Session::status() const { return state_->status; }
bool Session::running() const { return state_->running; }
bool Session::interrupted() const { return state_->interrupted; }

void Session::sync_mgr(const std::string& ip) {
    ip_ = ip;
    if (!running()) {
        start_sync();
        shell_.set_sync_caption("Arr\u00eater la synchronisation");
    } else {
        stop_sync();
        shell_.set_sync_caption("Synchroniser");
        shell_.set_lamp(Lamp::red);
    }
}

void Session::start_sync() {
    shell_.set_chooser_enabled(false);
    shell_.set_address_enabled(false);
    state_->status = Status::started;
    state_->interrupted = false;
    shell_.add_text_line("Synchronisation en cours...");
    outlet_ = std::make_shared<Outlet>(shell_);
    state_->stop.reset();
    state_->running = true;
    worker_ = std::thread(&WorkerRun::run, state_, outlet_, ip_);
}

void Session::stop_sync() {
    diagnostic(state_->bridge->texts().stop_diagnostic);
    state_->status = Status::stopped;
    if (outlet_) outlet_->close();
    shell_.add_group({"Synchronisation STOPPEE!"});
    state_->running = false;
    state_->stop.request_stop();
    if (worker_.joinable()) worker_.join();
    state_->status = Status::stopped;
    shell_.set_chooser_enabled(true);
    shell_.set_address_enabled(true);
}

}  // namespace velmorane::sync
