// The driver seam's pause where scopelink is linked by name: the direct call.

#include "scopekit/sdk/binding.h"

namespace scope::sdk::device {

void sleep(uint32_t milliseconds) { ::scopelinkSleep(milliseconds); }

}  // namespace scope::sdk::device
