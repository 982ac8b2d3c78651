// The library's sin(x)/x display against the plain computation, over many
// records, positions and factors in an order that keeps changing the factor,
// so that its kept weights and its shortcuts show any difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tests/scopekit/interpolation/display_calls.h"
#include "tests/scopekit/interpolation/sinc_reference.h"

namespace scope::test {
namespace {

void expectReference(const CaptureSetup &setup, uint32_t mode,
                     const std::vector<uint16_t> &record) {
    const auto display = displayOf(setup, mode, record);
    const auto expected = referenceSincDisplay(setup, record);
    const long at = firstDifference(display, expected);
    ASSERT_EQ(at, -1) << "timebase " << setup.timebase << " channel mode " << setup.channelMode
                      << " source " << setup.triggerSource << " position " << setup.triggerPosition
                      << " record length " << setup.recordLength << ": "
                      << display[static_cast<std::size_t>(at)] << " instead of "
                      << expected[static_cast<std::size_t>(at)];
}

// Factors 125 and 250 in turn, each call as on a freshly loaded library.
TEST(SincEquivalence, AlternatingFactorsKeepTheirOwnWeights) {
    const auto record = wanderingRecord(20);
    for (int call = 0; call < 6; ++call)
        expectReference(zoomSetup(3, 50, call % 2 == 0 ? 0 : 2), kSinc, record);
    for (int timebase : {0, 1, 2, 3, 0, 2})
        for (int channelMode : {2, 0})
            expectReference(zoomSetup(timebase, 45, channelMode), kSinc, record);
}

std::vector<uint16_t> randomRecord(std::mt19937 &random, std::size_t samples) {
    switch (random() % 5) {
    case 0: return constantRecord(static_cast<uint16_t>(random() % 256), samples);
    case 1: {
        std::vector<uint16_t> record(samples);
        for (auto &sample : record) sample = static_cast<uint16_t>(random() % 256);
        return record;
    }
    default: return wanderingRecord(static_cast<uint32_t>(random()), samples);
    }
}

TEST(SincEquivalence, RandomRecordsPositionsAndFactors) {
    std::mt19937 random(2024);
    const uint32_t modes[] = {kSinc, 3, 0xFFFF, 0x10001};
    for (int trial = 0; trial < 300; ++trial) {
        const auto timebase = static_cast<uint16_t>(random() % 4);
        const auto channelMode = static_cast<uint16_t>(random() % 4);
        const auto source = static_cast<uint16_t>(random() % 5);
        const auto position =
            static_cast<uint16_t>(trial % 20 == 0 ? 100 + random() % 50 : random() % 101);
        const uint16_t recordLength = random() % 2 ? kShortRecord : kLongRecord;
        const CaptureSetup setup = zoomSetup(timebase, position, channelMode, source, recordLength);
        expectReference(setup, modes[random() % 4], randomRecord(random, recordSamples(setup)));
    }
}

// Only the gap points that reach the display are computed: each timebase at
// every trigger position (and past 100, which counts as 100), with its two
// factors in turn, where the shown window starts and ends in other gaps,
// must still give the plain display.
TEST(SincEquivalence, EveryFactorAndTriggerPosition) {
    const uint32_t modes[] = {kSinc, 3, 0xFFFF};
    int call = 0;
    for (int timebase = 0; timebase <= 3; ++timebase)
        for (int position = 0; position <= 102; ++position, ++call) {
            const int channelMode = (position + timebase) % 2 == 0 ? 2 : 0;
            const int recordLength = call % 3 == 0 ? kLongRecord : kShortRecord;
            const CaptureSetup setup = zoomSetup(timebase, position, channelMode, 0, recordLength);
            const auto record = wanderingRecord(static_cast<uint32_t>(call), recordSamples(setup));
            expectReference(setup, modes[call % 3], record);
            if (HasFatalFailure()) return;
        }
}

// Two samples up, two down: the interpolation overshoots both ends of the
// scale, and a value below 0 shows as its low 16 bits.
TEST(SincEquivalence, RingingPastTheScaleIsNotClamped) {
    std::vector<uint16_t> record(kShortSamples);
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = i % 4 < 2 ? 250 : 5;
    for (int timebase = 0; timebase <= 3; ++timebase) {
        const CaptureSetup setup = zoomSetup(timebase, 50);
        const auto display = displayOf(setup, kSinc, record);
        EXPECT_TRUE(std::any_of(display.begin(), display.end(),
                                [](uint16_t v) { return v > 255 && v < 0x8000; }));
        EXPECT_TRUE(
            std::any_of(display.begin(), display.end(), [](uint16_t v) { return v >= 0xFF00; }));
        expectReference(setup, kSinc, record);
    }
}

}  // namespace
}  // namespace scope::test
