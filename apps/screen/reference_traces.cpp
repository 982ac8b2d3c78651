/*
 * Freezes a channel's trace together with the volts per division, position and timebase in force
 * at that moment, so that later changes to the options leave the stored reference with its own
 * scale.
 */
#include "apps/screen/reference_traces.h"

#include <cstdio>

#include "apps/screen/probe.h"

namespace demo {

ReferenceTrace storeReference(const Options &o, uint32_t channel, const Trace &trace) {
    const ChannelScale scale = channelScale(o, channel);
    return {channel, scale.voltsPerDivision(), scale.position, o.timebase, trace};
}

void keepReference(Options &o, std::size_t slot, uint32_t channel, const Trace &trace) {
    // at() checks the slot, so one past the end throws instead of writing.
    o.features.references.at(slot) = storeReference(o, channel, trace);
}

std::string referenceText(const ReferenceTrace &reference) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %g V/div, timebase %u",
                  kChannelNames[reference.channel == 0 ? 0 : 1], reference.voltsPerDivision,
                  reference.timebase);
    return text;
}

std::string referenceName(std::size_t slot) { return "REF" + std::to_string(slot + 1); }

}  // namespace demo
