#pragma once
// Services each platform backend provides; the build picks one file per service.

#include <cstdint>

#include "scope/driver.h"

namespace scope::link::platform {

// The driver used when the application attaches none.
const ScopeDriver &defaultDriver();

// A real pause of the calling thread.
void sleepFor(uint32_t milliseconds);

// Runs job(arg) to its end, without a time limit: on Windows on a fresh worker
// thread that is waited for, on Linux on the calling thread. False when no
// worker could be started; the job then never runs.
bool runOnWorker(void (*job)(void *), void *arg);

// One round of a wait for other threads to move on: gives up the processor,
// at first by yielding and, once the wait has gone on for many rounds, by
// short sleeps, so that a long wait does not keep a processor busy. `round`
// counts the rounds of the current wait from 0.
void backOff(uint32_t round);

}  // namespace scope::link::platform
