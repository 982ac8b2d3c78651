#include "apps/viewer/measurements.h"

#include <cmath>
#include <cstdio>

#include "apps/screen/record_summary.h"

namespace viewer {
namespace {

// The readout extrapolates the first samples of some records (as the demo's
// summary skips them too).
constexpr std::size_t kUnreliableLeadingSamples = 2;

struct Prefix {
    double scale;
    const char *suffix;
};

// Four significant digits with the largest prefix that keeps the figure at
// or above 1.
std::string withPrefix(double value, const Prefix *prefixes, std::size_t count) {
    const double magnitude = std::fabs(value);
    // Zero takes the unit itself.
    const Prefix *chosen = magnitude == 0 ? &prefixes[0] : &prefixes[count - 1];
    for (std::size_t i = 0; i < count; ++i) {
        if (magnitude >= prefixes[i].scale * (1 - 5e-5)) {
            chosen = &prefixes[i];
            break;
        }
    }
    const double scaled = value / chosen->scale;
    const double digits =
        std::fabs(scaled) >= 1 ? std::floor(std::log10(std::fabs(scaled))) + 1 : 1;
    const int decimals = static_cast<int>(std::max(0.0, 4 - digits));
    char text[48];
    std::snprintf(text, sizeof text, "%.*f %s", decimals, scaled, chosen->suffix);
    return text;
}

}  // namespace

Measurement measure(std::span<const uint16_t> samples, uint16_t position, double voltsPerDivision,
                    std::optional<double> rate) {
    const demo::ChannelSummary summary = demo::summarize(samples, position, voltsPerDivision, rate);
    Measurement m;
    m.peakToPeak = summary.peakToPeak;
    m.frequency = summary.frequency;
    m.clipped = summary.clipped;
    const auto body = samples.subspan(std::min(kUnreliableLeadingSamples, samples.size()));
    if (body.empty()) return m;
    double sum = 0, squares = 0;
    for (const uint16_t sample : body) {
        const double volts = demo::sampleVolts(sample, position, voltsPerDivision);
        sum += volts;
        squares += volts * volts;
    }
    const auto count = static_cast<double>(body.size());
    m.mean = sum / count;
    m.rms = std::sqrt(squares / count);
    return m;
}

std::string formatVolts(double volts) {
    static constexpr Prefix kPrefixes[] = {{1, "V"}, {1e-3, "mV"}};
    // A mean of -0.0001 V reads as 0, not as -0.1 mV of rounding noise.
    if (std::fabs(volts) < 5e-5) volts = 0;
    return withPrefix(volts, kPrefixes, std::size(kPrefixes));
}

std::string formatFrequency(std::optional<double> hertz) {
    static constexpr Prefix kPrefixes[] = {{1e6, "MHz"}, {1e3, "kHz"}, {1, "Hz"}, {1e-3, "mHz"}};
    if (!hertz) return "no stable period";
    return withPrefix(*hertz, kPrefixes, std::size(kPrefixes));
}

std::array<std::string, 4> measurementTexts(const Measurement &m) {
    return {formatVolts(m.peakToPeak) + (m.clipped ? " (clipped)" : ""), formatVolts(m.mean),
            formatVolts(m.rms), formatFrequency(m.frequency)};
}

}  // namespace viewer
