#pragma once
// Services each platform backend provides; the build picks one file per service.

#include <cstdint>

#include "scope/driver.h"

namespace scope::link::platform {

// The driver used when the application attaches none.
const ScopeDriver &defaultDriver();

// A real pause of the calling thread.
void sleepFor(uint32_t milliseconds);

// Runs job(arg) on a fresh worker thread and waits for it to finish, without a
// time limit. False when no worker could be started; the job then never runs.
bool runOnWorker(void (*job)(void *), void *arg);

}  // namespace scope::link::platform
