// On a clean edge the trigger point lands at the trigger position, for both
// slopes, every readout and the trigger sources that can be told apart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/kit/sim_scope.h"

namespace scope::simtest {
namespace {

constexpr uint32_t kHalfPeriod = 400;  // samples between the square's edges

struct EdgeCase {
    const char *name;
    uint16_t timebase;
    uint16_t channelMode;
    uint16_t recordLength;
    uint16_t source;    // 0 CH1, 1 CH2, 3 external
    double sampleRate;  // per channel in the record
};

struct TriggerCase {
    EdgeCase edge;
    uint16_t position;
    bool falling;
};

void PrintTo(const TriggerCase &c, std::ostream *os) {
    *os << c.edge.name << " at " << c.position << (c.falling ? " falling" : " rising");
}

class TriggerPosition : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(TriggerPosition, LandsAtTheTriggerPosition) {
    const TriggerCase &c = GetParam();
    SimScope scope;
    const double frequency = c.edge.sampleRate / (2 * kHalfPeriod);
    // The square on the triggering channel, CH1 and the external input alike.
    const uint32_t shown = c.edge.source == 1 ? 1 : 0;
    scope.setSignal(shown, SCOPESIM_SQUARE, frequency, 0.5);
    scope.setSignal(2, SCOPESIM_SQUARE, frequency, 1.0);

    Acquisition a;
    a.setup = {c.edge.source, c.edge.channelMode,  c.edge.timebase,
               c.position,    c.edge.recordLength, 0};
    a.positions = {128, 128, 128, 128, 128};
    a.slope = c.falling ? 1 : 0;
    const Channels read = scope.acquire(a);
    ASSERT_EQ(read.status, 1);
    const auto &samples = shown == 0 ? read.ch1 : read.ch2;
    const double level = 127.0;  // 255 - the trigger level position

    const auto expected = static_cast<int64_t>(triggerIndex(c.position, a.length()));
    if (expected == 0) {
        // Nothing before index 0: the edge itself is out of sight, the next
        // one of the other slope comes half a period later.
        EXPECT_EQ(samples[0] > level, !c.falling);
        const int64_t next = firstEdge(samples, level, !c.falling, 1, 3 * kHalfPeriod);
        EXPECT_LE(std::abs(next - int64_t{kHalfPeriod}), 1);
        return;
    }
    const auto from = static_cast<std::size_t>(std::max<int64_t>(1, expected - 3));
    const int64_t edge = firstEdge(samples, level, c.falling, from, from + 7);
    EXPECT_LE(std::abs(edge - expected), 1);
}

const EdgeCase kEdges[] = {
    {"two_channel", 14, 2, 0, 0, 5e6},
    {"interleaved", 5, 0, 0, 0, 250e6},
    {"CH2_interleaved_timebase_10", 10, 1, 0, 1, 100e6},
    {"long_record", 16, 2, 3, 0, 1e6},
    {"CH2_source", 13, 2, 0, 1, 10e6},
    {"external_source", 15, 2, 0, 3, 2.5e6},
};

std::vector<TriggerCase> cases() {
    std::vector<TriggerCase> all;
    for (const EdgeCase &edge : kEdges) {
        for (uint16_t position : std::to_array<uint16_t>({0, 1, 3, 25, 50, 77, 99})) {
            for (bool falling : {false, true}) all.push_back({edge, position, falling});
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(SlopesAndPositions, TriggerPosition, ::testing::ValuesIn(cases()),
                         [](const auto &testInfo) {
                             return std::string(testInfo.param.edge.name) + "_" +
                                    std::to_string(testInfo.param.position) +
                                    (testInfo.param.falling ? "_falling" : "_rising");
                         });

}  // namespace
}  // namespace scope::simtest
