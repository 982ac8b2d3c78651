/*
 * Ties the units, the environment with clock and log, and the driver's function table together in
 * one object. Driver calls arrive through the static thunks, while the C API comes in through
 * withUnit and locked; both ways take the same mutex.
 */
#pragma once
// The simulator behind the driver seam: the units, their open handles, the
// clock and the log, all under one lock.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "scope/driver.h"
#include "scope/sim.h"
#include "sim/unit.h"

namespace scope::sim {

class Simulator {
public:
    Simulator();
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    const ScopeDriver *driver() const { return &table_; }

    // Runs `action` on one unit under the lock; false for a unit above 3.
    template <class Action>
    bool withUnit(uint32_t unit, Action &&action) {
        if (unit >= SCOPESIM_UNIT_COUNT) return false;
        // The mutex is not recursive: an action must not call back into the simulator or its
        // driver table.
        std::lock_guard lock(mutex_);
        action(*units_[unit]);
        return true;
    }
    template <class Action>
    auto locked(Action &&action) const {
        // The result is returned by value, so it stays usable after the lock is released.
        std::lock_guard lock(mutex_);
        return action(environment_);
    }
    template <class Action>
    auto locked(Action &&action) {
        std::lock_guard lock(mutex_);
        return action(environment_);
    }
    void clearFaults();
    uint32_t openHandles() const;

private:
    struct OpenHandle {
        uint32_t unit;
        uint32_t generation;
    };

    static void *openThunk(void *context, const char *path);
    static int controlThunk(void *context, void *handle, uint32_t code, const void *input,
                            uint32_t inputSize, void *output, uint32_t outputSize,
                            uint32_t *bytesReturned);
    static void closeThunk(void *context, void *handle);
    static void sleepThunk(void *context, uint32_t milliseconds);

    void *open(const char *path);
    int control(void *handle, uint32_t code, const void *input, uint32_t inputSize, void *output,
                uint32_t outputSize, uint32_t *bytesReturned);
    void close(void *handle);
    void sleep(uint32_t milliseconds);

    mutable std::mutex mutex_;
    ScopeDriver table_{};
    // Declared before the units, which keep a reference to it; members are destroyed in reverse
    // order, so it outlives them.
    Environment environment_;
    std::array<std::unique_ptr<Unit>, SCOPESIM_UNIT_COUNT> units_;
    std::map<uintptr_t, OpenHandle> handles_;
    // Starts above zero because open returns null for failure.
    uintptr_t nextHandle_ = 0x5C0000;
};

}  // namespace scope::sim
