// Temporary stand-in for the Win32 worker backend: the job runs on the
// calling thread, pauses and waiting rounds use Sleep.

#include <windows.h>

#include "scopelink/link/platform/platform.h"

namespace scope::link::platform {

void sleepFor(uint32_t milliseconds) { Sleep(milliseconds); }

bool runOnWorker(void (*job)(void *), void *arg) {
    job(arg);
    return true;
}

void backOff(uint32_t round) { Sleep(round < 1000 ? 0 : 1); }

}  // namespace scope::link::platform
