// libscopelink.so makes visible exactly its export table and the driver seam,
// and each export has its argument count and result width.
#include <gtest/gtest.h>

#include "scope/scopelink.h"
#include "tests/support/elf_symbols.h"
#include "tests/support/export_shape.h"

namespace scope::test {
namespace {

// The last two names, scopelinkSetDriver and scopelinkSleep, have no shape check below, and
// neither have the four in kNotYetBuilt. The other 33 do, so a new export needs an entry here, a
// higher count in the test and a shape line.
const std::set<std::string> kExportTable = {
    "dsoForceTrigger", "dsoGetCaptureState", "dsoSetTriggerAndSampleRate",
    "dsoSetVoltageAndCoupling", "dsoSetOffset", "dsoCaptureStart", "dsoTriggerEnabled",
    "dsoSearchDevice", "dsoGetChannelLevel", "dsoSetChannelLevel",
    "dsoSetVoltageAndCouplingFirst", "dsoSetVoltageAndCouplingSecond", "dsoSetFilt",
    "dsoGetCalData", "dsoSetCalData", "dsoGetChannelData", "dsoFFT", "dsoFFTGetSamples",
    "dsoFFTBuffer", "dsoGetDeviceID", "dsoSetDeviceID", "dsoSetTriggerAndSampleRateNew",
    "InitLevelRange", "dsoGetCalTrigState", "dsoGetLogicData", "dsoGetDeviceAddress",
    "dsoGetFPGAVersion", "dsoReadFlash", "dsoSetChIn", "dsoSetDeviceAddress", "dsoSetLogicData",
    "dsoSetRamLength", "dsoSetSampleRate", "dsoSetTrigIn", "dsoSetTriggerLength",
    "dsoWriteFlash", "PageGDICalls", "scopelinkSetDriver", "scopelinkSleep"};

// Exports whose subsystem has not been built yet.
const std::set<std::string> kNotYetBuilt = {"dsoFFT", "dsoFFTGetSamples", "dsoFFTBuffer",
                                            "PageGDICalls"};

// The loops compare the two sets in both directions: first names that are visible but not listed,
// then names that are listed but not visible. EXPECT lets both run to their end, so one run
// reports all differences.
TEST(ExportTable, LibraryShowsExactlyItsExports) {
    // A set drops duplicates, so a name entered twice would leave the count one short. ASSERT
    // stops here rather than compare the library with a wrong table.
    ASSERT_EQ(kExportTable.size(), 39u);
    const auto visible = visibleSymbols(SCOPELINK_LIBRARY);
    for (const auto &name : visible) EXPECT_TRUE(kExportTable.count(name)) << "stray " << name;
    for (const auto &name : kExportTable) {
        // Absence is accepted for these names, and so is presence, because the loop above finds
        // them in the table.
        if (kNotYetBuilt.count(name)) continue;
        EXPECT_TRUE(visible.count(name)) << "missing " << name;
    }
}

// name, result, argument count
EXPECT_EXPORT(dsoForceTrigger, uint32_t, 1);
EXPECT_EXPORT(dsoGetCaptureState, uint16_t, 2);
EXPECT_EXPORT(dsoSetTriggerAndSampleRate, uint16_t, 3);
EXPECT_EXPORT(dsoSetVoltageAndCoupling, uint16_t, 6);
// The one 8-bit result in the list.
EXPECT_EXPORT(dsoSetOffset, uint8_t, 6);
EXPECT_EXPORT(dsoCaptureStart, uint16_t, 1);
EXPECT_EXPORT(dsoTriggerEnabled, uint32_t, 1);
EXPECT_EXPORT(dsoSearchDevice, uint16_t, 1);
EXPECT_EXPORT(dsoGetChannelLevel, uint16_t, 3);
EXPECT_EXPORT(dsoSetChannelLevel, uint16_t, 3);
// One argument fewer than dsoSetVoltageAndCoupling and the Second call: there is no trigger
// source.
EXPECT_EXPORT(dsoSetVoltageAndCouplingFirst, uint16_t, 5);
EXPECT_EXPORT(dsoSetVoltageAndCouplingSecond, uint16_t, 6);
EXPECT_EXPORT(dsoSetFilt, uint16_t, 4);
EXPECT_EXPORT(dsoGetCalData, uint16_t, 3);
EXPECT_EXPORT(dsoSetCalData, uint16_t, 3);
EXPECT_EXPORT(dsoGetChannelData, uint16_t, 8);
EXPECT_EXPORT(dsoGetDeviceID, uint32_t, 2);
EXPECT_EXPORT(dsoSetDeviceID, uint32_t, 2);
EXPECT_EXPORT(dsoSetTriggerAndSampleRateNew, uint16_t, 8);
// The front end tests expect 0xFFFFFFFF from this call, which needs the full 32 bits.
EXPECT_EXPORT(InitLevelRange, uint32_t, 1);
EXPECT_EXPORT(dsoGetCalTrigState, uint32_t, 1);
EXPECT_EXPORT(dsoGetLogicData, uint16_t, 1);
EXPECT_EXPORT(dsoGetDeviceAddress, uint16_t, 2);
EXPECT_EXPORT(dsoGetFPGAVersion, uint32_t, 1);
EXPECT_EXPORT(dsoReadFlash, uint32_t, 2);
EXPECT_EXPORT(dsoSetChIn, uint16_t, 2);
EXPECT_EXPORT(dsoSetDeviceAddress, uint16_t, 2);
EXPECT_EXPORT(dsoSetLogicData, uint16_t, 2);
EXPECT_EXPORT(dsoSetRamLength, uint16_t, 2);
EXPECT_EXPORT(dsoSetSampleRate, uint16_t, 2);
EXPECT_EXPORT(dsoSetTrigIn, uint16_t, 8);
EXPECT_EXPORT(dsoSetTriggerLength, uint16_t, 4);
EXPECT_EXPORT(dsoWriteFlash, uint32_t, 2);

}  // namespace
}  // namespace scope::test
