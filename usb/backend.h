// The seam between the exports of libscopeusb and the platform's USB backend.
#pragma once

#include <memory>
#include <string>

#include "scope/driver.h"
#include "usb/settings.h"

namespace scope::usb {

class Driver {
public:
    virtual ~Driver() = default;
    virtual const ScopeDriver &table() const = 0;
    // The last decision or failure, one line.
    virtual std::string status() const = 0;
};

// The backend's driver for the settings, or null with the refusal in `why`.
std::unique_ptr<Driver> makeDriver(const Settings &settings, std::string &why);

}  // namespace scope::usb
