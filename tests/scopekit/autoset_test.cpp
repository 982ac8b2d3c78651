// Autoset: the trial capture sequence, the range and timebase phases of both
// channels with scripted captures, grounded channels, the start and end
// records, refused calls, and a run against the simulator; the swing and
// period measurements on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/instrument.h"
#include "scope/scopekit.h"
#include "scope/sim.h"
#include "scopekit/analysis/measurements.h"
#include "tests/kit/allocation_refusal.h"
#include "tests/kit/level_table.h"
#include "tests/kit/sdk_scope.h"
#include "tests/kit/sim_scope.h"
#include "tests/kit/wire_trace.h"

namespace scope::test {
namespace {

using analysis::MeasuredSamples;

// Autoset takes its four working buffers from the nothrow operator new[].
constexpr std::size_t kWorkingBytes = instrument::kGroundLineEntries * sizeof(uint16_t);

constexpr uint32_t kUnit = 3;  // no test of this suite loads unit 3's gains
constexpr uint16_t kMid = 128;
// Samples the readout can deliver; its expansion skips some values.
constexpr uint16_t kHigh = 200;
constexpr uint16_t kLow = 56;

using Samples = std::vector<uint16_t>;  // a capture as the calibrated read delivers it

// ---------------------------------------------------------------- captures

// What the calibrated read makes of a raw byte at position 128 with gain 1.0:
// the readout's expansion by 64/60 about the position, then the clamp.
int calibrated(int raw) { return std::clamp((raw - kMid) * 64 / 60 + kMid, 0, 255); }

// The raw byte for each deliverable sample; -1 for the values skipped.
const std::array<int, 256> &rawBytes() {
    static const std::array<int, 256> table = [] {
        std::array<int, 256> raw;
        raw.fill(-1);
        for (int byte = 255; byte >= 0; --byte)
            raw[static_cast<std::size_t>(calibrated(byte))] = byte;
        return raw;
    }();
    return table;
}

bool deliverable(uint16_t value) { return value < 256 && rawBytes()[value] >= 0; }

uint8_t rawFor(uint16_t value) {
    if (!deliverable(value)) {
        ADD_FAILURE() << value << " is not a sample the readout delivers";
        return 0;
    }
    return static_cast<uint8_t>(rawBytes()[value]);
}

// The read copies entry 1 into entry 0.
Samples asRead(Samples samples) {
    samples[0] = samples[1];
    return samples;
}

Samples flat(uint16_t value = kMid) { return Samples(kShortSamples, value); }

// High before `firstFall`, then low and high for half a period each.
Samples square(uint32_t period, uint32_t firstFall, uint16_t low = kLow, uint16_t high = kHigh) {
    Samples samples(kShortSamples);
    for (uint32_t i = 0; i < kShortSamples; ++i)
        samples[i] = i < firstFall || (i - firstFall) % period >= period / 2 ? high : low;
    return asRead(samples);
}

// A square of 1000 samples whose extremes lie `swing` apart about mid-screen.
Samples swinging(uint16_t swing) {
    for (int low = kMid - swing / 2; low >= 0; --low) {
        const auto bottom = static_cast<uint16_t>(low);
        const auto top = static_cast<uint16_t>(low + swing);
        if (deliverable(bottom) && deliverable(top)) return square(1000, 500, bottom, top);
    }
    ADD_FAILURE() << "no deliverable pair " << swing << " apart";
    return flat();
}

// One step down: a swing of 144 and no period.
Samples singleStep() { return square(2 * kShortSamples, 5000); }

struct Trial {
    Samples ch1;
    Samples ch2;
    uint32_t triggerAddress = 0;  // the pair the record starts at
};

Trial onChannel(int channel, Samples samples) {
    return channel == 1 ? Trial{std::move(samples), flat()} : Trial{flat(), std::move(samples)};
}

// The answers one trial capture reads: the capture state (complete, with the
// trigger address in Gray code, one 512-byte read) and then the record, pair
// n carrying CH2 in its even byte and CH1 in its odd one. The readout starts
// the record at the trigger address, so pair n holds entry n - address.
void script(SdkScope &scope, const std::vector<Trial> &trials) {
    for (const Trial &trial : trials) {
        const uint32_t gray = trial.triggerAddress ^ (trial.triggerAddress >> 1);
        std::vector<uint8_t> state(512, 0);
        state[0] = 2;
        state[2] = static_cast<uint8_t>(gray);
        state[3] = static_cast<uint8_t>(gray >> 8);
        scope.driver.appendBulkStream(state);
        std::vector<uint8_t> ch1, ch2;
        for (uint32_t n = 0; n < kShortSamples; ++n) {
            const uint32_t entry = (n + kShortSamples - trial.triggerAddress) % kShortSamples;
            ch1.push_back(rawFor(trial.ch1.at(entry)));
            ch2.push_back(rawFor(trial.ch2.at(entry)));
        }
        scope.streamPairs(ch1, ch2, kShortSamples, 0);
    }
}

// ---------------------------------------------------------------- the wire

const ChannelPositions kTrialPositions{kMid, kMid, kMid, kMid, kMid};
const ChannelPositions kEndPositions{64, 192, 64, 192, 128};
const TriggerSettings kTrigger{1, 0, 1, 0, 1};

// The trigger source and timebase of each trial capture, told by the trigger
// programming packets sent last before its forced trigger.
struct TrialTiming {
    uint16_t source;
    uint16_t timebase;
    bool operator==(const TrialTiming &) const = default;
};

std::ostream &operator<<(std::ostream &out, const TrialTiming &t) {
    return out << "source " << t.source << " timebase " << t.timebase;
}

class TimingReader {
public:
    TimingReader() {
        for (const uint16_t source : std::to_array<uint16_t>({0, 1})) {
            for (uint16_t timebase = 9; timebase <= 24; ++timebase) {
                CaptureSetup setup{source, 2, timebase, 0, kShortRecord, 0};
                RecordingDriver driver;
                sdSetTriggerAndSampleRate(kUnit, kTrigger.triggerSlope, &setup,
                                          kTrigger.triggerFilter);
                const auto [it, added] = timings_.emplace(timingOf(writtenPackets(driver)),
                                                          TrialTiming{source, timebase});
                // Timebase 9 stands for 0 to 9, which program the same clock.
                EXPECT_TRUE(added) << "source " << source << " timebase " << timebase;
            }
        }
    }

