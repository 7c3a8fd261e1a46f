// The stand-in game for the sender's tests, under the name of Assetto Corsa's game process
// ("acs.exe"): a process that runs until it is ended.
#include <chrono>
#include <thread>

int main() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
