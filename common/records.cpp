// The record layouts are checked where the public header is compiled as C++.
#include "scope/records.h"
// The facts header is checked the same way.
#include "common/instrument.h"
