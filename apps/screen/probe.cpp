/*
 * Converts between a channel's samples and volts at the probe tip. volts() and sample() are
 * inverses and must change together: both place 0 V at SCOPE_SAMPLE_MAX - position and take the
 * probe's factor from voltsPerDivision(), so 2 V/div through x10 counts as 20.
 */
#include "apps/screen/probe.h"

#include <algorithm>

namespace demo {

double ChannelScale::volts(double sample) const {
    const double zero = SCOPE_SAMPLE_MAX - position;
    return (sample - zero) * voltsPerDivision() / SCOPE_COUNTS_PER_DIVISION;
}

double ChannelScale::sample(double v) const {
    const double zero = SCOPE_SAMPLE_MAX - position;
    return zero + v / voltsPerDivision() * SCOPE_COUNTS_PER_DIVISION;
}

ChannelScale channelScale(const Options &o, uint32_t channel) {
    return {voltsPerDivision(voltIndexOf(o, channel)), positionOf(o, channel),
            o.features.probe.at(channel)};
}

std::string probeLabel(uint32_t probe) { return probe == 1 ? "" : "x" + std::to_string(probe); }

bool validProbe(uint32_t probe) {
    return std::find(kProbeFactors.begin(), kProbeFactors.end(), probe) != kProbeFactors.end();
}

}  // namespace demo
