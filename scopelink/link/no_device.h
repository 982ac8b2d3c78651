#pragma once
// A driver with no device behind it: nothing opens, every control fails,
// closing does nothing, and pauses are real. It is the default where the
// instrument has no kernel driver, and it stands in for callbacks that an
// attached driver table leaves out.

#include "scope/driver.h"

namespace scope::link {

extern const ScopeDriver kNoDeviceDriver;

}  // namespace scope::link
