#pragma once
// One running program per user: the first start takes a channel of the user's own (a named pipe
// on Windows, a socket in Linux's abstract namespace elsewhere); a later start hands its command
// line over through it and ends, so that two programs never fight over the simulator's ports.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmorane::platform {

class InstanceChannel {
public:
    using Receive = std::function<void(std::vector<std::string> arguments)>;

    // Takes the channel `name` for this user; none when another process holds it. `receive` runs
    // on a thread of the channel's own, once for each command line handed over, before the
    // program that handed it over is let go.
    static std::unique_ptr<InstanceChannel> take(const std::string& name, Receive receive);
    // Stops listening and lets the channel go.
    ~InstanceChannel();
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

    struct Impl;

private:
    explicit InstanceChannel(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Hands `arguments` over to the process that holds the channel `name` and waits until it has taken
// them (at most a few seconds); false when no process holds it or it did not answer.
bool hand_over(const std::string& name, const std::vector<std::string>& arguments);

// The arguments as one message, and back: each followed by a NUL.
std::string join_arguments(const std::vector<std::string>& arguments);
std::vector<std::string> split_arguments(const std::string& message);

}  // namespace velmorane::platform
