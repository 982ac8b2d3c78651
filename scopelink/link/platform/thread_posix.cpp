// Worker thread and pauses with the C++ standard library.

#include <chrono>
#include <thread>

#include "scopelink/link/platform/platform.h"

namespace scope::link::platform {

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

}  // namespace scope::link::platform
