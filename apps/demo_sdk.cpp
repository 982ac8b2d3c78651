// scopekit applies the conventions the first half of the demo applies by hand:
// recordLength 10 is the short record, unwritten calibration bytes count as 0,
// the level table comes assembled and loads the channel gains.
#include "demo_sdk.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <vector>

#include "record_summary.h"
#include "scope/scopekit.h"
#include "scope/scopelink.h"

namespace demo {
namespace {

// The length of the long record, the largest that samplesRead can return, so one buffer size
// serves every option.
constexpr uint32_t kRecordCapacity = 32768;
constexpr uint32_t kRollPoints = 501;
// These two are codes for the setup's record length field, not sample counts; the counts come from
// recordSamples.
constexpr uint16_t kShortRecord = 10;
constexpr uint16_t kLongRecord = 3;
constexpr uint16_t kAutoSweep = 0;
constexpr int kCaptures = 3;
constexpr int kMaxPolls = 50;
constexpr uint16_t kRollTimebase = 30;
constexpr int kRollSteps = 100;
constexpr double kRollInterval = 1.0;  // seconds per division
constexpr uint32_t kRollStepMs = 20;   // kRollInterval x 0.02
// 100 steps of 20 ms last 2 s, so CH1 at 0.5 Hz rolls through one full cycle and CH2 at 0.25 Hz
// through half of one.
constexpr double kRollCh1Hz = 0.5;
constexpr double kRollCh2Hz = 0.25;

// Settings and buffers that live across all polls. The scopekit calls get pointers into this
// object, so one instance has to serve the captures and the roll that follows.
struct Instrument {
    uint32_t unit;
    CaptureSetup setup;
    TriggerSettings trigger;
    ChannelPositions positions;
    std::array<uint16_t, kLevelEntries> levels{};
    std::vector<uint16_t> ch1 = std::vector<uint16_t>(kRecordCapacity);
    std::vector<uint16_t> ch2 = std::vector<uint16_t>(kRecordCapacity);
};

// Builds the settings as aggregates, so the values must stay in the order in which the structs
// declare their members. Without --level the trigger level of each channel falls back to that
// channel's position, 80 and 176 by default, and that of the external input to 127.
Instrument programme(uint32_t unit, const Options &o) {
    Instrument in{unit,
                  {o.triggerSource, o.channelMode, o.timebase, o.triggerPosition,
                   o.longRecord ? kLongRecord : kShortRecord, 0},
                  {0, 0, 0, kAutoSweep, o.slope},
                  {o.ch1Position, o.ch2Position, o.triggerLevel.value_or(o.ch1Position),
                   o.triggerLevel.value_or(o.ch2Position), o.triggerLevel.value_or(127)}};
    // Fills the level table that sdSetOffset receives further down, so it has to run first.
    sdGetChannelLevel(unit, in.levels.data(), kLevelEntries);
    sdInitLevelRange(unit);
    sdSetVoltageAndCoupling(unit, o.ch1Volt, o.ch2Volt, couplingCode(o.ch1Ac),
                            couplingCode(o.ch2Ac), o.triggerSource);
    sdSetFilt(unit, &in.trigger);
    sdSetOffset(unit, &in.positions, o.ch1Volt, o.ch2Volt, o.triggerSource, in.levels.data());
    sdSetTriggerAndSampleRate(unit, in.trigger.triggerSlope, &in.setup, in.trigger.triggerFilter);
    return in;
}

// Cuts the buffer to what the readout filled: 256 samples from timebase 25 on, otherwise the whole
// short or long record. The rest of the buffer is not part of the capture.
std::span<const uint16_t> recordOf(const std::vector<uint16_t> &buffer, const Options &o) {
    return std::span(buffer).first(samplesRead(o));
}

// A frequency is printed only if the summary found one. It is missing when the timebase has no
// known sample rate, when the signal is nearly flat or when fewer than two rising crossings were
// found.
void printCapture(int number, int polls, const Instrument &in, const Options &o) {
    const auto rate = sampleRate(o.timebase, o.channelMode);
    const auto s1 = summarize(recordOf(in.ch1, o), o.ch1Position, voltsPerDivision(o.ch1Volt), rate);
    const auto s2 = summarize(recordOf(in.ch2, o), o.ch2Position, voltsPerDivision(o.ch2Volt), rate);
    std::printf("sdk capture %d after %d poll(s): CH1 %.2f V", number, polls, s1.peakToPeak);
    if (s1.frequency) std::printf(" %.1f Hz", *s1.frequency);
    std::printf(", CH2 %.2f V", s2.peakToPeak);
    if (s2.frequency) std::printf(" %.1f Hz", *s2.frequency);
    std::printf("\n");
}

// Polls sdGetData until it reads a capture. Without alternate triggering a
// poll answers 1 and a read answers the toggle, which stays 0.
int pollUntilRead(Instrument &in) {
    for (int polls = 1; polls <= kMaxPolls; ++polls) {
        const uint16_t result = sdGetData(in.unit, 0, 0, in.ch1.data(), in.ch2.data(), &in.setup,
                                          &in.trigger, &in.positions, in.levels.data(), 0);
        if (result == 0) return polls;
    }
    // Cannot be confused with a poll count, which starts at 1.
    return 0;
}

// Positions count from the top and samples from the bottom, so the 0 V line lies at 255 -
// position. At position 80 that is 175, and a sample of 200 is 25 counts above it, which are then
// scaled to divisions and volts.
double volts(uint16_t sample, uint16_t position, uint32_t voltIndex) {
    return (static_cast<double>(sample) - (255.0 - position)) / kCountsPerDivision *
           voltsPerDivision(voltIndex);
}

// The lowest and highest volts of the roll. The starting limits lie far outside any voltage the
// ranges can show, so the first add() replaces both.
struct Span {
    double low = 1e9;
    double high = -1e9;
    void add(double v) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
};

void setSlowSignal(ScopeSim *sim, uint32_t unit, uint32_t channel, uint32_t waveform,
                   double frequency, double amplitude) {
    ScopeSimSignal signal;
    scopesimSignalInit(&signal, waveform, frequency, amplitude);
    scopesimSetSignal(sim, unit, channel, &signal);
}

// Roll mode scrolls slow signals: the application polls with its clock and a
// step is due every fiftieth of a division. Between polls the demo lets the
// same time pass on the simulated instrument.
void runRoll(Instrument &in, const Options &o, ScopeSim *sim) {
    // Both channels get fixed slow signals in place of the user's, because the roll takes a single
    // sample per step, 50 a second. The captures must therefore be finished before this runs.
    setSlowSignal(sim, in.unit, 0, SCOPESIM_SINE, kRollCh1Hz, 1.0);
    setSlowSignal(sim, in.unit, 1, SCOPESIM_TRIANGLE, kRollCh2Hz, 0.5);
    in.setup.timebase = kRollTimebase;
    // Sends the changed timebase to the unit; setting the field in the setup does not do that by
    // itself.
    sdSetTriggerAndSampleRate(in.unit, in.trigger.triggerSlope, &in.setup,
                              in.trigger.triggerFilter);
    std::vector<uint16_t> roll1(kRollPoints), roll2(kRollPoints);
    RollTiming timing{0.0, kRollInterval, 0.0, 0.0};
    int steps = 0;
    Span ch1, ch2;
    // Runs 101 polls for 100 steps, since the first one only starts the record.
    for (int poll = 0; poll <= kRollSteps; ++poll) {  // the first poll starts the record
        const double before = timing.lastStep;
        sdGetScrollData(in.unit, &in.setup, &in.positions, &timing, 0, 0, in.ch1.data(),
                        in.ch2.data(), roll1.data(), roll2.data(), 0, 0, 0);
        // sdGetScrollData moves lastStep when it adds a sample. Comparing it with the value from
        // before the poll keeps a poll without a new step from being counted twice.
        if (timing.lastStep != before) {
            ++steps;
            // The newest sample is the last of the 501 points.
            ch1.add(volts(roll1[kRollPoints - 1], o.ch1Position, o.ch1Volt));
            ch2.add(volts(roll2[kRollPoints - 1], o.ch2Position, o.ch2Volt));
        }
        // The clock passed to scopekit advances 0.02002 s per poll, a thousandth more than a step,
        // so rounding cannot leave it just short of the next one. The simulated instrument sleeps
        // 20 ms meanwhile, and over 100 steps the two differ by only 2 ms.
        timing.now += kRollInterval * 0.02 * 1.001;
        scopelinkSleep(kRollStepMs);
    }
    std::printf("roll mode: %d steps at timebase %u, CH1 %.2f Hz sine from %+.2f V to %+.2f V, "
                "CH2 %.2f Hz triangle from %+.2f V to %+.2f V\n",
                steps, kRollTimebase, kRollCh1Hz, ch1.low, ch1.high, kRollCh2Hz, ch2.low,
                ch2.high);
}

}  // namespace

// Settings go out before the capture is started, and the start happens once, ahead of the loop
// that polls for each capture. A failed capture returns before the roll; the roll itself reports
// no failure, so reaching it means true.
bool runSdkCycle(uint32_t unit, const Options &o, ScopeSim *sim) {
    Instrument in = programme(unit, o);
    sdCaptureStart(unit);
    sdTriggerEnabled(unit);
    for (int capture = 1; capture <= kCaptures; ++capture) {
        const int polls = pollUntilRead(in);
        if (!polls) {
            std::fprintf(stderr, "scope_demo: sdGetData read no capture\n");
            return false;
        }
        printCapture(capture, polls, in, o);
    }
    runRoll(in, o, sim);
    return true;
}

}  // namespace demo
