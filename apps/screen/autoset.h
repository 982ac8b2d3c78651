#pragma once
// The demo's start: sdAutoset on the simulated signals chooses each digitised
// channel's range and a time index, and the demo takes its capture settings
// from that choice.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "apps/screen/options.h"
#include "scope/records.h"

namespace demo {

// What sdAutoset left in the records it was given.
struct AutosetResult {
    AutosetSettings settings{};
    CaptureSetup lastTrial{};  // the source and timebase of its last trial capture
    ChannelPositions positions{};
};

// Runs sdAutoset on the unit for the digitised channels (none grounded),
// with the options' records and the unit's level table. It loads the unit's
// gains into scopekit first: autoset's trial reads apply them.
AutosetResult runAutoset(uint32_t unit, const Options &o,
                         const std::array<uint16_t, SCOPE_LEVEL_ENTRIES> &levels);

// The timebase trials of a channel use timebase = its time index + 1, up to
// this one.
inline constexpr uint16_t kLastAutosetTrialTimebase = 19;

// The timebase at which autoset measured a channel's period for `timeIndex`:
// the one its last trial captures used, where the period fell within 2000
// to 5000 samples when autoset found one.
uint16_t autosetTimebase(uint16_t timeIndex);

// The channel the capture triggers on and takes its timebase from: CH1 when
// it is digitised and showed a signal, else the other digitised channel that
// did, else the first digitised one.
uint32_t leadChannel(const Options &o, const AutosetSettings &settings);

// The options with autoset's choice: its ranges, and the lead channel's
// timebase and trigger source. Everything else (positions, coupling,
// trigger slope, position and level, record) stays the options' own.
Options withAutoset(const Options &o, const AutosetResult &result);

// Whether a record of the lead channel, captured at autoset's choice, shows
// a stable period. sdAutoset takes any two falling edges for a period, so
// on noise it still lands on some timebase, where nothing repeats; then the
// caller keeps the settings it had and says kAutosetFoundNoPeriod. A
// channel that autoset found no signal on is not judged: it keeps
// autoset's fallback as before.
bool autosetFoundPeriod(const Options &o, const AutosetSettings &settings,
                        std::span<const uint16_t> leadRecord);
inline constexpr const char *kAutosetFoundNoPeriod =
    "autoset found no stable period: the settings stay as they were";

// Two lines: what autoset chose and left, and the capture taken from it.
std::string describeAutoset(const Options &o, const AutosetResult &result);
std::string describeAutosetCapture(const Options &chosen, const AutosetResult &result);

}  // namespace demo
