// An unplugged unit makes every export that talks to it fail, sends nothing,
// writes through no pointer, and leaves no handle open.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/kit/sim_scope.h"

namespace scope::simtest {
namespace {

// Calls the library's exports on a unit that is not plugged in and checks that they fail without
// side effects. The buffers are filled with marker values beforehand and compared after the last
// call, so a write through any of the pointers would show, and the simulator's log and handle
// count show whether anything was sent or left open. The same helper serves a unit that was never
// there and one pulled out after use; further tests cover replugging and the choice of unit.
constexpr uint16_t kUntouched = 0xBEEF;

// Log lines other than the refused opens and the pauses (the relay update
// still pauses after each relay it could not write).
std::vector<std::string> trafficBeyondOpens(ScopeSim *sim) {
    std::vector<std::string> lines;
    char line[200];
    for (uint32_t i = 0; i < scopesimLogSize(sim); ++i) {
        scopesimLogLine(sim, i, line, sizeof line);
        // The refused open is looked for anywhere in the line, but a pause must be at its start,
        // so a line that merely mentions sleep still counts as traffic.
        if (!std::strstr(line, "open: not plugged in") && std::strncmp(line, "sleep", 5) != 0) {
            lines.emplace_back(line);
        }
    }
    return lines;
}

void expectEveryExportFails(ScopeSim *sim, uint32_t unit) {
    // Traffic from before the unit was pulled out would otherwise be counted below.
    scopesimLogClear(sim);
    std::vector<uint16_t> words(88, kUntouched);
    uint16_t first = kUntouched, second = kUntouched, word = kUntouched;
    uint32_t address = 0xCAFE;
    // One buffer serves both the flash write and the flash read, so a single comparison shows that
    // neither altered it.
    std::vector<uint8_t> image(SCOPESIM_FLASH_SIZE, 0x5A);
    const CaptureSetup setup{0, 2, 12, 50, 0, 0};
    const ChannelPositions positions{128, 128, 128, 128, 128};
    std::vector<uint16_t> ch1(kShort, kUntouched), ch2(kShort, kUntouched);

    EXPECT_EQ(dsoSearchDevice(unit), 0);
    EXPECT_EQ(dsoGetChannelLevel(unit, words.data(), 88), 0);
    EXPECT_EQ(dsoSetChannelLevel(unit, words.data(), 88), 0);
    EXPECT_EQ(dsoGetCalData(unit, &first, &second), 0);
    EXPECT_EQ(dsoSetCalData(unit, 1, 2), 0);
    EXPECT_EQ(dsoGetDeviceAddress(unit, &word), 0);
    EXPECT_EQ(dsoSetDeviceAddress(unit, &word), 0);
    EXPECT_EQ(dsoGetDeviceID(unit, &word), 0u);
    EXPECT_EQ(dsoSetDeviceID(unit, 3), 0u);
    EXPECT_EQ(dsoWriteFlash(unit, image.data()), 0u);
    EXPECT_EQ(dsoReadFlash(unit, image.data()), 0u);
    EXPECT_EQ(dsoCaptureStart(unit), 0);
    EXPECT_EQ(dsoTriggerEnabled(unit), 0u);
    EXPECT_EQ(dsoForceTrigger(unit), 0u);
    EXPECT_EQ(dsoGetCaptureState(unit, &address), 0);
    EXPECT_EQ(dsoSetLogicData(unit, 1), 0);
    EXPECT_EQ(dsoGetCalTrigState(unit), 0u);
    EXPECT_EQ(dsoGetFPGAVersion(unit), 0u);
    EXPECT_EQ(dsoSetTriggerAndSampleRate(unit, 0, &setup), 0);
    EXPECT_EQ(dsoSetTrigIn(unit, 0, 0, 0, 0, 0, 0, 2), 0);
    EXPECT_EQ(dsoSetChIn(unit, 2), 0);
    EXPECT_EQ(dsoSetRamLength(unit, 0), 0);
    EXPECT_EQ(dsoSetSampleRate(unit, &setup), 0);
    EXPECT_EQ(dsoSetTriggerLength(unit, 0, 50, 12), 0);
    EXPECT_EQ(dsoSetVoltageAndCouplingFirst(unit, 1, 1, 1, 1), 0);
    EXPECT_EQ(dsoSetFilt(unit, 1, 1, 1), 0);
    EXPECT_EQ(dsoGetChannelData(unit, ch1.data(), ch2.data(), &setup, &positions, 0, 0, 0), 0);
    // These report 1 whatever happened; they too send nothing.
    EXPECT_EQ(dsoSetTriggerAndSampleRateNew(unit, 0, &setup, 0, 0, 0, 0, 2), 1);
    // The marker words double as the level table here, so they are compared after this call too.
    EXPECT_EQ(dsoSetOffset(unit, &positions, 1, 1, 0, words.data()), 1);
    InitLevelRange(unit);
    EXPECT_EQ(dsoSetVoltageAndCouplingSecond(unit, 1, 1, 0, 0, 3), 1);
    EXPECT_EQ(dsoSetVoltageAndCoupling(unit, 4, 4, 1, 1, 0), 1);

    EXPECT_EQ(first, kUntouched);
    EXPECT_EQ(second, kUntouched);
    EXPECT_EQ(word, kUntouched);
    EXPECT_EQ(address, 0xCAFEu);
    EXPECT_EQ(words, std::vector<uint16_t>(88, kUntouched));
    EXPECT_EQ(ch1, std::vector<uint16_t>(kShort, kUntouched));
    EXPECT_EQ(ch2, std::vector<uint16_t>(kShort, kUntouched));
    EXPECT_EQ(image, std::vector<uint8_t>(SCOPESIM_FLASH_SIZE, 0x5A));
    EXPECT_EQ(trafficBeyondOpens(sim), std::vector<std::string>{});
    // An export that failed without closing what it had opened would leave a count above zero.
    EXPECT_EQ(scopesimOpenHandles(sim), 0u);
}

TEST(Unplugged, AUnitNeverPluggedInFailsEveryExport) {
    SimScope scope;
    // The scope starts with unit 0 plugged in, so unit 1 has never been present.
    expectEveryExportFails(scope.sim(), 1);
}

TEST(Unplugged, AUnitPulledOutFailsUntilItIsBack) {
    SimScope scope;
    scopesimSetFpgaVersion(scope.sim(), 0, 5, 2);
    ASSERT_EQ(dsoGetFPGAVersion(0), 2005u);
    // Written before the unit is pulled out, so that reading it back later tests the memory and
    // not a default.
    ASSERT_EQ(dsoSetDeviceID(0, 0x42), 1u);
    scopesimPlug(scope.sim(), 0, 0);
    expectEveryExportFails(scope.sim(), 0);

    scopesimPlug(scope.sim(), 0, 1);
    EXPECT_EQ(dsoSearchDevice(0), 1);
    EXPECT_EQ(dsoGetFPGAVersion(0), 2005u);
    uint16_t id = 0;
    EXPECT_EQ(dsoGetDeviceID(0, &id), 1u);
    EXPECT_EQ(id, 0x42);  // the memory survives
}

TEST(Unplugged, OnlyThePluggedUnitsAnswer) {
    SimScope scope;
    scopesimPlug(scope.sim(), 2, 1);
    EXPECT_EQ(dsoSearchDevice(0), 1);
    EXPECT_EQ(dsoSearchDevice(1), 0);
    EXPECT_EQ(dsoSearchDevice(2), 1);
    EXPECT_EQ(dsoSearchDevice(3), 0);
    // Units run from 0 to 3 here, and 4 does not wrap round to the plugged unit 0.
    EXPECT_EQ(dsoSearchDevice(4), 0);
    // The low 16 bits of 0x10002 are 2, and the call reaches unit 2: the higher bits do not make
    // it a different unit.
    EXPECT_EQ(dsoSearchDevice(0x10002), 1);
}

}  // namespace
}  // namespace scope::simtest
