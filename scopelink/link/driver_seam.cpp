#include "scopelink/link/driver_seam.h"

#include "scopelink/link/no_device.h"
#include "scopelink/link/platform/platform.h"

namespace scope::link {
namespace {

// Initialised on first use, so that a driver attached while other libraries
// start up is not overwritten later by the default.
ScopeDriver &attached() {
    static ScopeDriver table = platform::defaultDriver();
    return table;
}

}  // namespace

const ScopeDriver &driver() { return attached(); }

void attachDriver(const ScopeDriver *table) {
    ScopeDriver chosen = table ? *table : platform::defaultDriver();
    // Callbacks the table leaves out find no device and fail every control.
    if (!chosen.open) chosen.open = kNoDeviceDriver.open;
    if (!chosen.control) chosen.control = kNoDeviceDriver.control;
    if (!chosen.close) chosen.close = kNoDeviceDriver.close;
    attached() = chosen;
}

void pause(uint32_t milliseconds) {
    const ScopeDriver &table = attached();
    if (table.sleep) {
        table.sleep(table.context, milliseconds);
    } else {
        platform::sleepFor(milliseconds);
    }
}

}  // namespace scope::link

extern "C" {

SCOPE_API void SCOPE_CALL scopelinkSetDriver(const ScopeDriver *table) {
    scope::link::attachDriver(table);
}

SCOPE_API void SCOPE_CALL scopelinkSleep(uint32_t milliseconds) {
    scope::link::pause(milliseconds);
}

}
