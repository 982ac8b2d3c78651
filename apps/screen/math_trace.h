#pragma once
// The math trace: CH1+CH2, CH1-CH2 or CH1xCH2 in volts at the probe tips,
// sample by sample of the two display buffers, shown on its own scale.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "apps/screen/features.h"
#include "apps/screen/options.h"
#include "apps/screen/screen.h"

namespace demo {

double mathValue(MathOperation operation, double ch1, double ch2);

struct MathTrace {
    std::vector<double> values;     // volts (volts squared for a product)
    std::vector<uint16_t> samples;  // on the math scale, 0 to 255, 255 at the top
    bool clipped = false;           // a channel's sample sat at the converter's limit
};

// The math of the two channels' display buffers (of the same length), none
// when the math is off or a channel is not digitised.
std::optional<MathTrace> mathTrace(const Options &o, std::span<const uint16_t> ch1,
                                   std::span<const uint16_t> ch2);

// A value on the math scale as a screen sample, clamped to 0..255: the
// offset at the centre line, perDivision a division.
uint16_t mathSample(const MathSettings &math, double value);

// "CH1-CH2", "CH1xCH2".
std::string mathName(MathOperation operation);
// "0.5 V/div", "2 V²/div"; with the offset when it is not 0.
std::string mathScaleText(const MathSettings &math);

}  // namespace demo
