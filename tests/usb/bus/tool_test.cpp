// The scopeusb tool on the fake USB bus, run in-process: what `list` and
// `list --candidates` read from the descriptors alone, what `check` asks
// through the exports, and how it says a configuration is missing or refused.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "scope/scopelink.h"
#include "scope/sim.h"
#include "tests/kit/sim_scope.h"
#include "tests/kit/usb_fake_bus.h"
#include "tests/usb/bus/usb_scope.h"
#include "usb/settings.h"
#include "usb/tool/scopeusb_tool.h"

namespace scope::test {
namespace {

// Runs the command-line tool as a function call and checks its exit status and the text it writes.
// Each test plugs fake devices, or none, into a bus backed by a simulator, calls runTool with an
// argument list and searches the captured output for expected phrases. Settings come from a
// --settings argument, except in the last test, where environment variables supply them for the
// length of one case. The listing tests also check that the bus carried no transfers.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Output and errors go to separate string streams, so a test can tell which one a message was sent
// to. `wrap` lets a test put its own driver table in place of the one the tool made.
ToolRun runTool(const std::vector<std::string> &args, const usb::TableWrapper &wrap = {}) {
    std::ostringstream out, err;
    const int status = usb::runScopeusb(args, out, err, wrap);
    return {status, out.str(), err.str()};
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// Fields other than port and speed keep their defaults. Port "1" appears as "1-1" in the tool's
// output and in pin settings.
FakeUsbDevice deviceAt(const std::string &port, UsbSpeed speed) {
    FakeUsbDevice device;
    device.port = port;
    device.speed = speed;
    return device;
}

class ScopeusbTool : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests need no check of their
        // own.
        if (!FakeUsbBus::available()) GTEST_SKIP() << "needs umockdev-wrapper";
    }
};

TEST_F(ScopeusbTool, ListShowsEachMatchingUnitWithoutSendingAnything) {
    const std::string high =
        "f0ca:0001 at 1-1, high speed, interface 0 altsetting 0, "
        "pipe 0 OUT 0x02, pipe 1 IN 0x86 (512-byte packets)";
    // The packet size follows the speed: 64 bytes here at full speed, 512 at high speed above.
    const std::string full =
        "f0ca:0001 at 1-2, full speed, interface 0 altsetting 0, "
        "pipe 0 OUT 0x02, pipe 1 IN 0x86 (64-byte packets)";
    struct Case {
        const char *name;
        std::string extraSettings;
        std::vector<std::string> lines;
    };
    // With unit0=1-2 the full-speed device takes index 0 and the high-speed one moves to the free
    // index 1. With pinned_only=1 a device without a pin gets no index, although 0 is free.
    const std::vector<Case> cases{
        {"in port order", "", {"unit 0: " + high, "unit 1: " + full}},
        {"pinned", " unit0=1-2", {"unit 1: " + high, "unit 0: " + full}},
        {"pinned only",
         " unit3=1-2 pinned_only=1",
         {"no unit index (all taken, or pinned_only): " + high, "unit 3: " + full}},
    };
    simtest::SimScope scope;
    FakeUsbBus bus(scope.sim());
    bus.plug(0, deviceAt("1", UsbSpeed::High));
    bus.plug(1, deviceAt("2", UsbSpeed::Full));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTool({"list", "--settings", fakeIds() + c.extraSettings});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(contains(run.out, "settings from --settings\n")) << run.out;
        // The newline added to each expected line makes trailing text after it a failure.
        for (const std::string &line : c.lines)
            EXPECT_TRUE(contains(run.out, line + "\n")) << run.out;
    }
    // Checked after the loop, so it covers the listings of all three cases.
    EXPECT_EQ(bus.transfers(), 0u);
}

