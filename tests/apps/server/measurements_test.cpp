// :MEASure on the simulator's default signals (CH1 a 1 kHz sine of 1 V peak,
// CH2 a 5 kHz square of 0.5 V peak): each figure of the screen library's set
// by its header, the reason of each figure that has no value, and the
// channels that the delay takes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "server_fixture.h"

namespace server::testing {
namespace {

struct MeasureCase {
    const char *name;
    const char *query;
    double value;
    double tolerance;
};

class Figures : public ServerFixture, public ::testing::WithParamInterface<MeasureCase> {};

TEST_P(Figures, MeasureTheDefaultSignals) {
    const MeasureCase &c = GetParam();
    TestClient &client = connect();
    ask(client, ":DIG");
    const std::string answer = ask(client, c.query);
    EXPECT_NEAR(std::stod(answer), c.value, c.tolerance) << c.query;
    EXPECT_TRUE(errors(client).empty());
}

constexpr double kCount = 1 / 64.0;  // one sample count at 0.5 V/div
// 10 % to 90 % of a sine's swing takes asin(0.8) / pi of its period.
const double kSineRise = 1e-3 * std::asin(0.8) / std::numbers::pi;

INSTANTIATE_TEST_SUITE_P(
    Set, Figures,
    ::testing::Values(MeasureCase{"vmax", ":MEAS:VMAX? CHAN1", 1, kCount},
                      MeasureCase{"vmin", ":MEAS:VMIN? CHAN2", -0.5, 2 * kCount},
                      MeasureCase{"vpp", ":MEAS:VPP?", 2, 2 * kCount},
                      MeasureCase{"mean", ":MEASure:VAVerage? CHAN1", 0, kCount},
                      MeasureCase{"rms", ":MEAS:VRMS?", 1 / std::numbers::sqrt2, 2 * kCount},
                      MeasureCase{"cycle_mean", ":MEAS:CAV? CHAN2", 0, kCount},
                      MeasureCase{"cycle_rms", ":MEAS:CRMS?", 1 / std::numbers::sqrt2, kCount},
                      MeasureCase{"amplitude", ":MEAS:VAMP? CHAN2", 1, 2 * kCount},
                      MeasureCase{"top", ":MEAS:VTOP? CHAN2", 0.5, kCount},
                      MeasureCase{"base", ":MEAS:VBAS? CHAN2", -0.5, 2 * kCount},
                      MeasureCase{"frequency", ":MEAS:FREQ? CHAN2", 5000, 5},
                      MeasureCase{"period", ":MEAS:PER?", 1e-3, 1e-6},
                      MeasureCase{"rise", ":MEAS:RIS?", kSineRise, 1e-5},
                      MeasureCase{"fall", ":MEAS:FALL? CHAN1", kSineRise, 1e-5},
                      MeasureCase{"pos_width", ":MEAS:PWID? CHAN2", 1e-4, 2e-6},
                      MeasureCase{"neg_width", ":MEAS:NWID? CHAN2", 1e-4, 2e-6},
                      MeasureCase{"duty", ":MEAS:DUTY? CHAN2", 50, 1},
                      MeasureCase{"overshoot", ":MEAS:OVER? CHAN2", 0, 1},
                      MeasureCase{"preshoot", ":MEAS:PRES? CHAN2", 0, 1},
                      // Both signals rise through their middle at the trigger.
                      MeasureCase{"delay", ":MEAS:DEL? CHAN1,CHAN2", 0, 2e-6},
                      // The screen's window of the record gives the same signal.
                      MeasureCase{"screen", ":MEAS:WIND SCR;:MEAS:FREQ? CHAN2", 5000, 5}),
    [](const auto &param) { return std::string(param.param.name); });

struct InvalidCase {
    const char *name;
    const char *setup;  // before the capture
    const char *query;
    int code;
    const char *reason;  // in the error's text
};

class Invalid : public ServerFixture, public ::testing::WithParamInterface<InvalidCase> {};

// A figure without a value answers "not a number" and queues one error that
// says why; a query naming the wrong channels answers nothing.
TEST_P(Invalid, AnswersItsReason) {
    const InvalidCase &c = GetParam();
    TestClient &client = connect();
    ask(client, std::string(c.setup) + ";:DIG");
    const std::string answer = ask(client, c.query);
    const std::vector<std::string> queued = errors(client);
    ASSERT_EQ(queued.size(), 1u) << answer;
    EXPECT_EQ(codeOf(queued[0]), c.code) << queued[0];
    EXPECT_NE(queued[0].find(c.reason), std::string::npos) << queued[0];
    EXPECT_EQ(answer, c.code == 205 ? "9.91E+37\n" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, Invalid,
    ::testing::Values(
        InvalidCase{"square_edge", "*CLS", ":MEAS:RIS? CHAN2", 205,
                    "RISetime of CHAN2: edge within one sample"},
        InvalidCase{"clipped", ":CHAN1:SCAL 0.1", ":MEAS:VTOP? CHAN1", 205, "clipped"},
        InvalidCase{"not_captured", ":CHAN2:DISP OFF", ":MEAS:VPP? CHAN2", 205, "not captured"},
        InvalidCase{"delay_one_channel", ":CHAN2:DISP OFF", ":MEAS:DEL?", 205,
                    "DELay of CHAN1,CHAN2"},
        InvalidCase{"delay_needs_two", "*CLS", ":MEAS:DEL? CHAN1", -109, "two channels"},
        InvalidCase{"delay_same_channel", "*CLS", ":MEAS:DEL? CHAN2,CHAN2", -224, "two channels"},
        InvalidCase{"one_channel_only", "*CLS", ":MEAS:VPP? CHAN1,CHAN2", -108,
                    "MEASure:VPP takes one channel"}),
    [](const auto &param) { return std::string(param.param.name); });

TEST_F(ServerFixture, DelayTurnsWithTheOrderOfItsChannels) {
    demo::Options signals = demo::defaultOptions();
    signals.ch2.phase = 90;  // CH2 a quarter of its period ahead of CH1
    start(Limits{}, signals);
    TestClient &client = connect();
    ask(client, ":DIG");
    const double forward = std::stod(ask(client, ":MEAS:DEL? CHAN1,CHAN2"));
    const double backward = std::stod(ask(client, ":MEAS:DEL? CHAN2,CHAN1"));
    EXPECT_NE(forward, 0);
    EXPECT_DOUBLE_EQ(backward, -forward);
    EXPECT_TRUE(errors(client).empty());
}

}  // namespace
}  // namespace server::testing
