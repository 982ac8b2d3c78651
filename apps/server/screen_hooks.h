#pragma once
// What the server asks of the scope screen's library, in the server's terms:
// the time a screen division truly spans and the timebase nearest a time per
// division, the setup as the screen's JSON document, and the measurements.
// The facts live in the screen library; this file only maps the server's
// setup and records onto it.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "apps/screen/measurements.h"
#include "apps/screen/setup.h"
#include "apps/server/scope_unit.h"

namespace server {

// The time one of the screen's ten divisions spans at the setup's timebase,
// record length, channels and trigger source, with the record's sample rate
// where one is known (the slow timebases have no other); empty where the
// rate is not known.
std::optional<double> screenTimePerDivision(const Setup &setup,
                                            std::optional<double> sampleRate = std::nullopt);
// The timebase whose screen spans the nearest time per division to
// `secondsPerDivision` for the setup's channels and record length.
std::optional<uint16_t> nearestTimebase(const Setup &setup, double secondsPerDivision);

// The setup as the screen library's, and back over `base` (what the screen's
// setup does not hold, such as the averages of a setup that does not
// average, keeps `base`'s value).
demo::Setup screenSetupOf(const Setup &setup);
Setup serverSetupOf(const demo::Setup &screen, const Setup &base);

// The setup as one line of JSON, and back: empty on success, else why the
// text was refused; `setup` changes only on success.
std::string setupToJson(const Setup &setup);
std::optional<std::string> setupFromJson(std::string_view text, Setup &setup);

// One :MEASure item: its header node and the screen library's quantity.
struct Measurement {
    std::string_view pattern;  // "FREQuency"
    demo::Quantity quantity;
};
// Every measurement that :MEASure names, in the screen library's order.
std::span<const Measurement> measurements();

// The measurements of each captured channel of a record, over the window of
// the record that `extent` names; empty for a channel not captured.
std::array<std::optional<demo::Measurements>, kChannels> measureRecord(const Record &record,
                                                                       demo::Extent extent);

}  // namespace server
