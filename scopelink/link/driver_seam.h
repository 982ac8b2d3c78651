#pragma once
// The attached driver table: every transfer and pause of the library goes here.

#include <cstdint>

#include "scope/driver.h"

namespace scope::link {

const ScopeDriver &driver();
void attachDriver(const ScopeDriver *table);  // nullptr: the platform default
void pause(uint32_t milliseconds);

}  // namespace scope::link
