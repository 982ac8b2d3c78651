#pragma once
// sdChannelDataBuffer calls with buffers of exactly the size a call may touch,
// so that the sanitizers see any access past them, and the records they use.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "common/instrument.h"
#include "scope/scopekit.h"

namespace scope::test {

inline constexpr std::size_t kShortSamples = instrument::kShortRecordSamples;
inline constexpr std::size_t kLongSamples = instrument::kLongRecordSamples;
// The application's record-length codes.
inline constexpr uint16_t kShortRecord = 10;
inline constexpr uint16_t kLongRecord = 7;

inline constexpr uint32_t kStep = 0;
inline constexpr uint32_t kSinc = 1;
inline constexpr uint32_t kLinear = 2;

// What a display point holds when the call does not write it.
inline constexpr uint16_t kUntouched = 0xBEEF;

inline CaptureSetup zoomSetup(int timebase, int position, int channelMode = 0, int source = 0,
                              int recordLength = kShortRecord) {
    auto word = [](int value) { return static_cast<uint16_t>(value); };
    return {word(source), word(channelMode), word(timebase), word(position), word(recordLength), 0};
}

inline std::size_t recordSamples(const CaptureSetup &setup) {
    return setup.recordLength == kShortRecord ? kShortSamples : kLongSamples;
}

inline std::size_t displayPoints(const CaptureSetup &setup) {
    if (setup.timebase > instrument::kLastZoomTimebase) return recordSamples(setup);
    return setup.timebase < 5 ? kLongSamples : kShortSamples;
}

// The display of one call; `record` is as long as the setup's record length.
inline std::vector<uint16_t> displayOf(const CaptureSetup &setup, uint32_t mode,
                                       const std::vector<uint16_t> &record) {
    EXPECT_EQ(record.size(), recordSamples(setup));
    std::vector<uint16_t> display(displayPoints(setup), kUntouched);
    sdChannelDataBuffer(&setup, mode, display.data(), record.data());
    return display;
}

inline std::vector<uint16_t> constantRecord(uint16_t value, std::size_t samples = kShortSamples) {
    return std::vector<uint16_t>(samples, value);
}

// A wandering signal that clips at both ends of the scale now and then.
inline std::vector<uint16_t> wanderingRecord(uint32_t seed, std::size_t samples = kShortSamples) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> step(-40, 40);
    std::vector<uint16_t> record(samples);
    int value = 128;
    for (auto &sample : record) {
        value = std::clamp(value + step(random), -20, 275);
        sample = static_cast<uint16_t>(std::clamp(value, 0, 255));
    }
    return record;
}

// Index of the first point where the displays differ, -1 where they agree.
inline long firstDifference(const std::vector<uint16_t> &a, const std::vector<uint16_t> &b) {
    if (a.size() != b.size()) return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return -1;
}

}  // namespace scope::test
