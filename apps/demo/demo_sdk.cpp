// scopekit applies the conventions the first half of the demo applies by hand:
// recordLength 10 is the short record, unwritten calibration bytes count as 0,
// the level table comes assembled and loads the channel gains.
#include "apps/demo/demo_sdk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "apps/screen/probe.h"
#include "apps/screen/screen.h"
#include "scope/scopekit.h"
#include "scope/scopelink.h"

namespace demo {
namespace {

// Goes into the trigger settings in programme(), next to the slope the user chose.
constexpr uint16_t kAutoSweep = 0;
constexpr int kCaptures = 3;
// Bounds the wait for one capture, so an instrument that never delivers ends in an error message
// instead of an endless loop.
constexpr int kMaxPolls = 50;
// Allows four polls per wanted step, 400 for the 100 steps of a roll, so that runRoll ends even
// when polls stop producing steps.
constexpr int kMaxRollPolls = 4 * kRollSteps;

// Everything the scopekit calls share between captures. The same object goes from programme()
// through the polls to runRoll, which changes its timebase. Both buffers hold a long record
// whatever the options say, so a readout fits without resizing.
struct Instrument {
    uint32_t unit;
    CaptureSetup setup;
    TriggerSettings trigger;
    ChannelPositions positions;
    std::array<uint16_t, SCOPE_LEVEL_ENTRIES> levels{};
    std::vector<uint16_t> ch1 = std::vector<uint16_t>(SCOPE_LONG_RECORD_SAMPLES);
    std::vector<uint16_t> ch2 = std::vector<uint16_t>(SCOPE_LONG_RECORD_SAMPLES);
};

// Builds the settings from the options and sends them to the unit. The returned object must be the
// one used for later polls, because sdGetData and sdGetScrollData take pointers into it.
Instrument programme(uint32_t unit, const Options &o) {
    Instrument in{unit, applicationSetup(o), {0, 0, 0, kAutoSweep, o.slope}, channelPositions(o)};
    // The level table has to be read before sdSetOffset below, which is handed the same array;
    // until this call it holds zeros.
    sdGetChannelLevel(unit, in.levels.data(), SCOPE_LEVEL_ENTRIES);
    sdInitLevelRange(unit);
    sdSetVoltageAndCoupling(unit, o.ch1Volt, o.ch2Volt, couplingCode(o.ch1Ac),
                            couplingCode(o.ch2Ac), o.triggerSource);
    sdSetFilt(unit, &in.trigger);
    sdSetOffset(unit, &in.positions, o.ch1Volt, o.ch2Volt, o.triggerSource, in.levels.data());
    sdSetTriggerAndSampleRate(unit, in.trigger.triggerSlope, &in.setup, in.trigger.triggerFilter);
    return in;
}

// Puts both channels on one line, leaving out those the options do not digitise. The poll count
// shows how long the capture took to arrive.
void printCapture(int number, int polls, const Instrument &in, const Options &o,
                  const SampleRate &rate) {
    std::string line =
        "sdk capture " + std::to_string(number) + " after " + std::to_string(polls) + " poll(s)";
    const char *separator = ": ";
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        if (!digitised(o, channel)) continue;
        const auto &buffer = channel == 0 ? in.ch1 : in.ch2;
        // Only the first samplesRead(o) values belong to this readout. The buffers are sized for
        // the long record, so summarizing them whole would mix in values the capture never wrote.
        const auto summary =
            summarize(std::span(buffer).first(samplesRead(o)), positionOf(o, channel),
                      channelScale(o, channel).voltsPerDivision(), rate.perSecond, false);
        line += separator + std::string(kChannelNames[channel]) + " " +
                describe(summary, aliases(signalOf(o, channel), rate.perSecond));
        // The first channel printed follows a colon and a later one a semicolon, so the line also
        // reads well when CH1 is skipped.
        separator = "; ";
    }
    std::printf("%s\n", line.c_str());
}

// Polls sdGetData until it reads a capture. Without alternate triggering a
// poll answers 1 and a read answers the toggle, which stays 0.
int pollUntilRead(Instrument &in) {
    for (int polls = 1; polls <= kMaxPolls; ++polls) {
        const uint16_t result = sdGetData(in.unit, 0, 0, in.ch1.data(), in.ch2.data(), &in.setup,
                                          &in.trigger, &in.positions, in.levels.data(), 0);
        // Counting from 1 keeps 0 free to mean that no poll read a capture, which is what
        // runSdkCycle tests.
        if (result == 0) return polls;
    }
    return 0;
}

// The range of the volts seen during the roll. It starts inverted, low at plus infinity and high
// at minus infinity, so the first add() sets both ends; without any add() it stays inverted.
struct Span {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    void add(double v) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
};

// scopesimNow counts nanoseconds and the roll timing works in seconds, so 20000000 becomes 0.02.
double simulatedSeconds(const ScopeSim *sim) {
    return static_cast<double>(scopesimNow(sim)) * 1e-9;
}

// The signal a channel rolls: the user's own when one sample per step shows
// it as it is, else the same waveform at the substitute frequency.
ScopeSimSignal rollSignal(const ScopeSimSignal &user) {
    ScopeSimSignal rolled = user;
    // Only the frequency changes, so amplitude, offset and noise stay the user's. runRoll calls
    // this function again for its printout and gets the same answer as the setup did.
    if (aliases(user, kRollStepRate)) rolled.frequency = kRollSubstituteFrequency;
    return rolled;
}

// Gives the digitised channels their roll signals and says what it
// substitutes, and why.
bool setRollSignals(ScopeSim *sim, uint32_t unit, const Options &o) {
    std::string substitutes;
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        const ScopeSimSignal &user = signalOf(o, channel);
        const ScopeSimSignal rolled = rollSignal(user);
        // A channel that is not digitised, or whose signal is slow enough for one sample per step,
        // keeps the signal it already has in the simulator.
        if (!digitised(o, channel) || !aliases(user, kRollStepRate)) continue;
        if (scopesimSetSignal(sim, unit, channel, &rolled) != 1) {
            std::fprintf(stderr, "scope_demo: the simulator refused the roll signal of %s\n",
                         kChannelNames[channel]);
            return false;
        }
        char text[96];
        std::snprintf(text, sizeof text, "%s%s a %g Hz %s for its %g Hz one",
                      substitutes.empty() ? "" : " and ", kChannelNames[channel], rolled.frequency,
                      waveformName(rolled.waveform), user.frequency);
        substitutes += text;
    }
    // Printed only when something was replaced. The limit it names is half the step rate, the
    // highest frequency that one sample per step can represent.
    if (!substitutes.empty()) {
        std::printf(
            "roll mode: a step takes %g s of simulated time (one capture-state poll) and one "
            "sample per step shows only signals below %g Hz, so it rolls %s (same "
            "amplitude, offset and noise)\n",
            kRollStepSeconds, kRollStepRate / 2, substitutes.c_str());
    }
    return true;
}

