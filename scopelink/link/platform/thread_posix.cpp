// The vendor request's job, pauses and waiting rounds with the C++ standard library.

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

// The job runs on the calling thread: the same transfers in the same order as
// on a worker that is waited for, without starting a thread per request. The
// job lends itself the table the calling export already holds, so its
// callbacks and any exports they call keep that table and may not attach
// another one, exactly as on a separate worker.
bool runOnWorker(void (*job)(void *), void *arg) {
    job(arg);
    return true;
}

void backOff(uint32_t round) {
    if (round < kYieldingRounds) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(kWaitingSleep);
    }
}

}  // namespace scope::link::platform
