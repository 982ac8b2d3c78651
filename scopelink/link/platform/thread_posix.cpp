// Worker thread, pauses and waiting rounds with the C++ standard library.

#include <chrono>
#include <thread>

#include "scopelink/link/platform/platform.h"

namespace scope::link::platform {
namespace {

// Yields cost well under a microsecond each; past this many the wait is a
// long one (an export in the middle of its transfers) and sleeps instead.
constexpr uint32_t kYieldingRounds = 1000;
constexpr auto kWaitingSleep = std::chrono::microseconds(50);

}  // namespace

void sleepFor(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool runOnWorker(void (*job)(void *), void *arg) {
    try {
        std::thread worker(job, arg);
        worker.join();  // the completion wait
        return true;
    } catch (...) {  // no thread resources, or no memory for the thread's state
        return false;
    }
}

void backOff(uint32_t round) {
    if (round < kYieldingRounds) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(kWaitingSleep);
    }
}

}  // namespace scope::link::platform
