// What scopeserver reaches its unit through: the simulator when asked, USB
// through libscopeusb when a configuration exists or --usb asks for it, and
// the platform's own driver otherwise; each choice says which it took.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "apps/screen/sim_signals.h"
#include "apps/screen/usb_source.h"
#include "apps/server/scope_unit.h"
#include "apps/server/screen_hooks.h"
#include "scope/scopelink.h"
#include "scope/sim.h"
#include "tests/kit/usb_preload.h"

namespace server::testing {
namespace {

// No configuration anywhere but what a case puts in SCOPE_USB (the machine's
// /etc/scope/usb.conf aside, which a test machine does not have).
class ServerSource : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string empty =
            (std::filesystem::temp_directory_path() / "server-source-test-no-config").string();
        for (const char *name : {"SCOPE_USB", "SCOPE_USB_CONFIG"}) unsetenv(name);
        setenv("HOME", empty.c_str(), 1);
        setenv("XDG_CONFIG_HOME", empty.c_str(), 1);
    }
    void TearDown() override { unsetenv("SCOPE_USB"); }
};

TEST_F(ServerSource, TheChosenSourceAndItsReason) {
    struct Case {
        const char *settings;  // SCOPE_USB, or null for none
        bool simulator;
        bool usb;
        bool opens;
        std::string expected;  // the source, or in the error
        bool needsUsb;
    };
    const Case cases[] = {
        {nullptr, false, false, true, "the platform's driver", false},
        {nullptr, false, true, false, "--usb: no USB configuration; looked in SCOPE_USB", false},
        {"ids=f0ca:0001", false, false, true, "USB (settings from SCOPE_USB)", true},
        {"ids=f0ca:0001", false, true, true, "USB (settings from SCOPE_USB)", true},
        {"ids=f0ca:0001", true, false, true, "simulator", false},
        {"colour=red", false, false, false, "USB settings from SCOPE_USB: ", true},
    };
    for (const Case &c : cases) {
        if (c.needsUsb && !demo::usb::built()) continue;
        SCOPED_TRACE(c.expected);
        if (c.settings)
            setenv("SCOPE_USB", c.settings, 1);
        else
            unsetenv("SCOPE_USB");
        ScopeUnit::Choice choice;
        choice.simulator = c.simulator;
        choice.usb = c.usb;
        choice.signals = demo::defaultOptions();
        std::string error;
        const std::unique_ptr<ScopeUnit> unit = ScopeUnit::open(choice, error);
        ASSERT_EQ(unit != nullptr, c.opens) << error;
        if (unit)
            EXPECT_EQ(unit->identity().source, c.expected);
        else
            EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

// Under the USB preload (docs/usb.md, "Running the suites over USB") the
// simulator this test attaches serves its unit on the fake USB bus, so the
// server's default choice, with settings naming the fake devices, reaches
// that unit over libusb and captures its sine.
TEST_F(ServerSource, AUnitOverUsbCapturesTheSimulatorBehindIt) {
    if (!scope::test::underUsbPreload())
        GTEST_SKIP() << "needs the USB preload under umockdev-wrapper";
    const demo::Options signals = demo::defaultOptions();
    // Destroyed after the unit below has detached libscopeusb's table.
    const std::unique_ptr<ScopeSim, decltype(&scopesimDestroy)> sim(scopesimCreate(),
                                                                    scopesimDestroy);
    ASSERT_EQ(demo::attachSignals(sim.get(), 0, signals), nullptr);
    scopelinkSetDriver(scopesimDriver(sim.get()));
    setenv("SCOPE_USB", "ids=f0ca:0001", 1);
    ScopeUnit::Choice choice;
    std::string error;
    const std::unique_ptr<ScopeUnit> unit = ScopeUnit::open(choice, error);
    ASSERT_TRUE(unit) << error;
    EXPECT_EQ(unit->identity().source, "USB (settings from SCOPE_USB)");
    const uint64_t before = scope::test::usbPreloadTransfers();
    bool done = false;
    unit->single(1, [&](std::optional<scpi::QueuedError> failed) {
        EXPECT_FALSE(failed) << failed->detail;
        done = true;
    });
    for (int poll = 0; poll < 4096 && !done; ++poll) unit->poll();
    ASSERT_TRUE(done);
    EXPECT_GT(scope::test::usbPreloadTransfers(), before);
    ASSERT_TRUE(unit->last());
    const auto measured = measureRecord(*unit->last(), demo::Extent::Record);
    ASSERT_TRUE(measured[0]);
    const demo::Figure frequency = (*measured[0])[demo::Quantity::Frequency];
    ASSERT_TRUE(frequency.value) << frequency.why;
    EXPECT_NEAR(*frequency.value, 1000, 1);
}

}  // namespace
}  // namespace server::testing
