// The simulator's C API.
#include <algorithm>
#include <cstring>
#include <new>

#include "scope/sim.h"
#include "sim/simulator.h"

// Holds the simulator by value, so creating or deleting this handle creates or deletes the units,
// clock and log with it. C callers only pass a pointer to it around.
struct ScopeSim {
    scope::sim::Simulator simulator;
};

namespace scope::sim {
namespace {

// The null test comes first, so withinLimits is not handed a dereferenced null pointer; a null
// signal counts as invalid.
bool validSignal(const ScopeSimSignal *signal) { return signal && withinLimits(*signal); }

// Runs `action` on one unit under the simulator's lock. The result is 1 when the action ran and 0
// for a null simulator or a unit number out of range. It does not tell whether the action changed
// anything: plugging in a unit that is already plugged in still gives 1.
template <class Action>
int onUnit(ScopeSim *sim, uint32_t unit, Action &&action) {
    if (!sim) return 0;
    return sim->simulator.withUnit(unit, std::forward<Action>(action)) ? 1 : 0;
}

// Lets the getters share the path above. Dropping const is legal because scopesimCreate makes a
// non-const object, and it is needed because withUnit hands out a mutable Unit; reading the
// status, for instance, first settles the unit's capture.
template <class Action>
int onUnit(const ScopeSim *sim, uint32_t unit, Action &&action) {
    return onUnit(const_cast<ScopeSim *>(sim), unit, std::forward<Action>(action));
}

}  // namespace
}  // namespace scope::sim

using scope::sim::onUnit;
using scope::sim::Unit;

