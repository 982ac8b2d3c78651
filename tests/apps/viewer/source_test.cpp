// Which source the viewer reads, and why no unit answers over USB.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "apps/viewer/frame_producer.h"
#include "apps/viewer/usb_source.h"

namespace viewer {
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

}  // namespace
}  // namespace viewer
