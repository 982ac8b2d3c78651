// Placeholder until the forwarding layer lands: the library links against
// scopelink and exports nothing yet.
#include "scopekit/sdk/binding.h"
