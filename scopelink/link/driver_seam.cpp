#include "scopelink/link/driver_seam.h"

#include "scopelink/link/platform/platform.h"

namespace scope::link {
namespace {

// Stand-ins for callbacks an attached table leaves out: no device, every control fails.
void *openNothing(void *, const char *) { return nullptr; }
int controlNothing(void *, void *, uint32_t, const void *, uint32_t, void *, uint32_t,
                   uint32_t *) {
    return 0;
}
void closeNothing(void *, void *) {}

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
    if (!chosen.open) chosen.open = openNothing;
    if (!chosen.control) chosen.control = controlNothing;
    if (!chosen.close) chosen.close = closeNothing;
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
