#include "scopelink/link/no_device.h"

namespace scope::link {
namespace {

void *openNothing(void *, const char *) { return nullptr; }

int controlNothing(void *, void *, uint32_t, const void *, uint32_t, void *, uint32_t, uint32_t *) {
    return 0;
}

void closeNothing(void *, void *) {}

}  // namespace

// The header's extern declaration gives this object external linkage; constexpr alone would keep
// it local to this file.
constexpr ScopeDriver kNoDeviceDriver{nullptr, openNothing, controlNothing, closeNothing, nullptr};

}  // namespace scope::link
