#include "scopelink/link/driver_seam.h"

#include "scopelink/link/platform/platform.h"

namespace scope::link {
namespace {

ScopeDriver attached = platform::defaultDriver();

}  // namespace

const ScopeDriver &driver() { return attached; }

void attachDriver(const ScopeDriver *table) {
    attached = table ? *table : platform::defaultDriver();
}

void pause(uint32_t milliseconds) {
    if (attached.sleep) {
        attached.sleep(attached.context, milliseconds);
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
