#pragma once
// The figures under the viewer's screen: the screen library's measurement
// set of each channel, and the texts the measurement bar shows.

#include <array>
#include <optional>
#include <string>

#include "apps/screen/measurements.h"

namespace viewer {

using Measurement = demo::Measurements;

// "1.230 V", "-12.00 mV"; a mean of -0.00001 V reads as 0.
std::string formatVolts(double volts);

// The bar's figures in the order of demo::kQuantities: each value, or its
// reason in a word or two ("no period", "clipped").
std::array<std::string, demo::kQuantityCount> measurementTexts(const Measurement &m);
// The same figures' tooltips: what each is, the whole reason for a missing
// one, and whether the channel is over range.
std::array<std::string, demo::kQuantityCount> measurementTooltips(const Measurement &m);

}  // namespace viewer