extern "C" {

// A failed allocation of the handle gives null instead of an exception crossing the C boundary.
// The functions below accept a null simulator and answer with 0, null or no action.
SCOPE_API ScopeSim *scopesimCreate(void) { return new (std::nothrow) ScopeSim; }

SCOPE_API void scopesimDestroy(ScopeSim *sim) { delete sim; }

// The table is a member of the simulator and its context points back there, so the pointer must
// not be used after scopesimDestroy.
SCOPE_API const ScopeDriver *scopesimDriver(ScopeSim *sim) {
    return sim ? sim->simulator.driver() : nullptr;
}

SCOPE_API int scopesimPlug(ScopeSim *sim, uint32_t unit, int plugged) {
    return onUnit(sim, unit, [&](Unit &u) { u.plug(plugged != 0); });
}

// A null simulator or a bad unit number also reads as 0, so the caller can't tell these from an
// unplugged unit.
SCOPE_API int scopesimIsPlugged(const ScopeSim *sim, uint32_t unit) {
    int plugged = 0;
    onUnit(sim, unit, [&](Unit &u) { plugged = u.plugged ? 1 : 0; });
    return plugged;
}

// Chooses between packets of 512 and 64 bytes for later reads and for the transfer size request.
// Like the other values set here, it survives unplugging and plugging in again.
SCOPE_API int scopesimSetHighSpeed(ScopeSim *sim, uint32_t unit, int highSpeed) {
    return onUnit(sim, unit, [&](Unit &u) { u.highSpeed = highSpeed != 0; });
}

SCOPE_API int scopesimSetFpgaVersion(ScopeSim *sim, uint32_t unit, uint8_t byte0, uint8_t byte1) {
    return onUnit(sim, unit, [&](Unit &u) { u.fpgaVersion = {byte0, byte1}; });
}

// Command 19 copies this value when it arrives, so a change made afterwards does not alter an
// answer that is already waiting to be read.
SCOPE_API int scopesimSetCalTrigState(ScopeSim *sim, uint32_t unit, uint8_t state) {
    return onUnit(sim, unit, [&](Unit &u) { u.calTrigState = state; });
}

SCOPE_API int scopesimSetDeviceAddress(ScopeSim *sim, uint32_t unit, uint8_t address) {
    return onUnit(sim, unit, [&](Unit &u) { u.memory.deviceAddress = address; });
}

SCOPE_API int scopesimGetDeviceAddress(const ScopeSim *sim, uint32_t unit, uint8_t *address) {
    if (!address) return 0;
    return onUnit(sim, unit, [&](Unit &u) { *address = u.memory.deviceAddress; });
}

SCOPE_API int scopesimSetCalData(ScopeSim *sim, uint32_t unit, uint8_t first, uint8_t second) {
    return onUnit(sim, unit, [&](Unit &u) { u.memory.calData = {first, second}; });
}

SCOPE_API int scopesimGetCalData(const ScopeSim *sim, uint32_t unit, uint8_t *first,
                                 uint8_t *second) {
    // Both pointers are checked before anything is written, so a refused call leaves both bytes
    // alone.
    if (!first || !second) return 0;
    return onUnit(sim, unit, [&](Unit &u) {
        *first = u.memory.calData[0];
        *second = u.memory.calData[1];
    });
}

// The pointer carries no length: `entries` must point to at least SCOPESIM_LEVEL_ENTRIES values.
SCOPE_API int scopesimSetLevelTable(ScopeSim *sim, uint32_t unit, const uint16_t *entries) {
    if (!entries) return 0;
    return onUnit(sim, unit, [&](Unit &u) {
        u.memory.setLevelTable(std::span(entries, SCOPESIM_LEVEL_ENTRIES));
    });
}

SCOPE_API int scopesimGetLevelTable(const ScopeSim *sim, uint32_t unit, uint16_t *entries) {
    if (!entries) return 0;
    return onUnit(sim, unit, [&](Unit &u) {
        const auto table = u.memory.levelTable();
        std::copy(table.begin(), table.end(), entries);
    });
}

SCOPE_API void scopesimFactoryLevelTable(uint16_t *entries) {
    if (!entries) return;
    const auto &table = scope::sim::factoryLevelTable();
    std::copy(table.begin(), table.end(), entries);
}

SCOPE_API int scopesimSetFlash(ScopeSim *sim, uint32_t unit, const uint8_t *image, uint32_t size) {
    // The size must match exactly. A shorter or longer image is refused as a whole, not copied in
    // part.
    if (!image || size != SCOPESIM_FLASH_SIZE) return 0;
    return onUnit(sim, unit, [&](Unit &u) { std::copy_n(image, size, u.memory.flash.begin()); });
}

SCOPE_API int scopesimGetFlash(const ScopeSim *sim, uint32_t unit, uint8_t *image, uint32_t size) {
    if (!image || size != SCOPESIM_FLASH_SIZE) return 0;
    return onUnit(sim, unit,
                  [&](Unit &u) { std::copy(u.memory.flash.begin(), u.memory.flash.end(), image); });
}

// Resets the whole structure before filling in the three values. When the values are out of limits
// the result is 0, yet the structure has been overwritten and holds them.
SCOPE_API int scopesimSignalInit(ScopeSimSignal *signal, uint32_t waveform, double frequency,
                                 double amplitude) {
    if (!signal) return 0;
    *signal = ScopeSimSignal{};
    signal->waveform = waveform;
    signal->frequency = frequency;
    signal->amplitude = amplitude;
    return scope::sim::validSignal(signal) ? 1 : 0;
}

SCOPE_API int scopesimSetSignal(ScopeSim *sim, uint32_t unit, uint32_t channel,
                                const ScopeSimSignal *signal) {
    // Index 2 of the unit's signals is the external input, so channel 2 is refused here and has to
    // go through scopesimSetExternalSignal.
    if (!scope::sim::validSignal(signal) || channel > 1) return 0;
    return onUnit(sim, unit, [&](Unit &u) {
        u.signals[channel] = *signal;
        // Runs in the same locked action as the assignment, so no driver call can come between the
        // new signal and this notice.
        u.signalsChanged();
    });
}

SCOPE_API int scopesimSetExternalSignal(ScopeSim *sim, uint32_t unit,
                                        const ScopeSimSignal *signal) {
    if (!scope::sim::validSignal(signal)) return 0;
    return onUnit(sim, unit, [&](Unit &u) {
        u.signals[2] = *signal;
        u.signalsChanged();
    });
}

// Simulated nanoseconds, not wall time. The driver's sleep and each capture state command move
// this clock forward.
SCOPE_API uint64_t scopesimNow(const ScopeSim *sim) {
    if (!sim) return 0;
    return sim->simulator.locked(
        [](const scope::sim::Environment &env) { return static_cast<uint64_t>(env.now); });
}

// Adds a plan to those already set. It lets `skip` matching controls through and then fails
// `count` of them: skip 2 and count 1 fail the third. Code 0 matches every control.
SCOPE_API int scopesimFailControls(ScopeSim *sim, uint32_t unit, uint32_t code, uint32_t skip,
                                   uint32_t count) {
    return onUnit(sim, unit, [&](Unit &u) { u.faults.failing.push_back({code, skip, count, 0}); });
}

SCOPE_API int scopesimShortReads(ScopeSim *sim, uint32_t unit, uint32_t skip, uint32_t count,
                                 uint32_t bytes) {
    return onUnit(sim, unit, [&](Unit &u) {
        // The code field plays no part for reads. With skip 0, count 1 and bytes 10, the next bulk
        // read returns at most 10 bytes.
        u.faults.shortReads.push_back({0, skip, count, bytes});
    });
}

SCOPE_API void scopesimClearFaults(ScopeSim *sim) {
    if (sim) sim->simulator.clearFaults();
}

SCOPE_API int scopesimGetStatus(const ScopeSim *sim, uint32_t unit, ScopeSimStatus *status) {
    if (!status) return 0;
    return onUnit(sim, unit, [&](Unit &u) { *status = u.status(); });
}

// Handles to a unit that has since been unplugged still count until they are closed.
SCOPE_API uint32_t scopesimOpenHandles(const ScopeSim *sim) {
    return sim ? sim->simulator.openHandles() : 0;
}

SCOPE_API uint32_t scopesimLogSize(const ScopeSim *sim) {
    if (!sim) return 0;
    return sim->simulator.locked(
        [](const scope::sim::Environment &env) { return static_cast<uint32_t>(env.log.size()); });
}

// Returns the full length of the line without the terminator, even when the buffer is too small. A
// caller can therefore ask with a null buffer first and then allocate the length plus one.
SCOPE_API uint32_t scopesimLogLine(const ScopeSim *sim, uint32_t index, char *buffer,
                                   uint32_t size) {
    if (!sim) return 0;
    const std::string line = sim->simulator.locked(
        [&](const scope::sim::Environment &env) { return env.log.line(index); });
    if (buffer && size > 0) {
        // One byte is kept for the terminator: a line of 20 characters and a size of 8 copy 7
        // characters, end the text at index 7 and return 20.
        const std::size_t count = std::min<std::size_t>(line.size(), size - 1);
        std::memcpy(buffer, line.data(), count);
        buffer[count] = '\0';
    }
    return static_cast<uint32_t>(line.size());
}

SCOPE_API void scopesimLogClear(ScopeSim *sim) {
    if (!sim) return;
    sim->simulator.locked([](scope::sim::Environment &env) { env.log.clear(); });
}

SCOPE_API void scopesimLogSetCapacity(ScopeSim *sim, uint32_t lines) {
    if (!sim) return;
    sim->simulator.locked([&](scope::sim::Environment &env) { env.log.setCapacity(lines); });
}

}  // extern "C"
