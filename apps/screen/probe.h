#pragma once
// The one scale from a channel's samples to the volts at the probe tip.
// Every label, measurement, cursor and export of a channel goes through
// ChannelScale, so that a probe's attenuation shows everywhere alike.

#include <cstdint>
#include <string>

#include "apps/screen/options.h"

namespace demo {

struct ChannelScale {
    double inputVoltsPerDivision;  // the instrument's range
    uint16_t position;             // the 0 V line at sample 255 - position
    uint32_t probe;                // 1, 10 or 100

    // Volts per division at the probe tip.
    double voltsPerDivision() const { return inputVoltsPerDivision * probe; }
    // A sample (0 to 255, 255 at the top) in volts at the probe tip.
    double volts(double sample) const;
    // The sample (unclamped) that shows `volts` at the probe tip.
    double sample(double volts) const;
};

ChannelScale channelScale(const Options &o, uint32_t channel);

// "x10"; empty for a probe of 1, which labels leave out.
std::string probeLabel(uint32_t probe);
bool validProbe(uint32_t probe);

}  // namespace demo
