// A stand-in game run as a program under the game's file name ("AssettoCorsaEVO.exe"): a
// process named like the game, which does nothing else. The tests publish the game's pages
// themselves. It runs until it is ended.
#include <chrono>
#include <iostream>
#include <thread>

int main() {
    std::cout << "ready" << std::endl;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
