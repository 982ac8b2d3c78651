// A preload that puts an unchanged simulator-backed program behind libusb.
//
//     LD_PRELOAD=.../libscope_usb_preload.so umockdev-wrapper PROGRAM ...
//
// (the wrapper puts umockdev's own preload first).
// When the program attaches a simulator's table (scopelinkSetDriver with what
// scopesimDriver gave), the simulator's plugged units become devices on the
// fake USB bus, unit N on port 1-(N+1), and scopelink gets libscopeusb's
// table naming them instead, each unit pinned to its own index, with the
// simulator's sleep for the pauses. Units the program plugs in or out later
// (scopesimPlug) come and go on the bus too; a plug returns once the table
// sees the device. A table the program makes with scopeusbDriver itself is
// given the served simulator's sleep as well. Anything else the program
// attaches passes unchanged. SCOPE_TEST_USB_SETTINGS adds settings to the
// preload's own table (for example "linger=1"); with SCOPE_TEST_USB_REPORT
// set, each simulator's turn on the bus ends with a line on stderr that
// counts its transfers, so a run can show that it did go over USB.
//
// Only one simulator is served at a time: attaching another one's table
// takes the devices of the first off the bus (its units stay plugged in on
// the simulator). A unit's speed is taken when it is plugged onto the bus.
//
// scopeTestUsbTransfers() counts the transfers the bus answered for the
// simulator served now. The replaced functions reach the real ones with
// dlsym(RTLD_NEXT); the calls that the fake bus itself makes to the
// simulator pass straight through.
#include <dlfcn.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "scope/scopelink.h"
#include "scope/sim.h"
#include "scope/usb.h"
#include "tests/kit/usb_fake_bus.h"
#include "tests/kit/usb_sim_pauses.h"

namespace scope::test {
namespace {

// How long a plug waits for the table to see the new device (libusb learns
// of it on its own hotplug thread); far more than it ever takes.
constexpr auto kVisibleDeadline = std::chrono::seconds(5);

template <typename Function>
Function *next(const char *name) {
    void *found = dlsym(RTLD_NEXT, name);
    if (!found) {
        std::fprintf(stderr, "scope USB preload: %s not found: %s\n", name, dlerror());
        std::abort();
    }
    return reinterpret_cast<Function *>(found);
}

// The real functions, looked up once.
struct Real {
    decltype(&::scopelinkSetDriver) setDriver =
        next<decltype(::scopelinkSetDriver)>("scopelinkSetDriver");
    decltype(&::scopesimDriver) simDriver = next<decltype(::scopesimDriver)>("scopesimDriver");
    decltype(&::scopesimPlug) plug = next<decltype(::scopesimPlug)>("scopesimPlug");
    decltype(&::scopesimDestroy) destroy = next<decltype(::scopesimDestroy)>("scopesimDestroy");
    decltype(&::scopeusbDriver) usbDriver = next<decltype(::scopeusbDriver)>("scopeusbDriver");
    decltype(&::scopeusbRelease) usbRelease = next<decltype(::scopeusbRelease)>("scopeusbRelease");
};

const Real &real() {
    static const Real functions;
    return functions;
}

// Set while the fake bus calls into the simulator on this thread.
thread_local bool insideBus = false;

class BusCall {
public:
    BusCall() { insideBus = true; }
    ~BusCall() { insideBus = false; }
    BusCall(const BusCall &) = delete;
    BusCall &operator=(const BusCall &) = delete;
};

std::string unitPath(uint32_t unit) { return "\\\\.\\ORVEX-" + std::to_string(unit); }

// "ids=f0ca:0001 pinned_only=1 unit0=1-1 ... unit3=1-4" and the extra settings.
std::string ownSettings() {
    std::array<char, 32> ids{};
    std::snprintf(ids.data(), ids.size(), "ids=%04x:%04x", kFakeVendorId, kFakeProductId);
    std::string text = std::string(ids.data()) + " pinned_only=1";
    for (uint32_t unit = 0; unit < SCOPESIM_UNIT_COUNT; ++unit)
        text += " unit" + std::to_string(unit) + "=1-" + std::to_string(unit + 1);
    if (const char *extra = std::getenv("SCOPE_TEST_USB_SETTINGS"))
        text += std::string(" ") + extra;
    return text;
}

// Made in place: the table's context is the object's own address.
std::unique_ptr<WithSimulatedPauses> pausedOnSimulator(const ScopeDriver *usb,
                                                       const ScopeDriver *sim) {
    auto paused = std::make_unique<WithSimulatedPauses>();
    paused->usb = usb;
    paused->sim = sim;
    return paused;
}

class Preload {
public:
    void attach(const ScopeDriver *table) {
        const std::lock_guard lock(mutex_);
        const auto simulator = simulators_.find(table);
        if (simulator != simulators_.end()) {
            attachSimulator(simulator->second, table);
        } else if (table && applicationTables_.count(table) && served_) {
            swapTo(pausedOnSimulator(table, real().simDriver(served_)), nullptr);
        } else {
            swapTo(nullptr, nullptr, table);
        }
    }

    void learnSimulator(const ScopeDriver *table, ScopeSim *sim) {
        const std::lock_guard lock(mutex_);
        simulators_[table] = sim;
    }

    void learnApplicationTable(const ScopeDriver *table, bool made) {
        const std::lock_guard lock(mutex_);
        if (made) {
            applicationTables_.insert(table);
        } else {
            applicationTables_.erase(table);
        }
    }

    // After the simulator's own plug: the bus follows it.
    void plugged(ScopeSim *sim, uint32_t unit, bool in) {
        const std::lock_guard lock(mutex_);
        if (sim != served_ || !bus_) return;
        if (!in) {
            const BusCall call;
            bus_->unplug(unit);
            return;
        }
        if (!bus_->deviceNode(unit).empty()) return;
        putOnBus(unit);
        waitUntilVisible(unit);
    }