std::string describeRolled(const ScopeSimSignal &signal) {
    char text[64];
    // A frequency says nothing about a constant level or noise, so these two are described by name
    // alone.
    if (signal.waveform == SCOPESIM_DC || signal.waveform == SCOPESIM_NOISE) {
        std::snprintf(text, sizeof text, "%s", waveformName(signal.waveform));
    } else {
        std::snprintf(text, sizeof text, "%g Hz %s", signal.frequency,
                      waveformName(signal.waveform));
    }
    return text;
}

// Roll mode scrolls slow signals: the application polls with its clock and a
// step is due every fiftieth of a division. The demo's clock is the
// simulator's, and it polls just after each step falls due.
bool runRoll(Instrument &in, const Options &o, ScopeSim *sim) {
    if (!setRollSignals(sim, in.unit, o)) return false;
    in.setup.timebase = kRollTimebase;
    // Changing the field alone does not reach the unit; the new timebase has to be sent before the
    // first scroll poll.
    sdSetTriggerAndSampleRate(in.unit, in.trigger.triggerSlope, &in.setup,
                              in.trigger.triggerFilter);
    std::vector<uint16_t> roll1(SCOPE_ROLL_VALUES), roll2(SCOPE_ROLL_VALUES);
    RollTiming timing{simulatedSeconds(sim), kSimulatorRollInterval, 0.0, 0.0};
    // Captures by reference, so each call sees the latest timing.now, and what sdGetScrollData
    // writes to timing.lastStep is visible to the loop.
    const auto poll = [&] {
        sdGetScrollData(in.unit, &in.setup, &in.positions, &timing, 0, 0, in.ch1.data(),
                        in.ch2.data(), roll1.data(), roll2.data(), 0, 0, 0);
    };
    poll();  // starts the record
    int steps = 0;
    std::array<Span, SCOPE_CHANNEL_COUNT> spans;
    for (int polls = 0; steps < kRollSteps && polls < kMaxRollPolls; ++polls) {
        // Time left until just after the next step falls due, measured from the last step and not
        // from the last poll, so that delays do not add up.
        const double wait =
            timing.lastStep + kRollStepSeconds + kRollPollDelay - simulatedSeconds(sim);
        // The sleep takes whole milliseconds and is rounded up: a wait of 0.0203 s becomes 21 ms,
        // where 20 would end early. When the moment has already passed the sleep is skipped, since
        // a negative value must not be converted to an unsigned one.
        if (wait > 0) scopelinkSleep(static_cast<uint32_t>(std::ceil(wait * 1000)));
        // Read again after sleeping, because rounding up makes the real wait differ from the
        // computed one.
        timing.now = simulatedSeconds(sim);
        const double before = timing.lastStep;
        poll();
        // An unchanged lastStep means the poll added no sample. Counting it would enter the
        // previous sample again and inflate the number of steps.
        if (timing.lastStep == before) continue;
        ++steps;
        // The newest sample sits at the end of the roll buffer. Both channels are tracked here,
        // and the printout below drops those not digitised.
        spans[0].add(
            sampleVolts(roll1.back(), o.ch1Position, channelScale(o, 0).voltsPerDivision()));
        spans[1].add(
            sampleVolts(roll2.back(), o.ch2Position, channelScale(o, 1).voltsPerDivision()));
    }
    std::string line = "roll mode: " + std::to_string(steps) + " steps at timebase " +
                       std::to_string(kRollTimebase);
    char text[160];
    std::snprintf(text, sizeof text, ", one per %g s of simulated time (%g s/div)",
                  kRollStepSeconds, kSimulatorRollInterval);
    line += text;
    const char *separator = ": ";
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        if (!digitised(o, channel)) continue;
        std::snprintf(text, sizeof text, "%s%s %s from %+.2f V to %+.2f V", separator,
                      kChannelNames[channel],
                      describeRolled(rollSignal(signalOf(o, channel))).c_str(), spans[channel].low,
                      spans[channel].high);
        line += text;
        separator = "; ";
    }
    std::printf("%s\n", line.c_str());
    return true;
}

}  // namespace

// Programmes the unit, starts it once and reads kCaptures captures, then rolls. Roll mode comes
// last because it changes the timebase in the shared setup and may replace the simulator's
// signals, which would alter any capture taken after it.
bool runSdkCycle(uint32_t unit, const Options &o, const SampleRate &rate, ScopeSim *sim) {
    Instrument in = programme(unit, o);
    sdCaptureStart(unit);
    sdTriggerEnabled(unit);
    for (int capture = 1; capture <= kCaptures; ++capture) {
        const int polls = pollUntilRead(in);
        if (!polls) {
            std::fprintf(stderr, "scope_demo: sdGetData read no capture\n");
            return false;
        }
        printCapture(capture, polls, in, o, rate);
    }
    return runRoll(in, o, sim);
}

}  // namespace demo
