#pragma once
// The screen programs' way to libscopeusb. The build picks usb_source_on.cpp
// when the library is built and usb_source_off.cpp when it is not, so a
// program's code takes the same path either way.

#include <optional>
#include <string>

#include "scope/driver.h"

namespace demo::usb {

struct FoundSettings {
    std::string text;
    std::string source;  // "SCOPE_USB" or the file's path
};

// Whether this build has libscopeusb.
bool built();
// The configuration that scopeusbLoadSettings finds; nullopt when there is
// none. `unreadable` names a file that was named but could not be read.
std::optional<FoundSettings> loadSettings(std::string &unreadable);
// The places searched, in order, for messages.
const char *placesLooked();
// The table for the settings, or null with `message` set.
const ScopeDriver *driver(const std::string &settings, std::string &message);
void release(const ScopeDriver *table);
// The table's last decision or failure.
std::string status(const ScopeDriver *table);

}  // namespace demo::usb