    std::vector<TrialTiming> trials(const SdkScope &scope) const {
        std::vector<TrialTiming> found;
        std::vector<std::string> sent;
        for (const std::string &packet : scope.writes()) {
            if (packet == "02 00") {
                const auto it = timings_.find(timingOf(sent));
                found.push_back(it == timings_.end() ? TrialTiming{0xFFFF, 0xFFFF} : it->second);
            }
            sent.push_back(packet);
        }
        return found;
    }

private:
    // The last trigger input, channel input, memory length, sample rate and
    // trigger length packets.
    static std::string timingOf(const std::vector<std::string> &packets) {
        std::map<std::string, std::string> last;
        for (const std::string &packet : packets)
            for (const char *code : {"0c", "0b", "0d", "0e", "0f"})
                if (packet.rfind(std::string(code) + " ", 0) == 0) last[code] = packet;
        std::string key;
        for (const auto &[code, packet] : last) key += packet + " / ";
        return key;
    }

    std::map<std::string, TrialTiming> timings_;
};

const TimingReader &timingReader() {
    static const TimingReader reader;
    return reader;
}

// Every forced trigger of a trial is followed by the 50 ms pause and then
// the capture-state query and the readout, and preceded by the capture start
// and the trigger enable; after the readout the next capture is started.
void expectTrialShapes(const SdkScope &scope, std::size_t trials) {
    const auto steps = scope.steps();
    std::size_t seen = 0;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        if (steps[k] != "write 02 00") continue;
        ++seen;
        ASSERT_GE(k, 2u);
        ASSERT_LT(k + 7, steps.size());
        const std::vector<std::string> around(steps.begin() + static_cast<long>(k - 2),
                                              steps.begin() + static_cast<long>(k + 8));
        EXPECT_EQ(around,
                  (std::vector<std::string>{"write 03 00", "write 04 00", "write 02 00", "sleep 50",
                                            "write 06 00", "read 512", "write 05 00",
                                            "read 512 x40", "write 03 00", "write 04 00"}))
            << "trial " << seen;
    }
    EXPECT_EQ(seen, trials);
}

struct Autoset {
    // Built before the scope: it records on drivers of its own.
    const TimingReader &timing = timingReader();
    SdkScope scope;
    CaptureSetup setup{4, 1, 30, 50, kShortRecord, 1};
    AutosetSettings settings{0xBEEF, 1, 2, 3, 4, 0, 0, 0, 0};
    TriggerSettings trigger = kTrigger;
    ChannelPositions positions{1, 2, 3, 4, 5};

