/*
 * Runs the scope library's autoset, turns the volt and time indexes it leaves into capture
 * options, and puts the outcome into words. The steps build on one another: run autoset, derive
 * the options from its result, capture with them, then test the lead channel's record for a stable
 * period. The lead channel ties the steps together, since it supplies both the trigger source and
 * the timebase. It is worked out afresh from the digitised channels and the signal flags autoset
 * left, so no state is kept here between calls.
 */
#include "apps/screen/autoset.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "apps/screen/measurements.h"
#include "apps/screen/period_estimate.h"
#include "apps/screen/screen.h"
#include "apps/screen/screen_time.h"
#include "scope/scopekit.h"

namespace demo {
namespace {

constexpr uint16_t kAutoSweep = 0;

uint16_t voltIndexOf(const AutosetSettings &s, uint32_t channel) {
    return channel == 0 ? s.ch1VoltIndex : s.ch2VoltIndex;
}
uint16_t timeIndexOf(const AutosetSettings &s, uint32_t channel) {
    return channel == 0 ? s.ch1TimeIndex : s.ch2TimeIndex;
}
// Autoset clears a channel's flag when the channel shows no signal.
bool showedSignal(const AutosetSettings &s, uint32_t channel) {
    return (channel == 0 ? s.ch1Autoset : s.ch2Autoset) != 0;
}

std::string channelChoice(const AutosetSettings &s, uint32_t channel) {
    char text[128];
    std::snprintf(text, sizeof text, "%s %g V/div (index %u), time index %u%s",
                  kChannelNames[channel], voltsPerDivision(voltIndexOf(s, channel)),
                  voltIndexOf(s, channel), timeIndexOf(s, channel),
                  showedSignal(s, channel) ? "" : " (no signal: autoset's fallback)");
    return text;
}

}  // namespace

AutosetResult runAutoset(uint32_t unit, const Options &o,
                         const std::array<uint16_t, SCOPE_LEVEL_ENTRIES> &levels) {
    // This buffer merely receives the gains the call reads out; the table sdAutoset works with is
    // the caller's `levels`.
    std::array<uint16_t, SCOPE_LEVEL_ENTRIES> loaded{};
    sdGetChannelLevel(unit, loaded.data(), SCOPE_LEVEL_ENTRIES);
    sdInitLevelRange(unit);
    AutosetResult result;
    // sdAutoset gets pointers into `result`, so the setup, settings and positions filled in here
    // are its input and are overwritten in place with what it leaves.
    result.lastTrial = applicationSetup(o);
    result.positions = channelPositions(o);
    // The flags work both ways: going in they name the channels to set up, coming out a zero means
    // no signal. A channel that is not digitised goes in as 0 and so also reads as showing none.
    result.settings.ch1Autoset = digitised(o, 0) ? 1 : 0;
    result.settings.ch2Autoset = digitised(o, 1) ? 1 : 0;
    const TriggerSettings trigger{0, 0, 0, kAutoSweep, o.slope};
    sdAutoset(unit, &result.lastTrial, &result.settings, &trigger, &result.positions,
              levels.data());
    return result;
}

uint16_t autosetTimebase(uint16_t timeIndex) {
    // The sum is taken in 32 bits, so index 65535 cannot wrap round to 0. Index 12 gives timebase
    // 13; index 19 gives 20, which is held at 19.
    return static_cast<uint16_t>(std::min<uint32_t>(timeIndex + 1u, kLastAutosetTrialTimebase));
}

uint32_t leadChannel(const Options &o, const AutosetSettings &settings) {
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        if (digitised(o, channel) && showedSignal(settings, channel)) return channel;
    }
    return digitised(o, 0) ? 0 : 1;
}

Options withAutoset(const Options &o, const AutosetResult &result) {
    Options chosen = o;
    const uint32_t lead = leadChannel(o, result.settings);
    chosen.ch1Volt = result.settings.ch1VoltIndex;
    chosen.ch2Volt = result.settings.ch2VoltIndex;
    chosen.timebase = autosetTimebase(timeIndexOf(result.settings, lead));
    // The channel number doubles as the trigger source, and describeAutosetCapture reads the lead
    // channel back from this field.
    chosen.triggerSource = static_cast<uint16_t>(lead);
    return chosen;
}

bool autosetFoundPeriod(const Options &o, const AutosetSettings &settings,
                        std::span<const uint16_t> leadRecord) {
    const uint32_t lead = leadChannel(o, settings);
    // True here means "do not reject": without a signal there is no period to look for, and
    // autoset's fallback stands.
    if (!showedSignal(settings, lead)) return true;
    // The window has to lie inside the record, because subspan does not check its bounds.
    const SampleWindow window = measuredWindow(o, Extent::Record, leadRecord.size());
    std::vector<double> counts(window.length);
    const auto shown = leadRecord.subspan(window.start, window.length);
    // Words are read as signed, so 65535 becomes -1 and not a huge count that would swamp the
    // period search.
    std::transform(shown.begin(), shown.end(), counts.begin(),
                   [](uint16_t word) { return static_cast<int16_t>(word); });
    return stablePeriod(counts).has_value();
}

std::string describeAutoset(const Options &o, const AutosetResult &result) {
    std::string text = "autoset";
    const char *separator = ": ";
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        if (!digitised(o, channel)) continue;
        text += separator + channelChoice(result.settings, channel);
        separator = "; ";
    }
    const ChannelPositions &p = result.positions;
    // The source comes back from the library, so it is limited to the last name in the table
    // before it serves as an index.
    const uint16_t source = std::min<uint16_t>(
        result.lastTrial.triggerSource, static_cast<uint16_t>(std::size(kTriggerSourceNames) - 1));
    char left[160];
    std::snprintf(
        left, sizeof left,
        "; it left timebase %u, trigger %s (its last trial) and positions %u, %u, %u, %u, %u",
        result.lastTrial.timebase, kTriggerSourceNames[source], p.ch1Position, p.ch2Position,
        p.ch1TriggerLevel, p.ch2TriggerLevel, p.auxTriggerLevel);
    return text + left;
}

std::string describeAutosetCapture(const Options &chosen, const AutosetResult &result) {
    // Needs options made by withAutoset: there the source is 0 or 1 and fits the channel tables
    // used below.
    const uint32_t lead = chosen.triggerSource;
    const uint16_t timeIndex = timeIndexOf(result.settings, lead);
    // The cap is mentioned when it took effect: index 18 gives timebase 19 without it, index 19
    // would give 20 and does.
    const std::string cap = timeIndex + 1u > kLastAutosetTrialTimebase
                                ? ", at most " + std::to_string(kLastAutosetTrialTimebase)
                                : "";
    // sdDisplaySampling leaves the time/div unwritten on some timebases.
    const DisplaySampling sampling = displaySampling(chosen);
    const std::string perDivision = sampling.secondsPerDivision
                                        ? formatSeconds(*sampling.secondsPerDivision) + "/div"
                                        : "no time/div for this timebase";
    char text[256];
    std::snprintf(
        text, sizeof text,
        "autoset capture: timebase %u (%s's time index %u + 1%s, the timebase of its trials), "
        "trigger %s; the screen spans %s (sdDisplaySampling gives %s, %s)",
        chosen.timebase, kChannelNames[lead], timeIndex, cap.c_str(), kChannelNames[lead],
        timePerDivisionText(screenTime(chosen, captureRate(chosen, nullptr, 0))).c_str(),
        formatRate(sampling.samplesPerSecond).c_str(), perDivision.c_str());
    return text;
}

}  // namespace demo
