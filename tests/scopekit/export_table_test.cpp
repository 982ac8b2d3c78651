// libscopekit.so makes visible exactly its export table, and each export has
// its argument count and result width.
#include <gtest/gtest.h>

#include "scope/scopekit.h"
#include "tests/support/elf_symbols.h"
#include "tests/support/export_shape.h"

namespace scope::test {
namespace {

// Names the library is allowed to show. A visible symbol outside this set fails the test as stray,
// so a new export has to be entered here first.
const std::set<std::string> kExportTable = {
    "sdAutoset", "sdCaptureStart", "sdChannelDataBuffer", "sdChannelInGND", "sdDisplayData",
    "sdDisplayDataXYMode", "sdDisplaySampling", "sdForceTrigger", "sdGetChannelLevel",
    "sdGetData", "sdGetDataSleep", "sdGetDisplayData", "sdGetScrollData", "sdInitLevelRange",
    "sdMainPanelDrawGrid", "sdSearchDevice", "sdSetFilt", "sdSetOffset",
    "sdSetTriggerAndSampleRate", "sdSetVoltageAndCoupling", "sdSoftFindTriggerPoint",
    "sdSoftFindTriggerPointCopy", "sdTriggerEnabled"};

// Exports whose subsystem has not been built yet.
const std::set<std::string> kNotYetBuilt = {
    "sdAutoset",        "sdChannelDataBuffer", "sdChannelInGND",         "sdDisplayData",
    "sdDisplayDataXYMode", "sdDisplaySampling", "sdGetDisplayData",      "sdMainPanelDrawGrid",
    "sdSoftFindTriggerPoint", "sdSoftFindTriggerPointCopy"};

TEST(ScopekitExportTable, LibraryShowsExactlyItsExports) {
    // A set drops duplicates, so a name typed twice lowers the size and fails here before the
    // library is looked at.
    ASSERT_EQ(kExportTable.size(), 23u);
    const auto visible = visibleSymbols(SCOPEKIT_LIBRARY);
    // The two loops check opposite directions. This one holds unbuilt names to the table too, but
    // accepts them whether or not they are visible.
    for (const auto &name : visible) EXPECT_TRUE(kExportTable.count(name)) << "stray " << name;
    for (const auto &name : kExportTable) {
        // Only the missing check is waived for an unbuilt export. Taking its name out of
        // kNotYetBuilt makes its presence compulsory; 23 names less 10 leaves the 13 whose shapes
        // are checked below.
        if (kNotYetBuilt.count(name)) continue;
        EXPECT_TRUE(visible.count(name)) << "missing " << name;
    }
}

// name, result, argument count
EXPECT_EXPORT(sdSearchDevice, uint16_t, 1);
// This call and the two trigger calls, sdForceTrigger and sdTriggerEnabled, return 32 bits; the
// other ten return 16.
EXPECT_EXPORT(sdInitLevelRange, uint32_t, 1);
EXPECT_EXPORT(sdGetChannelLevel, uint16_t, 3);
EXPECT_EXPORT(sdSetTriggerAndSampleRate, uint16_t, 4);
EXPECT_EXPORT(sdSetVoltageAndCoupling, uint16_t, 6);
EXPECT_EXPORT(sdSetFilt, uint16_t, 2);
EXPECT_EXPORT(sdSetOffset, uint16_t, 6);
EXPECT_EXPORT(sdCaptureStart, uint16_t, 1);
EXPECT_EXPORT(sdForceTrigger, uint32_t, 1);
EXPECT_EXPORT(sdTriggerEnabled, uint32_t, 1);
EXPECT_EXPORT(sdGetData, uint16_t, 10);
EXPECT_EXPORT(sdGetDataSleep, uint16_t, 1);
EXPECT_EXPORT(sdGetScrollData, uint16_t, 13);

}  // namespace
}  // namespace scope::test