    Autoset() { sdInitLevelRange(kUnit); }

    uint16_t run() {
        return sdAutoset(kUnit, &setup, &settings, &trigger, &positions, kLevelTable);
    }
    std::vector<TrialTiming> trials() const { return timing.trials(scope); }
    std::vector<uint16_t> timebases() const {
        std::vector<uint16_t> timebases;
        for (const TrialTiming &trial : trials()) timebases.push_back(trial.timebase);
        return timebases;
    }
};

uint16_t &flagOf(AutosetSettings &s, int channel) {
    return channel == 1 ? s.ch1Autoset : s.ch2Autoset;
}
uint16_t &groundedOf(AutosetSettings &s, int channel) {
    return channel == 1 ? s.ch1Grounded : s.ch2Grounded;
}

struct ChannelResult {
    uint16_t voltIndex;
    uint16_t timeIndex;
    uint16_t flag;
    bool operator==(const ChannelResult &) const = default;
};

std::ostream &operator<<(std::ostream &out, const ChannelResult &r) {
    return out << "volt " << r.voltIndex << ", time " << r.timeIndex << ", flag " << r.flag;
}

ChannelResult resultOf(const AutosetSettings &s, int channel) {
    if (channel == 1) return {s.ch1VoltIndex, s.ch1TimeIndex, s.ch1Autoset};
    return {s.ch2VoltIndex, s.ch2TimeIndex, s.ch2Autoset};
}

std::vector<uint16_t> repeated(std::vector<uint16_t> unit, std::size_t times) {
    std::vector<uint16_t> all;
    for (std::size_t n = 0; n < times; ++n) all.insert(all.end(), unit.begin(), unit.end());
    return all;
}

// ---------------------------------------------------------------- the start

TEST(Autoset, WithoutFlagsOnlyPreparesTheRecords) {
    Autoset a;
    a.scope.queueCalibration(255, 7);
    EXPECT_EQ(a.run(), 1);
    EXPECT_EQ(a.scope.steps(), (std::vector<std::string>{"vendor in A2 0060: ff 07"}));
    EXPECT_EQ(a.settings.reserved, 0xBEEF);
    EXPECT_EQ(resultOf(a.settings, 1), (ChannelResult{6, 8, 0}));
    EXPECT_EQ(resultOf(a.settings, 2), (ChannelResult{6, 8, 0}));
    // Alternate trigger off, trigger position 0, both channels; source,
    // timebase and record length as they were.
    const CaptureSetup expected{4, 2, 30, 0, kShortRecord, 0};
    EXPECT_EQ(std::memcmp(&a.setup, &expected, sizeof expected), 0);
    EXPECT_EQ(std::memcmp(&a.positions, &kEndPositions, sizeof kEndPositions), 0);
}

// The whole sequence of one range phase, call by call: the same public
// calls made by hand, on the same scripted answers, give the same trace.
TEST(Autoset, RangePhaseSendsTheTrialCaptureSequence) {
    for (const int channel : {1, 2}) {
        SCOPED_TRACE(channel);
        const std::vector<Trial> trials(2, onChannel(channel, swinging(100)));
        const uint16_t source = channel == 1 ? 0 : 1;

        std::vector<std::string> expected;
        {
            SdkScope scope;
            script(scope, trials);
            sdInitLevelRange(kUnit);
            uint16_t cal1 = 0, cal2 = 0;
            dsoGetCalData(kUnit, &cal1, &cal2);
            CaptureSetup setup{source, 2, 10, 0, kShortRecord, 0};
            ChannelPositions positions = kTrialPositions;
            sdSetTriggerAndSampleRate(kUnit, kTrigger.triggerSlope, &setup, kTrigger.triggerFilter);
            sdSetFilt(kUnit, &kTrigger);
            sdSetOffset(kUnit, &positions, 6, 6, 0, kLevelTable);
            const uint32_t ch1Volt = channel == 1 ? 8 : 6;
            const uint32_t ch2Volt = channel == 1 ? 6 : 8;
            std::vector<uint16_t> ch1(kBufferSamples), ch2(kBufferSamples);
            for (const uint16_t timebase : std::to_array<uint16_t>({9, 18})) {
                setup.timebase = timebase;
                sdSetVoltageAndCoupling(kUnit, ch1Volt, ch2Volt, 1, 1, source);
                sdSetOffset(kUnit, &positions, ch1Volt, ch2Volt, source, kLevelTable);
                sdSetTriggerAndSampleRate(kUnit, kTrigger.triggerSlope, &setup,
                                          kTrigger.triggerFilter);
                sdSetFilt(kUnit, &kTrigger);
                sdCaptureStart(kUnit);
                sdTriggerEnabled(kUnit);
                sdForceTrigger(kUnit);
                scopelinkSleep(50);
                uint32_t address = 0;
                dsoGetCaptureState(kUnit, &address);
                CaptureSetup device = setup;
                device.recordLength = 0;
                dsoGetChannelData(kUnit, ch1.data(), ch2.data(), &device, &positions, address, cal1,
                                  cal2);
                sdCaptureStart(kUnit);
                sdTriggerEnabled(kUnit);
            }
            expected = scope.driver.trace();
        }

        Autoset a;
        flagOf(a.settings, channel) = 2;  // the range phase alone
        script(a.scope, trials);
        EXPECT_EQ(a.run(), 1);
        EXPECT_EQ(a.scope.driver.trace(), expected);
        EXPECT_EQ(resultOf(a.settings, channel), (ChannelResult{8, 8, 2}));
        EXPECT_EQ(a.setup.triggerSource, source);
        EXPECT_EQ(a.setup.timebase, 18);
        EXPECT_EQ(std::memcmp(&a.positions, &kEndPositions, sizeof kEndPositions), 0);
    }
}

TEST(Autoset, TrialReadsTheRecordAtTheTriggerAddressOfTheCaptureState) {
    // The swing lies in entries 5240 to 5289; read from the stream's first
    // pair on it would fall in entries 0 to 49, which are not measured, and
    // the range phase would go on down.
    Samples capture = flat();
    for (uint32_t i = 5240; i < 5290; ++i) capture[i] = i % 2 ? kHigh : kLow;
    Autoset a;
    a.settings.ch1Autoset = 2;
    script(a.scope, std::vector<Trial>(2, Trial{capture, flat(), 5000}));
    EXPECT_EQ(a.run(), 1);
    EXPECT_EQ(resultOf(a.settings, 1), (ChannelResult{8, 8, 2}));
    EXPECT_EQ(a.timebases(), (std::vector<uint16_t>{9, 18}));
}

// ---------------------------------------------------------------- range phase

struct RangeCase {
    const char *name;
    uint16_t flag;
    std::vector<std::pair<uint16_t, uint16_t>> swings;  // per range from 8 down: fast, slow
    ChannelResult result;
};

const std::vector<std::pair<uint16_t, uint16_t>> kEightQuiet(8, {10, 10});

std::vector<std::pair<uint16_t, uint16_t>> quietThen(std::pair<uint16_t, uint16_t> last) {
    auto swings = kEightQuiet;
    swings.push_back(last);
    return swings;
}

TEST(AutosetRange, StepsDownUntilASwingExceedsTwoDivisions) {
    const RangeCase cases[] = {
        {"both trials above 64 at once", 2, {{100, 100}}, {8, 8, 2}},
        {"the slow trial alone above 64", 2, {{10, 65}}, {8, 8, 2}},
        {"the fast trial alone above 64", 2, {{65, 10}}, {8, 8, 2}},
        {"the first range above 64 is kept",
         2,
         {{10, 10}, {64, 64}, {10, 10}, {70, 10}},
         {5, 8, 2}},
        {"64 is not above 64: down to 0",
         2,
         std::vector(9, std::pair<uint16_t, uint16_t>{64, 64}),
         {0, 8, 2}},
        {"mean swing 30 at index 0 keeps 0", 2, quietThen({25, 35}), {0, 8, 2}},
        {"mean swing 20 at index 0 keeps 0", 2, quietThen({20, 20}), {0, 8, 2}},
        {"mean swing 19 at index 0 is no signal", 1, quietThen({19, 20}), {6, 12, 0}},
        {"mean swing 10 at index 0 is no signal", 1, quietThen({10, 10}), {6, 12, 0}},
    };
    for (const int channel : {1, 2}) {
        for (const RangeCase &c : cases) {
            SCOPED_TRACE(testing::Message() << "CH" << channel << ": " << c.name);
            Autoset a;
            flagOf(a.settings, channel) = c.flag;
            std::vector<Trial> trials;
            for (const auto &[fast, slow] : c.swings) {
                trials.push_back(onChannel(channel, swinging(fast)));
                trials.push_back(onChannel(channel, swinging(slow)));
            }
            script(a.scope, trials);
            EXPECT_EQ(a.run(), 1);
            EXPECT_EQ(resultOf(a.settings, channel), c.result);
            EXPECT_EQ(resultOf(a.settings, 3 - channel), (ChannelResult{6, 8, 0}));
            // No timebase phase after no signal: only the range trials.
            EXPECT_EQ(a.timebases(), repeated({9, 18}, c.swings.size()));
            expectTrialShapes(a.scope, trials.size());
        }
    }
}

TEST(AutosetRange, GroundedChannelIsMeasuredOnItsGroundLine) {
    for (const int channel : {1, 2}) {
        SCOPED_TRACE(channel);
        Autoset a;
        flagOf(a.settings, channel) = 1;
        groundedOf(a.settings, channel) = 1;
        // The input swings widely, but the ground line at 128 does not swing.
        script(a.scope, std::vector<Trial>(18, onChannel(channel, swinging(100))));
        EXPECT_EQ(a.run(), 1);
        EXPECT_EQ(resultOf(a.settings, channel), (ChannelResult{6, 12, 0}));
        EXPECT_EQ(a.timebases(), repeated({9, 18}, 9));
    }
}

// ---------------------------------------------------------------- timebase phase

constexpr uint32_t kNone = analysis::kNoPeriod;

// A capture whose display at `timebase` has the period given. Timebase 9
// shows 2.5 display points per sample; slower timebases show the record.
Samples showingPeriod(uint32_t period, uint16_t timebase) {
    if (period == kNone) return singleStep();
    if (timebase <= 9) return square(period * 2 / 5, 200);
    return square(period, 500);
}

// The script is what it says: the capture's display measures the period.
void expectDisplayPeriod(const Samples &capture, uint16_t timebase, uint16_t source,
                         uint32_t period) {
    const CaptureSetup setup{source, 2, timebase, 0, kShortRecord, 0};
    Samples record = capture;
    record.resize(kBufferSamples, capture.back());
    Samples display(kBufferSamples);
    sdChannelDataBuffer(&setup, 1, display.data(), record.data());
    EXPECT_EQ(analysis::measurePeriod(MeasuredSamples{display.data(), MeasuredSamples::extent}),
              period)
        << "the scripted capture at timebase " << timebase;
}

struct TimebaseCase {
    const char *name;
    int channel;
    std::vector<uint32_t> periods;    // of the display, per round
    std::vector<uint16_t> timebases;  // of the rounds' trials
    uint16_t timeIndex;
};

TEST(AutosetTimebase, StepsTowardsTwoToFiveThousandSamplesAPeriod) {
    const TimebaseCase cases[] = {
        {"CH1: 8, 16, 20, 18, 18, 18", 1, {8000, 8000, 1000, 3000, 3000}, {9, 17, 19, 19, 19}, 18},
        {"CH2: 8, 15, 19, 16 and the end at 3000",
         2,
         {8000, 8000, 1000, 3000},
         {9, 16, 19, 17},
         16},
        {"CH1 without a period rises to 24",
         1,
         {kNone, kNone, kNone, kNone, kNone},
         {9, 17, 19, 19, 19},
         24},
        {"CH2 without a period rises to 24",
         2,
         {kNone, kNone, kNone, kNone, kNone},
         {9, 16, 19, 19, 19},
         24},
        {"CH1: 2000 and 5000 keep the index, 5001 and 1999 do not",
         1,
         {8000, 2000, 5000, 5001, 1999},
         {9, 17, 17, 17, 18},
         16},
        {"CH2: 2000 ends the phase at once", 2, {2000}, {9}, 8},
        {"CH2: 5000 ends the phase", 2, {8000, 5000}, {9, 16}, 15},
    };
    for (const TimebaseCase &c : cases) {
        SCOPED_TRACE(c.name);
        Autoset a;
        flagOf(a.settings, c.channel) = 1;
        const uint16_t source = c.channel == 1 ? 0 : 1;
        std::vector<Trial> trials(2, onChannel(c.channel, swinging(100)));
        for (std::size_t n = 0; n < c.periods.size(); ++n) {
            Samples capture = showingPeriod(c.periods[n], c.timebases[n]);
            expectDisplayPeriod(capture, c.timebases[n], source, c.periods[n]);
            trials.push_back(onChannel(c.channel, std::move(capture)));
        }
        script(a.scope, trials);
        EXPECT_EQ(a.run(), 1);
        std::vector<uint16_t> timebases{9, 18};
        timebases.insert(timebases.end(), c.timebases.begin(), c.timebases.end());
        EXPECT_EQ(a.timebases(), timebases);
        EXPECT_EQ(resultOf(a.settings, c.channel), (ChannelResult{8, c.timeIndex, 1}));
        EXPECT_EQ(a.setup.triggerSource, source);
        EXPECT_EQ(a.setup.timebase, c.timebases.back());
        expectTrialShapes(a.scope, trials.size());
    }
}

TEST(AutosetTimebase, PhasesRunInTheOrderCh1RangeCh2RangeCh1TimebaseCh2Timebase) {
    Autoset a;
    a.settings.ch1Autoset = 1;
    a.settings.ch2Autoset = 1;
    // Each range phase ends at 8 at once; each timebase trial at timebase 9
    // shows 3000 samples a period, which keeps CH1's index for five rounds
    // and ends CH2's phase in its first.
    const Samples wide = swinging(100);
    const Samples fitting = showingPeriod(3000, 9);
    std::vector<Trial> trials{{wide, flat()}, {wide, flat()}, {flat(), wide}, {flat(), wide}};
    for (int n = 0; n < 5; ++n) trials.push_back({fitting, flat()});
    trials.push_back({flat(), fitting});
    script(a.scope, trials);
    EXPECT_EQ(a.run(), 1);
    EXPECT_EQ(
        a.trials(),
        (std::vector<TrialTiming>{
            {0, 9}, {0, 18}, {1, 9}, {1, 18}, {0, 9}, {0, 9}, {0, 9}, {0, 9}, {0, 9}, {1, 9}}));
    EXPECT_EQ(resultOf(a.settings, 1), (ChannelResult{8, 8, 1}));
    EXPECT_EQ(resultOf(a.settings, 2), (ChannelResult{8, 8, 1}));
    EXPECT_EQ(a.setup.triggerSource, 1);
    EXPECT_EQ(a.setup.timebase, 9);
}

// ---------------------------------------------------------------- refused calls

TEST(Autoset, RefusesNullRecordsWithoutSendingOrWriting) {
    for (int missing = 0; missing < 5; ++missing) {
        SCOPED_TRACE(missing);
        Autoset a;
        a.settings.ch1Autoset = 1;
        const AutosetSettings settingsBefore = a.settings;
        const CaptureSetup setupBefore = a.setup;
        const ChannelPositions positionsBefore = a.positions;
        EXPECT_EQ(
            sdAutoset(kUnit, missing == 0 ? nullptr : &a.setup,
                      missing == 1 ? nullptr : &a.settings, missing == 2 ? nullptr : &a.trigger,
                      missing == 3 ? nullptr : &a.positions, missing == 4 ? nullptr : kLevelTable),
            0);
        EXPECT_TRUE(a.scope.driver.events().empty());
        EXPECT_EQ(std::memcmp(&a.settings, &settingsBefore, sizeof settingsBefore), 0);
        EXPECT_EQ(std::memcmp(&a.setup, &setupBefore, sizeof setupBefore), 0);
        EXPECT_EQ(std::memcmp(&a.positions, &positionsBefore, sizeof positionsBefore), 0);
    }
}

TEST(Autoset, WithoutWorkingMemoryReturnsZeroAndDoesNothing) {
    // Refuse the first, then the last of the four buffers; the ones already
    // granted must be released (the sanitizer build checks for leaks).
    for (const int granted : {0, 3}) {
        SCOPED_TRACE(granted);
        Autoset a;
        a.settings.ch1Autoset = 1;
        const AutosetSettings settingsBefore = a.settings;
        const ChannelPositions positionsBefore = a.positions;
        uint16_t result = 0;
        {
            const AllocationRefusal refusal(kWorkingBytes, granted);
            result = a.run();
            ASSERT_EQ(refusal.refused(), 1) << "autoset's working memory did not come from new[]";
        }
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(a.scope.driver.events().empty());
        EXPECT_EQ(std::memcmp(&a.settings, &settingsBefore, sizeof settingsBefore), 0);
        EXPECT_EQ(std::memcmp(&a.positions, &positionsBefore, sizeof positionsBefore), 0);
    }
}

TEST(Autoset, AbsentUnitStillRunsItsRoundsAndReturnsOne) {
    Autoset a;
    a.scope.driver.unplugUnit(kUnit);
    a.settings.ch1Autoset = 1;
    a.settings.ch2Autoset = 1;
    EXPECT_EQ(a.run(), 1);
    // Nothing is read, so nothing swings: no signal on either channel.
    EXPECT_EQ(resultOf(a.settings, 1), (ChannelResult{6, 12, 0}));
    EXPECT_EQ(resultOf(a.settings, 2), (ChannelResult{6, 12, 0}));
    // Two range phases down to index 0: 36 trials, each with its pause (and
    // the relay switching of the front end pauses as well).
    const auto pauses = a.scope.driver.sleeps();
    EXPECT_GE(pauses.size(), 36u);
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 50u), pauses.size());
    EXPECT_EQ(std::memcmp(&a.positions, &kEndPositions, sizeof kEndPositions), 0);
}

