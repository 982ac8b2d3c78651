// The measurement bar's texts: every figure with four digits and its prefix,
// and a missing one by its reason, in short and in its tooltip.
#include <gtest/gtest.h>

#include "apps/viewer/measurements.h"

namespace viewer {
namespace {

// The texts come back as an array indexed by the quantity's enumerator cast to a number, so their
// order is the enumerator's order.
TEST(ViewerMeasurements, TextsGiveValuesOrReasonsInTheTableOrder) {
    Measurement m;
    m[demo::Quantity::Vpp] = {2, {}};
    // Ten microvolts below zero round to nothing at three decimals; the expected "0.000 V" shows
    // that no minus sign may be left over.
    m[demo::Quantity::Mean] = {-0.00001, {}};
    m[demo::Quantity::Frequency] = {999.5, {}};
    m[demo::Quantity::RiseTime] = {2.5e-7, {}};
    m[demo::Quantity::Duty] = {30, {}};
    m[demo::Quantity::Vmax] = {std::nullopt, demo::reason::kClipped};
    m[demo::Quantity::Delay] = {std::nullopt, demo::reason::kOneChannel};
    const auto texts = measurementTexts(m);
    const auto at = [&](demo::Quantity q) { return texts[static_cast<std::size_t>(q)]; };
    EXPECT_EQ(at(demo::Quantity::Vpp), "2.000 V");
    EXPECT_EQ(at(demo::Quantity::Mean), "0.000 V");
    EXPECT_EQ(at(demo::Quantity::Frequency), "999.5 Hz");
    EXPECT_EQ(at(demo::Quantity::RiseTime), "250.0 ns");
    EXPECT_EQ(at(demo::Quantity::Duty), "30.00 %");
    EXPECT_EQ(at(demo::Quantity::Vmax), "clipped");
    EXPECT_EQ(at(demo::Quantity::Delay), "one channel");
    // The texts above were taken before this change. The tooltip puts the quantity's name before
    // the long form of its reason, and the record's clipped flag adds its own remark after a
    // semicolon.
    m[demo::Quantity::RiseTime] = {std::nullopt, demo::reason::kEdgeTooFast};
    m.clipped = true;
    const auto tips = measurementTooltips(m);
    EXPECT_EQ(tips[static_cast<std::size_t>(demo::Quantity::RiseTime)],
              "Rise: edge within one sample; over range: the signal leaves the screen");
}

TEST(ViewerMeasurements, VoltsKeepFourDigitsWithTheirPrefix) {
    // The prefix stops at milli: 0.00001 V gives "0.000 V", not microvolts. 0.9999 V stays at
    // "999.9 mV", because four digits hold it without rounding up to a volt.
    const std::pair<double, const char *> volts[] = {{2, "2.000 V"},        {0.7071, "707.1 mV"},
                                                     {-0.012, "-12.00 mV"}, {12.5, "12.50 V"},
                                                     {0.00001, "0.000 V"},  {0.9999, "999.9 mV"}};
    for (const auto &[value, text] : volts) EXPECT_EQ(formatVolts(value), text) << value;
}

}  // namespace
}  // namespace viewer
