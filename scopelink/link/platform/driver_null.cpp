// The default driver where the instrument has no kernel driver: no device
// object can be opened, every control fails, and pauses are real.

#include "scopelink/link/no_device.h"
#include "scopelink/link/platform/platform.h"

namespace scope::link::platform {

const ScopeDriver &defaultDriver() { return kNoDeviceDriver; }

}  // namespace scope::link::platform