// ---------------------------------------------------------------- measurements

MeasuredSamples measured(const Samples &samples) {
    return MeasuredSamples{samples.data(), MeasuredSamples::extent};
}

TEST(AutosetMeasurements, PeriodFromFallingEdgeToFallingEdge) {
    // 50 up to entry 400, then 500 entries at 200 and 500 at 50 in turn:
    // falling edges at 901 and 1901.
    Samples samples(kShortSamples);
    for (uint32_t i = 0; i < kShortSamples; ++i)
        samples[i] = i <= 400 ? 50 : ((i - 401) / 500 % 2 == 0 ? 200 : 50);
    EXPECT_EQ(analysis::measurePeriod(measured(samples)), 1000u);

    EXPECT_EQ(analysis::measurePeriod(measured(flat(77))), kNone);
    EXPECT_EQ(analysis::measurePeriod(measured(singleStep())), kNone);
}

TEST(AutosetMeasurements, PeriodLevelSwitchesOnlyBeyondSixFromTheMiddle) {
    // 50 and 200, middle 125, falling edges at 500 and 3500. One sample in
    // the high half at 2500 or the low half at 1000 switches the level only
    // below 119 or above 131.
    struct Case {
        uint32_t at;
        uint16_t value;
        uint32_t period;
    };
    for (const Case c : {Case{2500, 118, 2000}, Case{2500, 119, 3000}, Case{1000, 132, 501},
                         Case{1000, 131, 3000}}) {
        Samples samples = square(3000, 500, 50, 200);
        samples[c.at] = c.value;
        EXPECT_EQ(analysis::measurePeriod(measured(samples)), c.period)
            << c.value << " at " << c.at;
    }
}

