#pragma once
// A driver table that does its I/O through one table (libscopeusb's) and
// its pauses through another (a simulator's), so that a unit reached over
// USB still runs on the simulator's clock and nothing sleeps for real.

#include "scope/driver.h"

namespace scope::test {

struct WithSimulatedPauses {
    const ScopeDriver *usb;
    const ScopeDriver *sim;
    ScopeDriver table{this, open, control, close, sleep};

    static WithSimulatedPauses &of(void *context) {
        return *static_cast<WithSimulatedPauses *>(context);
    }
    static void *open(void *context, const char *path) {
        const ScopeDriver &usb = *of(context).usb;
        return usb.open(usb.context, path);
    }
    static int control(void *context, void *handle, uint32_t code, const void *input,
                       uint32_t inputSize, void *output, uint32_t outputSize,
                       uint32_t *bytesReturned) {
        const ScopeDriver &usb = *of(context).usb;
        return usb.control(usb.context, handle, code, input, inputSize, output, outputSize,
                           bytesReturned);
    }
    static void close(void *context, void *handle) {
        const ScopeDriver &usb = *of(context).usb;
        usb.close(usb.context, handle);
    }
    static void sleep(void *context, uint32_t milliseconds) {
        const ScopeDriver &sim = *of(context).sim;
        sim.sleep(sim.context, milliseconds);
    }
};

}  // namespace scope::test
