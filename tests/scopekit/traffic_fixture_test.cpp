// The whole traffic of a set of readouts and of one SDK acquisition cycle,
// every open, control, close and pause in order, against a recorded fixture:
// changes to how the link runs its transfers must leave it exactly as it is.
// SCOPE_RECORD_TRAFFIC_FIXTURE=1 in the environment rewrites the fixture
// instead of comparing with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "scope/scopekit.h"
#include "scope/scopelink.h"
#include "tests/kit/level_table.h"
#include "tests/kit/sdk_scope.h"

namespace scope::test {
namespace {

constexpr uint32_t kUnit = 0;

// Byte n is 7n + 3 cut to eight bits: 3, 10, 17 and so on up to 255 at n = 36, then 6. As 7 is
// odd, 256 bytes in a row are all different, after which the pattern repeats.
std::vector<uint8_t> countingBytes(uint32_t size) {
    std::vector<uint8_t> bytes(size);
    for (uint32_t n = 0; n < size; ++n) bytes[n] = static_cast<uint8_t>(n * 7 + 3);
    return bytes;
}

struct ScriptedReadout {
    const char *name;
    CaptureSetup setup;  // scopelink's record-length codes: 0 short, 3 long
    bool highSpeed;
};

// Two-channel at both transfer sizes, single-channel and slow.
constexpr ScriptedReadout kReadouts[] = {
    {"two-channel 512", {0, 2, 24, 50, 0, 0}, true},
    {"two-channel 64", {0, 0, 11, 50, 0, 0}, false},
    {"single 512", {0, 0, 10, 50, 0, 0}, true},
    {"slow 512", {0, 2, 25, 50, 0, 0}, true},
};

void appendTrace(std::vector<std::string> &all, const std::string &heading,
                 const RecordingDriver &driver) {
    all.push_back("# " + heading);
    for (const std::string &line : driver.trace()) all.push_back(line);
}

void recordReadouts(std::vector<std::string> &all) {
    const ChannelPositions positions{100, 150, 0, 0, 0};
    for (const ScriptedReadout &readout : kReadouts) {
        // A driver of its own for each readout keeps the earlier readouts out of the trace that
        // goes under this heading.
        RecordingDriver driver;
        driver.setHighSpeed(readout.highSpeed);
        // A pair is two bytes, one for each channel, so this is exactly one short record; all the
        // scripted readouts have record-length code 0.
        driver.appendBulkStream(countingBytes(2 * kShortSamples));
        std::vector<uint16_t> ch1(kBufferSamples), ch2(kBufferSamples);
        CaptureSetup setup = readout.setup;
        const uint16_t status =
            dsoGetChannelData(kUnit, ch1.data(), ch2.data(), &setup, &positions, 0x0003, 0, 0);
        EXPECT_EQ(status, 1) << readout.name;
        appendTrace(all, std::string("dsoGetChannelData ") + readout.name, driver);
    }
}

// One driver serves the whole cycle, so the order of the calls here is the order of the lines in
// the fixture. Each scripted answer has to be queued before the call that fetches it.
void recordSdkCycle(std::vector<std::string> &all) {
    SdkScope scope;
    std::vector<uint8_t> levelAnswer(2 * instrument::kLevelEntries);
    for (std::size_t n = 0; n < levelAnswer.size(); ++n)
        levelAnswer[n] = static_cast<uint8_t>(n + 1);
    scope.driver.queueVendorAnswer(0xA2, levelAnswer);
    std::vector<uint16_t> levels(instrument::kLevelEntries);
    EXPECT_EQ(sdGetChannelLevel(kUnit, levels.data(), instrument::kLevelEntries), 1);

    CaptureSetup setup{0, 2, 20, 50, kShortRecord, 0};
    const TriggerSettings trigger{1, 0, 1, 0, 1};  // auto sweep
    const ChannelPositions positions{128, 128, 100, 110, 120};
    sdSetTriggerAndSampleRate(kUnit, trigger.triggerSlope, &setup, trigger.triggerFilter);
    sdSetVoltageAndCoupling(kUnit, 2, 5, 0, 1, 0);
    sdSetOffset(kUnit, &positions, 2, 5, 0, kLevelTable);
    sdSetFilt(kUnit, &trigger);
    sdCaptureStart(kUnit);
    sdTriggerEnabled(kUnit);

    // No trigger yet, then capturing, then a completed record.
    scope.streamPairs({}, {}, kShortSamples, 128);
    std::vector<uint16_t> ch1(kBufferSamples), ch2(kBufferSamples);
    // The same buffers and setup go through all three polls. The calibration answer is queued only
    // for state 2, the poll that finds a completed record. The results of sdGetData are not
    // checked, because this test is about the traffic alone.
    for (const uint8_t state : std::to_array<uint8_t>({0, 1, 2})) {
        scope.queueState(state, 0x0003);
        if (state == 2) scope.queueCalibration(1, 2);
        sdGetData(kUnit, 2, 5, ch1.data(), ch2.data(), &setup, &trigger, &positions, kLevelTable,
                  0);
    }
    appendTrace(all, "SDK cycle", scope.driver);
}

// A file that cannot be opened gives an empty list, which the test reports as a missing fixture.
std::vector<std::string> readLines(const char *path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(TrafficFixture, ReadoutsAndAnSdkCycleSendWhatTheFixtureRecorded) {
    std::vector<std::string> traffic;
    recordReadouts(traffic);
    recordSdkCycle(traffic);

    // Only the presence of the variable counts, so setting it to 0 rewrites the fixture too.
    if (std::getenv("SCOPE_RECORD_TRAFFIC_FIXTURE")) {
        std::ofstream out(SCOPE_TRAFFIC_FIXTURE);
        for (const std::string &line : traffic) out << line << '\n';
        // The stream is checked before the skip, so a path that cannot be opened fails the test
        // and is not reported as skipped.
        ASSERT_TRUE(out.good()) << SCOPE_TRAFFIC_FIXTURE;
        GTEST_SKIP() << "fixture rewritten: " << SCOPE_TRAFFIC_FIXTURE;
    }
    const std::vector<std::string> fixture = readLines(SCOPE_TRAFFIC_FIXTURE);
    ASSERT_FALSE(fixture.empty()) << "no fixture at " << SCOPE_TRAFFIC_FIXTURE;
    // The comparison stops at the first differing line, since one extra transfer would shift all
    // that follow. The sizes are compared last, to catch traffic that matches but ends early or
    // runs on.
    for (std::size_t n = 0; n < std::min(fixture.size(), traffic.size()); ++n)
        ASSERT_EQ(traffic[n], fixture[n]) << "line " << n + 1 << " of the fixture";
    EXPECT_EQ(traffic.size(), fixture.size());
}

}  // namespace
}  // namespace scope::test