    uint64_t transfers() {
        const std::lock_guard lock(mutex_);
        return bus_ ? bus_->transfers() : 0;
    }

    void destroying(ScopeSim *sim) {
        const std::lock_guard lock(mutex_);
        if (sim == served_) {
            // Still attached to a table on this simulator: nothing may reach it.
            if (attached_) swapTo(nullptr, nullptr);
            withdraw();
        }
        std::erase_if(simulators_, [sim](const auto &entry) { return entry.second == sim; });
    }

private:
    void attachSimulator(ScopeSim *sim, const ScopeDriver *simTable) {
        if (sim != served_) {
            swapTo(nullptr, nullptr);
            withdraw();
            serve(sim);
        }
        std::array<char, 256> message{};
        const ScopeDriver *usb = real().usbDriver(ownSettings().c_str(), message.data(),
                                                  static_cast<uint32_t>(message.size()));
        if (!usb) {
            std::fprintf(stderr, "scope USB preload: SCOPE_TEST_USB_SETTINGS refused: %s\n",
                         message.data());
            std::abort();
        }
        swapTo(pausedOnSimulator(usb, simTable), usb);
    }

    // Attaches `wrapped` (or `plain` when there is none), then lets go of
    // what was attached before.
    void swapTo(std::unique_ptr<WithSimulatedPauses> wrapped, const ScopeDriver *own,
                const ScopeDriver *plain = nullptr) {
        real().setDriver(wrapped ? &wrapped->table : plain);
        std::unique_ptr<WithSimulatedPauses> previous = std::move(attached_);
        const ScopeDriver *previousOwn = ownUsb_;
        attached_ = std::move(wrapped);
        ownUsb_ = own;
        if (previousOwn) real().usbRelease(previousOwn);
    }

    void serve(ScopeSim *sim) {
        served_ = sim;
        {
            const BusCall call;
            bus_ = std::make_unique<FakeUsbBus>(sim);
        }
        for (uint32_t unit = 0; unit < SCOPESIM_UNIT_COUNT; ++unit)
            if (scopesimIsPlugged(sim, unit)) putOnBus(unit);
    }

    void withdraw() {
        if (!bus_) return;
        if (std::getenv("SCOPE_TEST_USB_REPORT"))
            std::fprintf(stderr, "scope USB preload: %llu transfers on the fake bus\n",
                         static_cast<unsigned long long>(bus_->transfers()));
        const BusCall call;
        bus_->withdraw();
        bus_.reset();
        served_ = nullptr;
    }

    void putOnBus(uint32_t unit) {
        FakeUsbDevice device;
        device.port = std::to_string(unit + 1);
        ScopeSimStatus status{};
        if (scopesimGetStatus(served_, unit, &status) && !status.highSpeed)
            device.speed = UsbSpeed::Full;
        const BusCall call;
        bus_->plug(unit, device);
    }

    // Opens the unit through the preload's own table until it answers.
    void waitUntilVisible(uint32_t unit) const {
        if (!ownUsb_) return;
        const std::string path = unitPath(unit);
        const auto deadline = std::chrono::steady_clock::now() + kVisibleDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
            if (void *handle = ownUsb_->open(ownUsb_->context, path.c_str())) {
                ownUsb_->close(ownUsb_->context, handle);
                return;
            }
            std::this_thread::yield();
        }
        std::fprintf(stderr, "scope USB preload: unit %u did not show up on the bus\n", unit);
    }

    std::mutex mutex_;
    std::map<const ScopeDriver *, ScopeSim *> simulators_;
    std::set<const ScopeDriver *> applicationTables_;
    ScopeSim *served_ = nullptr;
    std::unique_ptr<FakeUsbBus> bus_;
    std::unique_ptr<WithSimulatedPauses> attached_;
    const ScopeDriver *ownUsb_ = nullptr;
};

Preload &preload() {
    static Preload *instance = new Preload;  // lives until the process ends
    return *instance;
}

}  // namespace
}  // namespace scope::test

using scope::test::insideBus;
using scope::test::preload;
using scope::test::real;

extern "C" {

SCOPE_API void SCOPE_CALL scopelinkSetDriver(const ScopeDriver *driver) {
    preload().attach(driver);
}

SCOPE_API const ScopeDriver *scopesimDriver(ScopeSim *sim) {
    const ScopeDriver *table = real().simDriver(sim);
    if (table && !insideBus) preload().learnSimulator(table, sim);
    return table;
}

SCOPE_API int scopesimPlug(ScopeSim *sim, uint32_t unit, int plugged) {
    const int result = real().plug(sim, unit, plugged);
    if (result && !insideBus) preload().plugged(sim, unit, plugged != 0);
    return result;
}

SCOPE_API void scopesimDestroy(ScopeSim *sim) {
    preload().destroying(sim);
    real().destroy(sim);
}

SCOPE_API const ScopeDriver *scopeusbDriver(const char *settings, char *message,
                                            uint32_t messageSize) {
    const ScopeDriver *table = real().usbDriver(settings, message, messageSize);
    if (table) preload().learnApplicationTable(table, true);
    return table;
}

// The preload's own: the transfers the fake bus answered for the simulator
// it serves now (0 when it serves none), so that a test can tell that its
// calls did cross the bus.
SCOPE_API uint64_t scopeTestUsbTransfers(void) { return preload().transfers(); }

SCOPE_API void scopeusbRelease(const ScopeDriver *driver) {
    preload().learnApplicationTable(driver, false);
    real().usbRelease(driver);
}

}  // extern "C"
