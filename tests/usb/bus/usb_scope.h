#pragma once
// libscopeusb's table attached to scopelink, reaching a simulator through
// the fake USB bus, with the simulator's clock for the pauses (its own sleep
// is a real one).

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "scope/scopelink.h"
#include "scope/sim.h"
#include "scope/usb.h"
#include "tests/kit/usb_fake_bus.h"
#include "tests/kit/usb_sim_pauses.h"

namespace scope::test {

inline std::string fakeIds() {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "ids=%04x:%04x", kFakeVendorId, kFakeProductId);
    return text.data();
}

inline std::vector<std::string> logOf(const ScopeSim *sim) {
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < scopesimLogSize(sim); ++i) {
        std::array<char, 256> line{};
        scopesimLogLine(sim, i, line.data(), line.size());
        lines.emplace_back(line.data());
    }
    return lines;
}

// scopeusbDriver(settings) attached for the life of the object.
class AttachedUsb {
public:
    AttachedUsb(ScopeSim *sim, const std::string &settings)
        : usb_(scopeusbDriver(settings.c_str(), message_.data(),
                              static_cast<uint32_t>(message_.size()))),
          paused_{usb_, scopesimDriver(sim)} {
        if (usb_) scopelinkSetDriver(&paused_.table);
    }
    ~AttachedUsb() {
        if (!usb_) return;
        scopelinkSetDriver(nullptr);
        scopeusbRelease(usb_);
    }
    AttachedUsb(const AttachedUsb &) = delete;
    AttachedUsb &operator=(const AttachedUsb &) = delete;

    bool attached() const { return usb_ != nullptr; }
    const char *message() const { return message_.data(); }
    std::string status() const {
        std::array<char, 256> text{};
        scopeusbStatus(usb_, text.data(), static_cast<uint32_t>(text.size()));
        return text.data();
    }

private:
    std::array<char, 256> message_{};
    const ScopeDriver *usb_;
    WithSimulatedPauses paused_;
};

}  // namespace scope::test
