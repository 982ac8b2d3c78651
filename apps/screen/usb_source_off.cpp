/*
 * Stands in for the USB library in builds without it: loading finds no settings, opening gives
 * null with a reason, and release and status do nothing.
 */
#include "apps/screen/usb_source.h"

namespace demo::usb {

bool built() { return false; }

std::optional<FoundSettings> loadSettings(std::string &unreadable) {
    unreadable.clear();
    return std::nullopt;
}

const ScopeDriver *driver(const std::string &, std::string &message) {
    message = "this build has no USB support (libscopeusb was not built)";
    return nullptr;
}

void release(const ScopeDriver *) {}

std::string status(const ScopeDriver *) { return {}; }

}  // namespace demo::usb
