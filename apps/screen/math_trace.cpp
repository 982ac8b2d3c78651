/*
 * Combines the two channels' samples into one trace, in volts and as screen samples on a scale of
 * its own. mathTrace converts each pair of samples to volts, applies mathValue and places the
 * result with mathSample; the text functions take names and units from a shared table. Nothing is
 * kept between calls.
 */
#include "apps/screen/math_trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "apps/screen/probe.h"

namespace demo {
namespace {

// With samples up to 255 this is 128, the sample at which the offset is drawn.
constexpr double kCentreSample = (SCOPE_SAMPLE_MAX + 1) / 2.0;

struct MathRow {
    MathOperation operation;
    const char *name;
    const char *unit;
};
constexpr MathRow kMathRows[] = {{MathOperation::Off, "math", "V"},
                                 {MathOperation::Add, "CH1+CH2", "V"},
                                 {MathOperation::Subtract, "CH1-CH2", "V"},
                                 {MathOperation::Multiply, "CH1xCH2", "V\u00b2"}};

// An operation without a row falls back to the first one, so the Off row must stay in front.
const MathRow &rowOf(MathOperation operation) {
    for (const MathRow &row : kMathRows) {
        if (row.operation == operation) return row;
    }
    return kMathRows[0];
}

// Words above the maximum count as at the limit too, not just the maximum itself.
bool atLimit(uint16_t sample) { return sample == SCOPE_SAMPLE_MIN || sample >= SCOPE_SAMPLE_MAX; }

}  // namespace

double mathValue(MathOperation operation, double ch1, double ch2) {
    switch (operation) {
    case MathOperation::Add: return ch1 + ch2;
    case MathOperation::Subtract: return ch1 - ch2;
    case MathOperation::Multiply: return ch1 * ch2;
    case MathOperation::Off: break;
    }
    return 0.0;
}

// The clamp comes before the rounding and the cast, so a value far off the screen lands on its
// edge instead of wrapping round in 16 bits.
uint16_t mathSample(const MathSettings &math, double value) {
    const double sample =
        kCentreSample + (value - math.offset) / math.perDivision * SCOPE_COUNTS_PER_DIVISION;
    return static_cast<uint16_t>(
        std::lround(std::clamp(sample, double{SCOPE_SAMPLE_MIN}, double{SCOPE_SAMPLE_MAX})));
}

std::optional<MathTrace> mathTrace(const Options &o, std::span<const uint16_t> ch1,
                                   std::span<const uint16_t> ch2) {
    const MathSettings &math = o.features.math;
    if (math.operation == MathOperation::Off || !digitised(o, 0) || !digitised(o, 1))
        return std::nullopt;
    const ChannelScale scales[] = {channelScale(o, 0), channelScale(o, 1)};
    // Buffers of unequal length are paired only as far as the shorter one reaches.
    const std::size_t length = std::min(ch1.size(), ch2.size());
    MathTrace trace;
    trace.values.resize(length);
    trace.samples.resize(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double value =
            mathValue(math.operation, scales[0].volts(ch1[i]), scales[1].volts(ch2[i]));
        trace.values[i] = value;
        trace.samples[i] = mathSample(math, value);
        // The flag stays set once any pair has hit a limit. It looks at the channels' samples, not
        // at the result: a sum that merely runs off the math scale is clamped in `samples`, stays
        // whole in `values` and does not set it.
        trace.clipped = trace.clipped || atLimit(ch1[i]) || atLimit(ch2[i]);
    }
    return trace;
}

std::string mathName(MathOperation operation) { return rowOf(operation).name; }

// An offset is printed with its sign: 0.5 per division and -2 give "0.5 V/div, -2 V at centre".
std::string mathScaleText(const MathSettings &math) {
    const char *unit = rowOf(math.operation).unit;
    char text[96];
    if (math.offset == 0) {
        std::snprintf(text, sizeof text, "%g %s/div", math.perDivision, unit);
    } else {
        std::snprintf(text, sizeof text, "%g %s/div, %+g %s at centre", math.perDivision, unit,
                      math.offset, unit);
    }
    return text;
}

}  // namespace demo
