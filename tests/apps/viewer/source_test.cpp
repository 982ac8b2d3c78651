// Which source the viewer reads, and why no unit answers over USB.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/screen/sim_signals.h"
#include "apps/screen/usb_source.h"
#include "apps/viewer/frame_producer.h"
#include "scope/scopelink.h"
#include "scope/sim.h"
#include "tests/kit/usb_preload.h"

namespace viewer {
namespace usb = demo::usb;
namespace {

// No configuration anywhere but what a case puts in SCOPE_USB (the machine's
// /etc/scope/usb.conf aside, which a test machine does not have).
class ViewerSource : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string empty =
            (std::filesystem::temp_directory_path() / "viewer-source-test-no-config").string();
        for (const char *name : {"SCOPE_USB", "SCOPE_USB_CONFIG"}) unsetenv(name);
        setenv("HOME", empty.c_str(), 1);
        setenv("XDG_CONFIG_HOME", empty.c_str(), 1);
    }
    void TearDown() override { unsetenv("SCOPE_USB"); }
};

TEST_F(ViewerSource, TheChosenSourceAndItsReason) {
    struct Case {
        const char *settings;  // SCOPE_USB, or null for none
        SourceChoice choice;
        bool opens;
        std::string expected;  // in the description, or in the error
        bool needsUsb;
    };
    const Case cases[] = {
        {nullptr, SourceChoice::Default, true, "simulator, unit 0 (no unit found)", false},
        {nullptr, SourceChoice::Usb, false, "no USB configuration; looked in SCOPE_USB", false},
        {"ids=f0ca:0001", SourceChoice::Default, true,
         "USB (settings from SCOPE_USB): no unit answers: no matching device", true},
        {"ids=f0ca:0001", SourceChoice::Usb, true, "no matching device", true},
        {"ids=f0ca:0001", SourceChoice::Simulator, true, "simulator, unit 0 (--sim)", false},
        {"colour=red", SourceChoice::Usb, false, "USB settings from SCOPE_USB: ", true},
    };
    for (const Case &c : cases) {
        if (c.needsUsb && !usb::built()) continue;
        SCOPED_TRACE(c.expected);
        if (c.settings)
            setenv("SCOPE_USB", c.settings, 1);
        else
            unsetenv("SCOPE_USB");
        std::string error;
        const std::unique_ptr<Instrument> instrument =
            Instrument::open(c.choice, demo::Options{}, error);
        ASSERT_EQ(instrument != nullptr, c.opens) << error;
        const std::string said = instrument ? instrument->description() : error;
        EXPECT_NE(said.find(c.expected), std::string::npos) << said;
    }
}

// The first frame with a capture in it, and the image's bytes.
struct Captured {
    std::string source;
    std::vector<unsigned char> pixels;
};

Captured firstCapture(Instrument &instrument, const Settings &settings) {
    FrameProducer producer(instrument, settings);
    for (int frame = 0; frame < 20; ++frame) {
        const std::shared_ptr<const Frame> made = producer.produce();
        if (!made->fresh) continue;
        cairo_surface_t *image = made->image.get();
        cairo_surface_flush(image);
        const unsigned char *data = cairo_image_surface_get_data(image);
        const auto size = static_cast<std::size_t>(cairo_image_surface_get_stride(image)) *
                          static_cast<std::size_t>(cairo_image_surface_get_height(image));
        return {made->source, std::vector<unsigned char>(data, data + size)};
    }
    return {};
}

// Under the USB preload (docs/usb.md, "Running the suites over USB") the
// simulator this test attaches serves its unit on the fake USB bus, so --usb
// with settings naming the fake devices finds that unit over libusb. Its
// frame is the frame of the viewer's own simulator with the same signals
// (which the preload puts on the bus as well).
TEST_F(ViewerSource, AUnitOverUsbShowsTheFrameOfTheSimulatorBehindIt) {
    if (!scope::test::underUsbPreload())
        GTEST_SKIP() << "needs the USB preload under umockdev-wrapper";
    const Settings settings;
    std::string error;
    Captured simulated;
    {
        const std::unique_ptr<Instrument> instrument =
            Instrument::open(SourceChoice::Simulator, settings.scope, error);
        ASSERT_TRUE(instrument) << error;
        simulated = firstCapture(*instrument, settings);
    }
    ASSERT_FALSE(simulated.pixels.empty());

    // Destroyed after the instrument below has detached libscopeusb's table.
    const std::unique_ptr<ScopeSim, decltype(&scopesimDestroy)> sim(scopesimCreate(),
                                                                    scopesimDestroy);
    ASSERT_EQ(demo::attachSignals(sim.get(), 0, settings.scope), nullptr);
    scopelinkSetDriver(scopesimDriver(sim.get()));
    setenv("SCOPE_USB", "ids=f0ca:0001", 1);
    Captured overUsb;
    {
        const std::unique_ptr<Instrument> instrument =
            Instrument::open(SourceChoice::Usb, settings.scope, error);
        ASSERT_TRUE(instrument) << error;
        const uint64_t before = scope::test::usbPreloadTransfers();
        overUsb = firstCapture(*instrument, settings);
        EXPECT_GT(scope::test::usbPreloadTransfers(), before);
    }
    EXPECT_EQ(overUsb.source, "unit 0, USB (settings from SCOPE_USB)");
    EXPECT_TRUE(overUsb.pixels == simulated.pixels);
}

}  // namespace
}  // namespace viewer