TEST(AutosetMeasurements, PeriodLevelStartsFromEntryZero) {
    // 50 from entry 1 to 1000, then 1000 entries at 200 and 1000 at 50 in
    // turn. Entry 0 above the middle (125) makes entry 101 a falling edge.
    struct Case {
        uint16_t first;
        uint32_t period;
    };
    for (const Case c : {Case{200, 1900}, Case{126, 1900}, Case{125, 2000}, Case{50, 2000}}) {
        Samples samples(kShortSamples);
        for (uint32_t i = 0; i < kShortSamples; ++i)
            samples[i] = i <= 1000 || (i - 1001) / 1000 % 2 == 1 ? 50 : 200;
        samples[0] = c.first;
        EXPECT_EQ(analysis::measurePeriod(measured(samples)), c.period) << "entry 0 " << c.first;
    }
}

TEST(AutosetMeasurements, SwingOverEntriesHundredTo9899) {
    Samples samples = flat(100);
    samples[99] = 255;
    samples[9900] = 0;
    EXPECT_EQ(analysis::findPeakToPeak(measured(samples)), 0);
    samples[100] = 180;
    samples[9899] = 30;
    EXPECT_EQ(analysis::findPeakToPeak(measured(samples)), 150);
    // The smallest starts from 255: samples above the scale all count as 255.
    EXPECT_EQ(analysis::findPeakToPeak(measured(flat(300))), 45);
}

