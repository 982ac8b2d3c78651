// Temporary stand-in for the Win32 driver backend: no device object opens yet.

#include "scopelink/link/no_device.h"
#include "scopelink/link/platform/platform.h"

namespace scope::link::platform {

const ScopeDriver &defaultDriver() { return kNoDeviceDriver; }

}  // namespace scope::link::platform
