// Signal sources take only values within their limits: a refused signal
// leaves the previous one in place, and values at the limits (or a level
// table that throws the 0 V line far off the screen) clip at the converter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "tests/kit/sim_scope.h"

namespace scope::simtest {
namespace {

// Offers signals to the simulated scope's setters and judges the answer by what a capture then
// reads. The refusal tests capture with known signals, offer a broken one to both channels and the
// external input, capture again and compare the two records, so a setter that stored the bad value
// would show as a moved level or a lost trigger. The limit tests put a legal extreme signal on the
// most sensitive range and count the samples at the codes that plus and minus 3 V give. A signal
// has to be set before the capture that is to show it.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The nearest double past the limit: a check with any slack, or one done in float, would let it
// through.
const double kAboveVolts = std::nextafter(SCOPESIM_MAX_VOLTS, kInf);
const double kBelowVolts = std::nextafter(-SCOPESIM_MAX_VOLTS, -kInf);

// The result of the init call is dropped, because it fills the signal even when it returns 0 and
// the setters make their own check. The seed is fixed so that a signal with noise is the same in
// each run.
ScopeSimSignal signalOf(uint32_t waveform, double frequency, double amplitude) {
    ScopeSimSignal signal;
    scopesimSignalInit(&signal, waveform, frequency, amplitude);
    signal.seed = 1;
    return signal;
}

// A valid DC level unlike every previous signal below; each refused case
// breaks one of its fields.
ScopeSimSignal candidate() { return signalOf(SCOPESIM_DC, 1000, 1.5); }

// The member pointer lets one helper break any field. T is deduced from both arguments, so the
// value must have exactly the field's type: the frequency case needs -1.0 rather than -1, and the
// waveform cases spell out uint32_t.
template <class T>
ScopeSimSignal candidateWith(T ScopeSimSignal::*field, T value) {
    ScopeSimSignal signal = candidate();
    signal.*field = value;
    return signal;
}

// Both channels at 0.5 V/div, triggered by the external input at 1 MS/s.
Acquisition externallyTriggered() {
    Acquisition a;
    // In order: trigger source 3 (external), channel mode 2 (both), timebase 16 (1 MS/s), trigger
    // position 50, short record.
    a.setup = {3, 2, 16, 50, 0, 0};
    return a;
}

// DC levels on the channels and a square on the external input, which
// triggers a capture at its first poll.
void setPreviousSignals(const SimScope &scope) {
    // At 32 counts per division and 0.5 V/div, CH1 sits 64 counts above its 0 V line and CH2 32
    // below. The candidate's 1.5 V would sit 96 above, so a wrongly stored signal cannot look like
    // either.
    const ScopeSimSignal ch1 = signalOf(SCOPESIM_DC, 0, 1.0);
    const ScopeSimSignal ch2 = signalOf(SCOPESIM_DC, 0, -0.5);
    const ScopeSimSignal external = signalOf(SCOPESIM_SQUARE, 1000, 1.0);
    // A failed ASSERT returns from this helper alone; the calling test runs on with the failure
    // recorded.
    ASSERT_EQ(scopesimSetSignal(scope.sim(), 0, 0, &ch1), 1);
    ASSERT_EQ(scopesimSetSignal(scope.sim(), 0, 1, &ch2), 1);
    ASSERT_EQ(scopesimSetExternalSignal(scope.sim(), 0, &external), 1);
}

// The state keeps the answer of the first poll, even when the record had to be forced afterwards.
struct FirstPoll {
    uint16_t state = 0;
    Channels channels;
};

// State 2 means the capture has triggered and its address is valid. With any other answer the
// trigger is forced and polled once more, so that there is a record to compare even when the
// external input has no edge.
FirstPoll captureAtFirstPoll(const SimScope &scope, const Acquisition &a) {
    scope.program(a);
    dsoCaptureStart(0);
    dsoTriggerEnabled(0);
    uint32_t address = 0;
    FirstPoll poll;
    poll.state = dsoGetCaptureState(0, &address);
    if (poll.state != 2) dsoForceTrigger(0);
    // Polled for the address alone; storing this state would hide that the first poll had not
    // triggered.
    if (poll.state != 2) dsoGetCaptureState(0, &address);
    poll.channels = scope.read(a, address);
    return poll;
}

// The name becomes the suffix of the test's name, so it must be unique and use just letters,
// digits and underscores.
struct RefusedCase {
    const char *name;
    ScopeSimSignal signal;
};

// GoogleTest finds this by argument lookup; without it a failing case would be printed as raw
// bytes.
void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class RefusedSignal : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSignal, IsRefusedAndThePreviousSignalsKeepComingThrough) {
    SimScope scope;
    setPreviousSignals(scope);
    const Acquisition a = externallyTriggered();
    const FirstPoll before = captureAtFirstPoll(scope, a);
    // Without a triggered, complete first record, a match later on would prove nothing.
    ASSERT_EQ(before.state, 2);
    ASSERT_EQ(before.channels.status, 1);

    const ScopeSimSignal &bad = GetParam().signal;
    // All three inputs get the same bad signal: on a channel it would replace a DC level, on the
    // external input the square that triggers.
    EXPECT_EQ(scopesimSetSignal(scope.sim(), 0, 0, &bad), 0);
    EXPECT_EQ(scopesimSetSignal(scope.sim(), 0, 1, &bad), 0);
    EXPECT_EQ(scopesimSetExternalSignal(scope.sim(), 0, &bad), 0);

    const FirstPoll after = captureAtFirstPoll(scope, a);
    EXPECT_EQ(after.state, 2) << "the external square no longer triggers";
    // The levels are DC, so the records can match sample for sample although the captures began at
    // different times.
    EXPECT_TRUE(after.channels == before.channels) << "a channel's level changed";
}

// NaN has its own cases because it fails every ordered comparison and would slip past a plain
// "greater than the limit" check; 1e300 would pass a check for finite values alone. Phase has no
// such case, since any finite phase is legal and -1e300 is taken in the limit tests below. The
// smallest negative double shows that the lower bound of noise is exactly zero.
INSTANTIATE_TEST_SUITE_P(
    BadValues, RefusedSignal,
    ::testing::Values(
        RefusedCase{"frequency_nan", candidateWith(&ScopeSimSignal::frequency, kNan)},
        RefusedCase{"frequency_inf", candidateWith(&ScopeSimSignal::frequency, kInf)},
        RefusedCase{"frequency_minus_inf", candidateWith(&ScopeSimSignal::frequency, -kInf)},
        RefusedCase{"frequency_negative", candidateWith(&ScopeSimSignal::frequency, -1.0)},
        RefusedCase{"frequency_above_limit",
                    candidateWith(&ScopeSimSignal::frequency,
                                  std::nextafter(SCOPESIM_MAX_FREQUENCY, kInf))},
        RefusedCase{"frequency_1e300", candidateWith(&ScopeSimSignal::frequency, 1e300)},
        RefusedCase{"amplitude_nan", candidateWith(&ScopeSimSignal::amplitude, kNan)},
        RefusedCase{"amplitude_inf", candidateWith(&ScopeSimSignal::amplitude, kInf)},
        RefusedCase{"amplitude_minus_inf", candidateWith(&ScopeSimSignal::amplitude, -kInf)},
        RefusedCase{"amplitude_1e300", candidateWith(&ScopeSimSignal::amplitude, 1e300)},
        RefusedCase{"amplitude_minus_1e300", candidateWith(&ScopeSimSignal::amplitude, -1e300)},
        RefusedCase{"amplitude_above_limit",
                    candidateWith(&ScopeSimSignal::amplitude, kAboveVolts)},
        RefusedCase{"amplitude_below_limit",
                    candidateWith(&ScopeSimSignal::amplitude, kBelowVolts)},
        RefusedCase{"offset_nan", candidateWith(&ScopeSimSignal::offset, kNan)},
        RefusedCase{"offset_inf", candidateWith(&ScopeSimSignal::offset, kInf)},
        RefusedCase{"offset_minus_inf", candidateWith(&ScopeSimSignal::offset, -kInf)},
        RefusedCase{"offset_1e300", candidateWith(&ScopeSimSignal::offset, 1e300)},
        RefusedCase{"offset_above_limit", candidateWith(&ScopeSimSignal::offset, kAboveVolts)},
        RefusedCase{"offset_below_limit", candidateWith(&ScopeSimSignal::offset, kBelowVolts)},
        RefusedCase{"phase_nan", candidateWith(&ScopeSimSignal::phase, kNan)},
        RefusedCase{"phase_inf", candidateWith(&ScopeSimSignal::phase, kInf)},
        RefusedCase{"phase_minus_inf", candidateWith(&ScopeSimSignal::phase, -kInf)},
        RefusedCase{"noise_nan", candidateWith(&ScopeSimSignal::noise, kNan)},
        RefusedCase{"noise_inf", candidateWith(&ScopeSimSignal::noise, kInf)},
        RefusedCase{"noise_negative", candidateWith(&ScopeSimSignal::noise, -1.0)},
        RefusedCase{
            "noise_slightly_negative",
            candidateWith(&ScopeSimSignal::noise, -std::numeric_limits<double>::denorm_min())},
        RefusedCase{"noise_1e300", candidateWith(&ScopeSimSignal::noise, 1e300)},
        RefusedCase{"noise_above_limit", candidateWith(&ScopeSimSignal::noise, kAboveVolts)},
        RefusedCase{"waveform_after_the_last",
                    candidateWith(&ScopeSimSignal::waveform, uint32_t{SCOPESIM_NOISE + 1})},
        RefusedCase{"waveform_all_ones", candidateWith(&ScopeSimSignal::waveform, ~uint32_t{0})}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

// The control for the table above: the unbroken candidate is taken and shows.
TEST(RefusedSignal, TheUnbrokenCandidateIsTakenAndSeen) {
    SimScope scope;
    setPreviousSignals(scope);
    const Acquisition a = externallyTriggered();
    const FirstPoll before = captureAtFirstPoll(scope, a);
    const ScopeSimSignal good = candidate();
    ASSERT_EQ(scopesimSetSignal(scope.sim(), 0, 0, &good), 1);
    ASSERT_EQ(scopesimSetExternalSignal(scope.sim(), 0, &good), 1);
    const FirstPoll after = captureAtFirstPoll(scope, a);
    // The candidate is DC, so the external input now has no edge and the first poll finds no
    // trigger.
    EXPECT_EQ(after.state, 0);
    EXPECT_NE(after.channels.ch1, before.channels.ch1);
    // CH2 was not set again, so its record must be unchanged even though this capture was forced.
    EXPECT_TRUE(after.channels.ch2 == before.channels.ch2);
}

// Values exactly at the limits are legal and give 1. The 1e300 signal gets 0 from the init and
// from the setter alike, and a null pointer gives 0 too.
TEST(SignalInit, TellsWhetherTheSettersWillTakeTheSignal) {
    SimScope scope;
    ScopeSimSignal signal;
    EXPECT_EQ(
        scopesimSignalInit(&signal, SCOPESIM_SINE, SCOPESIM_MAX_FREQUENCY, -SCOPESIM_MAX_VOLTS), 1);
    EXPECT_EQ(scopesimSignalInit(&signal, SCOPESIM_SINE, 1000, 1e300), 0);
    EXPECT_EQ(signal.amplitude, 1e300);  // filled all the same, for the setter to refuse
    EXPECT_EQ(scopesimSetSignal(scope.sim(), 0, 0, &signal), 0);
    EXPECT_EQ(scopesimSignalInit(&signal, SCOPESIM_SINE, kNan, 1.0), 0);
    EXPECT_EQ(scopesimSignalInit(&signal, SCOPESIM_NOISE + 1, 1000, 1.0), 0);
    EXPECT_EQ(scopesimSignalInit(nullptr, SCOPESIM_SINE, 1000, 1.0), 0);
}

// ---------------------------------------------------------------- at the limits

enum class Expect { TopEnd, BottomEnd, EitherEnd, BothEnds, ZeroLine, OnScale };

struct LimitCase {
    const char *name;
    ScopeSimSignal signal;
    // Judged over the samples from index 2 on. EitherEnd leaves the split open, BothEnds wants
    // more than a quarter at each end, and OnScale asks just that no sample lies outside the two
    // ends.
    Expect expect;
};

// Phase is in degrees: 90 holds a 0 Hz sine at its peak.
ScopeSimSignal withPhase(ScopeSimSignal signal, double phase) {
    signal.phase = phase;
    return signal;
}

// The offset has the opposite sign to the amplitude and the noise is as large as both, so no
// sample has a predictable place.
ScopeSimSignal allAtTheLimits() {
    ScopeSimSignal signal = signalOf(SCOPESIM_SAWTOOTH, SCOPESIM_MAX_FREQUENCY, SCOPESIM_MAX_VOLTS);
    signal.offset = -SCOPESIM_MAX_VOLTS;
    signal.noise = SCOPESIM_MAX_VOLTS;
    return signal;
}

// The terms add up to exactly 0 V. Clipping the level before the offset is added would leave the
// line at one end of the converter.
ScopeSimSignal offsetCancelsAmplitude() {
    ScopeSimSignal signal = signalOf(SCOPESIM_DC, 0, -SCOPESIM_MAX_VOLTS);
    signal.offset = SCOPESIM_MAX_VOLTS;
    return signal;
}

// CH1 on the most sensitive range (10 mV/div), triggered by the same signal
// on the external input.
Channels acquireOnTheMostSensitiveRange(const SimScope &scope, const ScopeSimSignal &signal) {
    // EXPECT, because ASSERT can be used just in functions that return void.
    EXPECT_EQ(scopesimSetSignal(scope.sim(), 0, 0, &signal), 1);
    EXPECT_EQ(scopesimSetExternalSignal(scope.sim(), 0, &signal), 1);
    Acquisition a;
    a.ch1Volt = 0;
    a.setup = {3, 2, 16, 50, 0, 0};
    return scope.acquire(a);
}

// The level is constant, so one sample from inside the record stands for all. At 10 mV/div, 3 V is
// 300 divisions or 9600 counts off, far past the converter's range.
uint16_t levelOf(const SimScope &scope, double volts) {
    return acquireOnTheMostSensitiveRange(scope, signalOf(SCOPESIM_DC, 0, volts)).ch1[100];
}

void PrintTo(const LimitCase &c, std::ostream *os) { *os << c.name; }

class SignalAtTheLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SignalAtTheLimits, IsTakenAndClipsAtTheConverter) {
    const LimitCase &c = GetParam();
    SimScope scope;
    // The readout's values for the converter's ends: signals a few hundred
    // divisions off the screen.
    const uint16_t top = levelOf(scope, 3.0);
    const uint16_t bottom = levelOf(scope, -3.0);
    const uint16_t zero = levelOf(scope, 0.0);
    const Channels read = acquireOnTheMostSensitiveRange(scope, c.signal);
    ASSERT_EQ(read.status, 1);
    std::size_t atTop = 0;
    std::size_t atBottom = 0;
    for (std::size_t i = 2; i < read.ch1.size(); ++i) {
        // The bottom end may lie below zero, and the readout keeps such a value in an unsigned
        // word: -16 is stored as 65520, which would compare above the top without the cast.
        const auto value = static_cast<int16_t>(read.ch1[i]);
        ASSERT_GE(value, static_cast<int16_t>(bottom)) << "below the converter at " << i;
        ASSERT_LE(value, static_cast<int16_t>(top)) << "above the converter at " << i;
        atTop += value == static_cast<int16_t>(top);
        atBottom += value == static_cast<int16_t>(bottom);
    }
    // The 2 must match the start of the loop above, or the counts could not add up.
    const std::size_t count = read.ch1.size() - 2;
    switch (c.expect) {
    case Expect::TopEnd: EXPECT_EQ(atTop, count); break;
    case Expect::BottomEnd: EXPECT_EQ(atBottom, count); break;
    // A square far faster than the 1 MS/s sampling can be met at the same phase by every sample,
    // so either end may hold them all.
    case Expect::EitherEnd: EXPECT_EQ(atTop + atBottom, count); break;
    case Expect::BothEnds:
        // Noise passes through the 8 divisions of the screen now and then.
        EXPECT_GE(atTop + atBottom, count - count / 1000);
        // A square and zero-mean noise both spend about half the record on each side; a quarter
        // leaves room for chance.
        EXPECT_GT(atTop, count / 4);
        EXPECT_GT(atBottom, count / 4);
        break;
    case Expect::ZeroLine:
        EXPECT_EQ(std::count(read.ch1.begin() + 2, read.ch1.end(), zero),
                  static_cast<std::ptrdiff_t>(count));
        break;
    // The range checks in the loop are the whole test here.
    case Expect::OnScale: break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SignalAtTheLimits,
    ::testing::Values(
        LimitCase{"square_1kV", signalOf(SCOPESIM_SQUARE, 1000, SCOPESIM_MAX_VOLTS),
                  Expect::BothEnds},
        LimitCase{"dc_plus_1kV", signalOf(SCOPESIM_DC, 0, SCOPESIM_MAX_VOLTS), Expect::TopEnd},
        LimitCase{"dc_minus_1kV", signalOf(SCOPESIM_DC, 0, -SCOPESIM_MAX_VOLTS), Expect::BottomEnd},
        LimitCase{"offset_cancels_amplitude", offsetCancelsAmplitude(), Expect::ZeroLine},
        LimitCase{"sine_at_0Hz_peak", withPhase(signalOf(SCOPESIM_SINE, 0, SCOPESIM_MAX_VOLTS), 90),
                  Expect::TopEnd},
        LimitCase{"square_1kV_at_1GHz",
                  signalOf(SCOPESIM_SQUARE, SCOPESIM_MAX_FREQUENCY, SCOPESIM_MAX_VOLTS),
                  Expect::EitherEnd},
        LimitCase{"noise_1kV_rms",
                  [] {
                      // Zero amplitude leaves the noise as the sole source, so both ends must be
                      // reached by it alone.
                      ScopeSimSignal signal = signalOf(SCOPESIM_DC, 0, 0);
                      signal.noise = SCOPESIM_MAX_VOLTS;
                      return signal;
                  }(),
                  Expect::BothEnds},
        LimitCase{"huge_finite_phase",
                  withPhase(signalOf(SCOPESIM_SINE, 1000, SCOPESIM_MAX_VOLTS), -1e300),
                  Expect::OnScale},
        LimitCase{"every_field_at_its_limit", allAtTheLimits(), Expect::OnScale}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

// The position and trigger level come from the offset words through the
// level table in the unit's memory: a host-written pair one count apart puts
// the 0 V line hundreds of thousands of counts away.
TEST(SignalAtTheLimits, ALevelPairOneCountApartClipsAtTheConverter) {
    SimScope scope;
    scope.setSignal(0, SCOPESIM_SINE, 1000, 1.0);
    Acquisition a;  // CH1 at 0.5 V/div: level entries 10 and 11
    // Programmed once, before the table changes: the capture below runs on these same settings,
    // with just the table beneath them replaced.
    scope.program(a);
    uint16_t table[SCOPESIM_LEVEL_ENTRIES];
    // The whole table is read first so that the entries not under test go back as they were.
    ASSERT_EQ(scopesimGetLevelTable(scope.sim(), 0, table), 1);
    // This pair sits at the top of the 16-bit range and the trigger pair at the bottom, which is
    // why the two readings below run off in opposite directions.
    table[10] = 0xFFFE;
    table[11] = 0xFFFF;
    table[36] = 0;  // CH1's trigger pair
    table[37] = 1;
    ASSERT_EQ(scopesimSetLevelTable(scope.sim(), 0, table), 1);
    ScopeSimStatus status{};
    ASSERT_EQ(scopesimGetStatus(scope.sim(), 0, &status), 1);
    EXPECT_GT(status.position[0], 1e5);
    EXPECT_LT(status.triggerLevel, -1e5);

    const int64_t address = scope.capture();
    // A negative address means the capture failed, so it is checked before the cast to unsigned.
    ASSERT_GE(address, 0);
    const Channels read = scope.read(a, static_cast<uint32_t>(address));
    ASSERT_EQ(read.status, 1);
    // An unclipped 1 V sine would swing 128 counts here, so one value repeated throughout shows
    // that it is clipped, whichever end that is.
    const auto low = std::count(read.ch1.begin() + 2, read.ch1.end(), read.ch1[2]);
    EXPECT_EQ(low, static_cast<std::ptrdiff_t>(read.ch1.size() - 2));
}

}  // namespace
}  // namespace scope::simtest
