// The demo's autoset start: on the simulator's default signals sdAutoset
// chooses ranges and time indexes, and the demo captures at the timebase of
// the lead channel's trials (time index + 1, at most 19), triggered on it,
// keeping its own positions and the options autoset does not choose.
#include "apps/screen/autoset.h"

#include <gtest/gtest.h>

#include <array>

#include "common/instrument.h"
#include "scope/scopelink.h"
#include "scope/sim.h"

namespace {

TEST(DemoAutoset, CapturesAtTheTimebaseOfTheTrialsCappedAt19) {
    EXPECT_EQ(demo::autosetTimebase(14), 15);
    EXPECT_EQ(demo::autosetTimebase(0), 1);
    EXPECT_EQ(demo::autosetTimebase(18), 19);
    EXPECT_EQ(demo::autosetTimebase(24), 19);  // a grounded channel's index
}

TEST(DemoAutoset, LeadIsTheFirstDigitisedChannelWithASignal) {
    struct Case {
        uint16_t channelMode;
        uint16_t ch1Flag;
        uint16_t ch2Flag;
        uint32_t lead;
    };
    const Case cases[] = {{2, 1, 1, 0}, {2, 0, 1, 1}, {2, 0, 0, 0},
                          {1, 0, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 0}};
    for (const Case &c : cases) {
        demo::Options o = demo::defaultOptions();
        o.channelMode = c.channelMode;
        AutosetSettings settings{};
        settings.ch1Autoset = c.ch1Flag;
        settings.ch2Autoset = c.ch2Flag;
        EXPECT_EQ(demo::leadChannel(o, settings), c.lead)
            << "mode " << c.channelMode << " flags " << c.ch1Flag << c.ch2Flag;
    }
}

class SimulatedUnit : public ::testing::Test {
protected:
    void SetUp() override {
        const demo::Options o = demo::defaultOptions();
        scopesimSetSignal(sim_, 0, 0, &o.ch1);
        scopesimSetSignal(sim_, 0, 1, &o.ch2);
        scopelinkSetDriver(scopesimDriver(sim_));
        std::array<uint16_t, 2 * scope::instrument::kLevelEntries> bytes{};
        dsoGetChannelLevel(0, bytes.data(), static_cast<uint32_t>(bytes.size()));
        for (uint32_t i = 0; i < levels_.size(); ++i)
            levels_[i] = static_cast<uint16_t>(bytes[2 * i] * 256 + bytes[2 * i + 1]);
    }
    void TearDown() override {
        scopelinkSetDriver(nullptr);
        scopesimDestroy(sim_);
    }
    ScopeSim *sim_ = scopesimCreate();
    std::array<uint16_t, scope::instrument::kLevelEntries> levels_{};
};

// 1 kHz sine of 1 V and 5 kHz square of 0.5 V: 0.5 and 0.2 V/div; CH1's
// period of 2500 samples at timebase 15 (2.5 MS/s), where its time index 14
// had its trials; CH2's last trial (timebase 12) is what autoset leaves.
TEST_F(SimulatedUnit, DefaultSignalsGiveTheirRangesAndCH1sTrialTimebase) {
    demo::Options o = demo::defaultOptions();
    o.ch1Position = 40;
    o.slope = 1;
    const demo::AutosetResult result = demo::runAutoset(0, o, levels_);
    EXPECT_EQ(result.settings.ch1VoltIndex, 5);
    EXPECT_EQ(result.settings.ch2VoltIndex, 4);
    EXPECT_EQ(result.settings.ch1TimeIndex, 14);
    EXPECT_EQ(result.settings.ch2TimeIndex, 11);
    EXPECT_EQ(result.settings.ch1Autoset, 1);
    EXPECT_EQ(result.settings.ch2Autoset, 1);
    EXPECT_EQ(result.lastTrial.triggerSource, 1);
    EXPECT_EQ(result.lastTrial.timebase, 12);
    EXPECT_EQ(result.positions.ch1Position, 64);
    EXPECT_EQ(result.positions.ch2Position, 192);

    const demo::Options chosen = demo::withAutoset(o, result);
    EXPECT_EQ(chosen.ch1Volt, 5u);
    EXPECT_EQ(chosen.ch2Volt, 4u);
    EXPECT_EQ(chosen.timebase, 15);
    EXPECT_EQ(chosen.triggerSource, 0);
    EXPECT_EQ(chosen.ch1Position, 40);  // the demo's own
    EXPECT_EQ(chosen.slope, 1);
    EXPECT_NE(
        demo::describeAutosetCapture(chosen, result)
            .find("timebase 15 (CH1's time index 14 + 1, the timebase of its trials), trigger CH1; "
                  "the screen spans 400 \xc2\xb5s/div (sdDisplaySampling gives 2.5 MS/s, no "
                  "time/div for this timebase)"),
        std::string::npos)
        << demo::describeAutosetCapture(chosen, result);
}

// CH2 alone: CH1 gets no trials (autoset's defaults stay), CH2 leads.
TEST_F(SimulatedUnit, SecondChannelAloneLeads) {
    demo::Options o = demo::defaultOptions();
    o.channelMode = 1;
    const demo::AutosetResult result = demo::runAutoset(0, o, levels_);
    EXPECT_EQ(result.settings.ch1VoltIndex, 6);
    EXPECT_EQ(result.settings.ch1TimeIndex, 8);
    EXPECT_EQ(result.settings.ch1Autoset, 0);
    const demo::Options chosen = demo::withAutoset(o, result);
    EXPECT_EQ(chosen.triggerSource, 1);
    EXPECT_EQ(chosen.timebase, 12);  // CH2's time index 11 + 1
    EXPECT_EQ(chosen.ch2Volt, 4u);
}

}  // namespace