// ---------------------------------------------------------------- simulator

// The demo's signals: a 1 kHz sine of 1 V peak on CH1 and a 5 kHz square of
// 0.5 V peak on CH2. After autoset, a capture at the chosen ranges and
// timebases swings more than two divisions and shows a period of 2000 to
// 5000 samples on each channel.
TEST(AutosetSimulated, ChoosesRangesAndTimebasesThatShowTheSignals) {
    simtest::SimScope simulator;
    ASSERT_EQ(simulator.setSignal(0, SCOPESIM_SINE, 1000.0, 1.0), 1);
    ASSERT_EQ(simulator.setSignal(1, SCOPESIM_SQUARE, 5000.0, 0.5), 1);
    uint16_t levels[instrument::kLevelEntries] = {};
    ASSERT_EQ(sdGetChannelLevel(0, levels, instrument::kLevelEntries), 1);

    CaptureSetup setup{0, 2, 16, 50, kShortRecord, 0};
    AutosetSettings settings{0, 0, 0, 0, 0, 0, 0, 1, 1};
    TriggerSettings trigger{0, 0, 0, 0, 0};
    ChannelPositions positions{};
    ASSERT_EQ(sdAutoset(0, &setup, &settings, &trigger, &positions, levels), 1);
    EXPECT_EQ(settings.ch1Autoset, 1);
    EXPECT_EQ(settings.ch2Autoset, 1);

    for (const int channel : {1, 2}) {
        SCOPED_TRACE(channel);
        simtest::Acquisition acquisition;
        acquisition.ch1Volt = settings.ch1VoltIndex;
        acquisition.ch2Volt = settings.ch2VoltIndex;
        acquisition.setup = {
            static_cast<uint16_t>(channel - 1),
            2,
            static_cast<uint16_t>((channel == 1 ? settings.ch1TimeIndex : settings.ch2TimeIndex) +
                                  1),
            0,
            0,
            0};
        acquisition.positions = kTrialPositions;
        const simtest::Channels read = simulator.acquire(acquisition);
        ASSERT_EQ(read.status, 1);
        const auto &samples = channel == 1 ? read.ch1 : read.ch2;
        EXPECT_GT(simtest::peakToPeak(samples, 100, 9900), 64);
        const double middle = simtest::midLevel(samples, 100, 9900);
        const auto crossings = simtest::risingCrossings(samples, middle, 6, 0, kShortSamples);
        ASSERT_GE(crossings.size(), 2u);
        const double period =
            (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
        // A period of whole samples may lie on either bound.
        EXPECT_GE(period, 2000.0 - 1e-6);
        EXPECT_LE(period, 5000.0 + 1e-6);
    }
}

}  // namespace
}  // namespace scope::test
