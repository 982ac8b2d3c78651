// The default driver where the instrument has no kernel driver: no device
// object can be opened, every control fails, and pauses are real.

#include "scopelink/link/platform/platform.h"

namespace scope::link::platform {
namespace {

void *openNothing(void *, const char *) { return nullptr; }

int controlNothing(void *, void *, uint32_t, const void *, uint32_t, void *, uint32_t,
                   uint32_t *) {
    return 0;
}

void closeNothing(void *, void *) {}

constexpr ScopeDriver kNullDriver{nullptr, openNothing, controlNothing, closeNothing, nullptr};

}  // namespace

const ScopeDriver &defaultDriver() { return kNullDriver; }

}  // namespace scope::link::platform
