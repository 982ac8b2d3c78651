#pragma once
// The scopelink functions scopekit calls. On Linux they are reached through
// the ordinary dynamic link by name.

#include "scope/scopelink.h"