TEST_F(ScopeusbTool, ListNamesARefusedDeviceAndAUnitWaitingForFirmware) {
    simtest::SimScope scope;
    FakeUsbBus bus(scope.sim());
    FakeUsbDevice reversed;
    // Bit 7 of an endpoint address marks IN, so 0x86 before 0x02 puts IN first, the reverse of the
    // order the tool accepts.
    reversed.altSettings = {FakeAltSetting{0, 0, 0xFF, {FakeEndpoint{0x86}, FakeEndpoint{0x02}}}};
    bus.plug(0, reversed);
    FakeUsbDevice loader = deviceAt("2", UsbSpeed::High);
    loader.productId = kFakeLoaderProductId;
    bus.plug(1, loader);
    // The second device is recognised through loader_ids; its product id differs from the one in
    // the unit 0 line.
    const ToolRun run = runTool({"list", "--settings", fakeIds() + " loader_ids=f0ca:00f1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.out,
                         "unit 0: f0ca:0001 at 1-1, high speed, interface 0 altsetting 0: "
                         "refused, its first two endpoints (0x86, 0x02) are not bulk "
                         "OUT then bulk IN"))
        << run.out;
    EXPECT_TRUE(contains(run.out, "f0ca:00f1 at 1-2: firmware not loaded")) << run.out;
    EXPECT_EQ(bus.transfers(), 0u);
}

TEST_F(ScopeusbTool, CandidatesAreVendorInterfacesWithBulkOutThenBulkIn) {
    simtest::SimScope scope;
    FakeUsbBus bus(scope.sim());
    bus.plug(0, deviceAt("1", UsbSpeed::High));
    FakeUsbDevice storage = deviceAt("2", UsbSpeed::High);
    storage.productId = kFakeLoaderProductId;
    // 0x08 is the USB mass storage class. The endpoints stay as they are on the first device, so
    // the class is what rules this one out.
    storage.altSettings[0].interfaceClass = 0x08;
    bus.plug(1, storage);
    const ToolRun run = runTool({"list", "--candidates"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.out,
                         "f0ca:0001 at 1-1, high speed, interface 0 altsetting 0, "
                         "OUT 0x02 IN 0x86\n"))
        << run.out;
    // The storage device must not appear under any wording, so the search is for its ids alone.
    EXPECT_FALSE(contains(run.out, "f0ca:00f1")) << run.out;
    EXPECT_EQ(bus.transfers(), 0u);
}

TEST_F(ScopeusbTool, CheckAsksEachUnitItsFpgaVersionThroughTheExports) {
    simtest::SimScope scope;
    scopesimSetFpgaVersion(scope.sim(), 0, 0x12, 0x34);
    // The expected version is read straight from the simulator first, before a bus exists, so it
    // does not depend on the USB path being tested.
    scopelinkSetDriver(scopesimDriver(scope.sim()));
    const uint32_t direct = dsoGetFPGAVersion(0);
    FakeUsbBus bus(scope.sim());
    bus.plug(0);
    // The USB pointer is null until the tool has made its table and hands it to the wrapper below.
    // `paused` is declared outside the lambda because the tool goes on using the returned table
    // after the wrapper has returned.
    WithSimulatedPauses paused{nullptr, scopesimDriver(scope.sim())};
    const ToolRun run = runTool({"check", "--settings", fakeIds()}, [&](const ScopeDriver *usb) {
        paused.usb = usb;
        return &paused.table;
    });
    EXPECT_EQ(run.status, 0) << run.err;
    // The semicolon ends the number, so a longer version that merely begins with the same digits
    // does not match.
    EXPECT_TRUE(contains(run.out, "unit 0: FPGA version " + std::to_string(direct) + ";"))
        << run.out;
    EXPECT_TRUE(contains(run.out, "transfer size: no export reports it")) << run.out;
}

