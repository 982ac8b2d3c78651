#pragma once
// The time the screen truly spans, from what makes it: the record's sample
// rate, the display points that scopekit's display buffer gives each record
// sample, and the display points that one division shows. sdDisplaySampling's
// pair is the SDK's nominal figure for a timebase, nothing more: on timebases
// 0 to 5 the screen spans 0.8 of its time per division (or 1.6 with both
// channels and trigger source 2), on 6 to 9 and 15 it gives none, and every
// slow timebase gets the same 1 s and 20 MS/s.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "apps/screen/options.h"
#include "apps/screen/record_summary.h"
#include "apps/screen/screen.h"
#include "scope/sim.h"

namespace demo {

// The record's sample rate per channel: the rate the sample-rate packet
// programs on timebases 0 to 24; on the slow timebases the host is not told
// it, so it is the simulator's when one is given and unknown with a unit.
SampleRate captureRate(const Options &o, const ScopeSim *sim, uint32_t unit);

// sdChannelDataBuffer's display points per record sample: its interpolation
// factor on timebases 0 to 9, 1 where it copies the record.
double pointsPerSample(const Options &o);
// The display points of one division: a tenth of sdGetDisplayData's window,
// or of the 256 samples that the slow timebases spread across the screen.
double pointsPerDivision(const Options &o);

// sdChannelDataBuffer reads a record in the short record's layout, its
// trigger sample at the short record's trigger index. A long record is
// handed to it from this index on, so that its own trigger sample is there.
uint32_t interpolationOffset(const Options &o);

// Where the display buffer puts record sample `index` (a fractional display
// index), as sdChannelDataBuffer places it; the index itself where it copies.
double displayIndexOfSample(const Options &o, double index);
// The inverse: the record sample (fractional) at display index `point`.
double sampleAtDisplayIndex(const Options &o, double point);

// The display points of the display buffer that hold the record: from
// `first` to before `end`. Beyond them, on timebases 0 to 9, the
// interpolation had no samples (or no room) to make the point.
struct DisplayRange {
    double first;
    double end;
};
DisplayRange heldDisplayPoints(const Options &o);

// The display index of the trigger: of the trigger sample as the display
// buffer places it, or, with the source channel's record and the trigger's
// level (a position, as TriggerMark has it), of the crossing of that level
// between the sample before and the trigger sample, where the record shows
// one, so that the marker lies where the trace is drawn crossing the level.
double triggerDisplayIndex(const Options &o, std::span<const uint16_t> source,
                           std::optional<uint16_t> level);

// What the screen spans, at a horizontal zoom of `zoom` (1: the SDK's screen).
struct ScreenTime {
    std::optional<double> secondsPerDivision;  // empty while the rate is unknown
    SampleRate rate;                           // the record's
    double pointsPerSample = 1;
    double pointsPerDivision = 0;
};
ScreenTime screenTime(const Options &o, const SampleRate &rate, double zoom = 1);
// Roll mode: one roll value a step, a step every fiftieth of `interval`
// (seconds on the clock of the steps), fifty values a division.
ScreenTime rollScreenTime(double interval);

// The settings lines of a screen's time: its true time/div and the sample
// rate, "unknown" where the rate is, and sdDisplaySampling's pair as the
// SDK's nominal values.
std::vector<SettingsLine> timeLines(const ScreenTime &time, const DisplaySampling &nominal);
// "3.2 ns/div", or "time/div unknown".
std::string timePerDivisionText(const ScreenTime &time);

// The timebase of 0 to 24 whose screen spans the nearest true time per
// division to `secondsPerDivision` (nearest by ratio) for the options'
// channels, trigger source, record length and interpolation; the faster one
// of two equally near; empty for a time that is not a positive number. The
// slow timebases are left out: their rate is not known before a capture.
std::optional<uint16_t> nearestTimebase(const Options &o, double secondsPerDivision);

}  // namespace demo
