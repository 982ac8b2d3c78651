#pragma once
// What the server asks of the scope screen's library, one function each:
// the time a screen division spans, the setup as JSON, and the measurements.
// Each is a plain implementation of its own here, in one file, so that the
// screen library's modules take its place without touching the commands.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "apps/server/scope_unit.h"

namespace server {

// The time one of the screen's ten divisions spans at the setup's timebase,
// record length and channels; empty where it is not known (the slow
// timebases without the record's sample rate).
std::optional<double> screenTimePerDivision(const Setup &setup,
                                            std::optional<double> sampleRate = std::nullopt);

// The whole setup as a JSON object with a version field, and back. A text
// that is not such a setup gives the reason and leaves `setup` as it was.
std::string setupToJson(const Setup &setup);
std::optional<std::string> setupFromJson(std::string_view text, Setup &setup);

// One channel's record for the measurements, in volts, with its sample rate.
struct Trace {
    std::span<const double> volts;
    std::span<const double> codes;  // the same in sample counts
    std::optional<double> sampleRate;
    bool clipped = false;  // the record touches the converter's ends
};
struct MeasureResult {
    std::optional<double> value;
    std::string invalid;  // why there is no value
};

struct Measurement {
    std::string_view pattern;  // the header node: "FREQuency"
    std::string_view unit;     // "V", "s", "Hz"
    MeasureResult (*of)(const Trace &trace);
};
// Every measurement that :MEASure names, in its order.
std::span<const Measurement> measurements();

MeasureResult measure(const Measurement &item, const Trace &trace);

}  // namespace server