TEST_F(ScopeusbTool, ProblemsAreNamedWithTheirExitStatus) {
    simtest::SimScope scope;
    // Nothing is plugged in, which the "no device", "no unit answers" and "no candidates" cases
    // rely on.
    FakeUsbBus bus(scope.sim());
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Status 2 goes with a command line the tool cannot use, such as --candidates given to check;
    // status 1 goes with a valid command that fails. Expected refusals are built from
    // parseSettings' own error, so its wording is not repeated here.
    const std::vector<Case> cases{
        {"refused settings",
         {"list", "--settings", "ids=f0ca:0001 colour=red"},
         1,
         "refused: " + usb::parseSettings("ids=f0ca:0001 colour=red").error},
        {"refused in check",
         {"check", "--settings", "timeout=soon"},
         1,
         "refused: " + usb::parseSettings("timeout=soon").error},
        {"no device", {"list", "--settings", fakeIds()}, 1, "no matching device"},
        {"no unit answers", {"check", "--settings", fakeIds()}, 1, "no unit answers: "},
        {"no candidates", {"list", "--candidates"}, 1, "no vendor-class interface"},
        {"no command", {}, 2, "usage: "},
        {"unknown option", {"list", "--all"}, 2, "usage: "},
        {"candidates in check", {"check", "--candidates"}, 2, "usage: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    }
}

// The settings' sources set for one case, and restored after it.
class SettingsEnvironment {
public:
    // The constructor's values and saved_ match these names by position.
    static constexpr std::array<const char *, 4> kVariables{"SCOPE_USB", "SCOPE_USB_CONFIG",
                                                            "XDG_CONFIG_HOME", "HOME"};
    explicit SettingsEnvironment(const std::array<std::string, 4> &values) {
        for (std::size_t i = 0; i < kVariables.size(); ++i) {
            const char *value = std::getenv(kVariables[i]);
            // The old value is copied into a string before setenv runs, because setenv may
            // invalidate the pointer getenv returned.
            if (value) saved_[i] = value;
            setenv(kVariables[i], values[i].c_str(), 1);
        }
    }
    ~SettingsEnvironment() {
        for (std::size_t i = 0; i < kVariables.size(); ++i) {
            // A variable that did not exist before is removed again, not left behind as an empty
            // string.
            if (saved_[i])
                setenv(kVariables[i], saved_[i]->c_str(), 1);
            else
                unsetenv(kVariables[i]);
        }
    }
    // A copy would restore the variables a second time, possibly over a later case's values.
    SettingsEnvironment(const SettingsEnvironment &) = delete;
    SettingsEnvironment &operator=(const SettingsEnvironment &) = delete;

private:
    std::array<std::optional<std::string>, 4> saved_;
};

TEST_F(ScopeusbTool, TheSettingsSourceIsNamedAndAMissingOneNamesThePlacesLooked) {
    const std::string refused = "ids=f0ca:0001 colour=red";
    const std::string nowhere = "/nonexistent/scope-usb-tool";
    struct Case {
        const char *name;
        std::array<std::string, 4> environment;
        std::string message;
    };
    // Empty strings stand for sources not given: in the second case the empty SCOPE_USB is passed
    // over and the file named by SCOPE_USB_CONFIG is tried. In the third, both directories point
    // to a place that should not exist.
    const std::vector<Case> cases{
        {"from SCOPE_USB",
         {refused, "", "", ""},
         "settings from SCOPE_USB refused: " + usb::parseSettings(refused).error},
        {"unreadable file",
         {"", nowhere + "/usb.conf", "", ""},
         "cannot read the settings file " + nowhere + "/usb.conf"},
        {"none",
         {"", "", nowhere, nowhere},
         "no USB configuration found; looked in SCOPE_USB, the file SCOPE_USB_CONFIG names, "
         "$XDG_CONFIG_HOME/scope/usb.conf (or ~/.config/scope/usb.conf), /etc/scope/usb.conf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The variables cannot redirect the /etc path, so a file there would be found and the
        // "none" case is left out; the other cases still run.
        if (c.message.rfind("no USB", 0) == 0 && std::filesystem::exists("/etc/scope/usb.conf"))
            continue;  // this machine has a configuration
        // Lives until the end of the iteration, so the tool sees these values and the next case
        // starts from the restored ones.
        const SettingsEnvironment environment(c.environment);
        const ToolRun run = runTool({"list"});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    }
}

}  // namespace
}  // namespace scope::test
