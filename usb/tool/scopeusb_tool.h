// The scopeusb command-line tool as a function, so that the tests run it
// in-process on the fake USB bus.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "scope/driver.h"

namespace scope::usb {

// Stands in for the USB table while `check` runs, or returns it unchanged.
using TableWrapper = std::function<const ScopeDriver *(const ScopeDriver *usb)>;

// Runs `scopeusb args...` (without the program name): 0 done, 1 failed, 2 usage.
int runScopeusb(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
                const TableWrapper &wrap = {});

}  // namespace scope::usb
