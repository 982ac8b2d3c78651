/*
 * Scripts a recording driver so that the SDK calls under test find their answers waiting: bulk
 * reads for capture states, vendor answers for calibration and gains, a byte stream for the
 * record. The answers have to be queued before the SDK call that consumes them. Afterwards the
 * driver's trace is condensed into lines that a test can compare. The function at the end uses the
 * same helpers to reset state that outlives a single test.
 */
#include "tests/kit/sdk_scope.h"

#include "scope/scopelink.h"
#include "tests/kit/level_table.h"
#include "tests/kit/wire_trace.h"

namespace scope::test {

void SdkScope::queueState(uint8_t state, uint16_t triggerAddress) {
    // The address goes low byte first behind a zero byte: state 2 with address 0x1234 is queued as
    // 02 00 34 12.
    driver.queueBulkRead({state, 0, static_cast<uint8_t>(triggerAddress),
                          static_cast<uint8_t>(triggerAddress >> 8)});
}

void SdkScope::queueCalibration(uint8_t ch1, uint8_t ch2) {
    driver.queueVendorAnswer(0xA2, {ch1, ch2});
}

void SdkScope::streamPairs(const std::vector<uint8_t> &ch1, const std::vector<uint8_t> &ch2,
                           uint32_t pairs, uint8_t fill) {
    // Pairs beyond the end of a channel's vector keep `fill` in that channel's byte. Neither
    // vector may hold more than `pairs` samples, since the writes below do not check the index.
    std::vector<uint8_t> bytes(2 * pairs, fill);
    for (std::size_t n = 0; n < ch1.size(); ++n) bytes[2 * n + 1] = ch1[n];
    for (std::size_t n = 0; n < ch2.size(); ++n) bytes[2 * n] = ch2[n];
    driver.appendBulkStream(bytes);
}

void SdkScope::loadGains(uint32_t unit, uint16_t ch1, uint16_t ch2) {
    std::vector<uint8_t> table(84, 0);
    // The gains fill the last four of the 84 bytes, high byte first: 10000 is 0x2710, so bytes 80
    // and 81 become 27 and 10.
    table[80] = static_cast<uint8_t>(ch1 >> 8);
    table[81] = static_cast<uint8_t>(ch1);
    table[82] = static_cast<uint8_t>(ch2 >> 8);
    table[83] = static_cast<uint8_t>(ch2);
    driver.queueVendorAnswer(0xA2, table);
    std::vector<uint16_t> levels(42);
    sdGetChannelLevel(unit, levels.data(), 42);
}

std::vector<std::string> SdkScope::steps() const {
    std::vector<std::string> lines;
    std::string run;
    int count = 0;
    auto flush = [&] {
        if (count) lines.push_back(count == 1 ? run : run + " x" + std::to_string(count));
        count = 0;
    };
    for (const auto &line : driver.transferTrace()) {
        if (line.rfind("vendor out B3", 0) == 0 || line.rfind("vendor in B2", 0) == 0) continue;
        // Only reads that follow each other directly are folded. A different line first flushes
        // the pending run, which keeps the lines in transfer order.
        if (line.rfind("read ", 0) == 0 && count && line == run) {
            ++count;
            continue;
        }
        flush();
        if (line.rfind("read ", 0) == 0) {
            run = line;
            count = 1;
        } else {
            lines.push_back(line);
        }
    }
    flush();
    return lines;
}

uint16_t SdkScope::readCompleted(uint32_t unit, CaptureSetup &setup,
                                 const ChannelPositions &positions, std::vector<uint16_t> &ch1,
                                 std::vector<uint16_t> &ch2, const TriggerSettings &trigger,
                                 const uint16_t *levels, uint8_t cal1, uint8_t cal2) {
    queueState(2);
    queueCalibration(cal1, cal2);
    return sdGetData(unit, 0, 0, ch1.data(), ch2.data(), &setup, &trigger, &positions, levels, 0);
}

std::vector<std::string> SdkScope::writes() const { return writtenPackets(driver); }

namespace {

// A volt/div index that closes no relay of its channel; coupling code 1 and
// trigger source 0 close none either.
constexpr uint32_t kNoRelayVolt = 6;
constexpr uint16_t kGainOfOne = 10000;  // in units of 0.0001

}  // namespace

void restoreLoadState() {
    SdkScope scope;
    for (uint32_t unit = 0; unit < instrument::kUnitCount; ++unit) {
        // Every relay marked to be sent, then sent open: the cache of a
        // freshly loaded library.
        InitLevelRange(unit);
        dsoSetVoltageAndCouplingSecond(unit, kNoRelayVolt, kNoRelayVolt, 1, 1, 0);
        scope.loadGains(unit, kGainOfOne, kGainOfOne);
    }
    // A completed read clears the auto-trigger count and reports the
    // alternate toggle; one more in alternate mode turns it back.
    CaptureSetup setup{0, 2, 30, 50, kShortRecord, 0};
    const ChannelPositions positions{128, 128, 128, 128, 128};
    std::vector<uint16_t> ch1(kBufferSamples), ch2(kBufferSamples);
    if (scope.readCompleted(0, setup, positions, ch1, ch2) != 0) {
        setup.alternateTrigger = 1;
        scope.readCompleted(0, setup, positions, ch1, ch2, TriggerSettings{}, kLevelTable);
    }
}

}  // namespace scope::test
