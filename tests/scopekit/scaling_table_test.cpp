// The calibrated read's scaling against a straightforward reference: the
// record as dsoGetChannelData delivers it, each sample scaled by the formula
// one by one, clamped, entry 1 copied into entry 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/instrument.h"
#include "scope/scopekit.h"
#include "scope/scopelink.h"
#include "tests/kit/caller_words.h"
#include "tests/kit/level_table.h"
#include "tests/kit/sdk_scope.h"

namespace scope::test {
namespace {

// Words added behind the record in both caller buffers. They are compared with the rest, so a
// write past the record's end fails the test.
constexpr uint32_t kGuard = 8;

uint16_t referenceScaled(int16_t sample, uint16_t position, float gain) {
    const double reference = instrument::kSampleMax - position;
    const double scaled =
        (sample + position - instrument::kSampleMax) * static_cast<double>(gain) + reference;
    // Both limits are tested before the cast, since converting a negative or too large double to
    // uint16_t is undefined. Fractions are cut off, not rounded.
    if (scaled >= instrument::kSampleMax) return instrument::kSampleMax;
    if (scaled < 1.0) return instrument::kSampleMin;
    return static_cast<uint16_t>(scaled);
}

// For a channel whose record is not scaled by this read. The word is taken as signed, so 0xFFEF
// counts as -17 and ends at the lower limit instead of the upper one.
uint16_t referenceClamped(int16_t sample) {
    return static_cast<uint16_t>(
        std::clamp<int>(sample, instrument::kSampleMin, instrument::kSampleMax));
}

// Calibrates the first `samples` words in place and leaves the words behind them alone. Running it
// twice on one buffer would apply the gain twice.
void referenceCalibrate(std::vector<uint16_t> &buffer, uint32_t samples, bool scale,
                        uint16_t position, float gain) {
    for (uint32_t i = 1; i < samples; ++i) {
        const auto s = static_cast<int16_t>(buffer[i]);
        buffer[i] = scale ? referenceScaled(s, position, gain) : referenceClamped(s);
    }
    // Comes after the loop so that entry 0 receives the finished value of entry 1; whatever entry
    // 0 held before is dropped.
    buffer[0] = buffer[1];
}

// The narrowing to float is part of the reference: 1.2f is slightly more than 1.2, and with
// fractions cut off such a difference can move a result by one count.
float gainOf(uint16_t level) { return static_cast<float>(level * instrument::kGainUnit); }

// One combination of unit speed, setup, gains and calibration byte. The same byte is used for both
// channels, and describe() names the whole combination when a comparison fails.
struct Case {
    bool highSpeed;
    uint16_t recordLength;  // the SDK's code
    uint16_t timebase;
    uint16_t channelMode;
    uint16_t alternateTrigger;
    uint16_t triggerPosition;
    uint16_t ch1Gain;  // in units of 0.0001
    uint16_t ch2Gain;
    uint16_t ch1Position;
    uint16_t ch2Position;
    uint8_t cal;

    uint32_t samples() const { return recordLength == kShortRecord ? kShortSamples : kLongSamples; }
    std::string describe() const {
        std::ostringstream out;
        out << "fast " << highSpeed << " record " << recordLength << " tb " << timebase << " mode "
            << channelMode << " alt " << alternateTrigger << " tp " << triggerPosition << " gains "
            << ch1Gain << "/" << ch2Gain << " pos " << ch1Position << "/" << ch2Position << " cal "
            << int{cal};
        return out.str();
    }
};

using WordSource = uint16_t (*)(std::mt19937 &);

// The words a readout stores about positions 0 to 255 are -17 to 272, the
// scaling table's range; these are that range and a few words either side.
uint16_t wordAtTheTableEdges(std::mt19937 &rng) {
    if (rng() % 4 == 0) return callerWord(rng);
    // Negative words are stored as their low 16 bits, so -20 becomes 0xFFEC. About a quarter of
    // the words come from callerWord instead.
    return static_cast<uint16_t>(std::uniform_int_distribution<int>(-20, 275)(rng));
}

std::vector<uint16_t> randomWords(std::mt19937 &rng, uint32_t count, WordSource source) {
    std::vector<uint16_t> words(count);
    for (auto &w : words) w = source(rng);
    return words;
}

std::vector<uint8_t> randomStream(std::mt19937 &rng, uint32_t bytes) {
    // Draws uint32_t and narrows afterwards, because uniform_int_distribution is not defined for
    // 8-bit types.
    std::uniform_int_distribution<uint32_t> byte(0, 255);
    std::vector<uint8_t> stream(bytes);
    for (auto &b : stream) b = static_cast<uint8_t>(byte(rng));
    return stream;
}

// Reads one completed capture through sdGetData, then decodes the same stream
// with dsoGetChannelData under the setup the read used and scales it by the
// reference.
void checkAgainstReference(const Case &c, std::mt19937 &rng, WordSource source = callerWord) {
    SdkScope scope;
    scope.driver.setHighSpeed(c.highSpeed);
    scope.loadGains(0, c.ch1Gain, c.ch2Gain);
    const uint32_t n = c.samples();
    // The slow readout reads 256 pairs whatever the record.
    const uint32_t streamBytes = c.timebase > instrument::kLastFullRecordTimebase
                                     ? 2 * instrument::kSlowReadoutSamples
                                     : 2 * n;
    const std::vector<uint8_t> stream = randomStream(rng, streamBytes);
    scope.driver.appendBulkStream(stream);
    // Caller buffers with any values: entries the readout leaves in
    // place reach the scaling as they are.
    std::vector<uint16_t> ch1 = randomWords(rng, n + kGuard, source);
    std::vector<uint16_t> ch2 = randomWords(rng, n + kGuard, source);
    // Copied before the read, so that both decodings start from the same leftovers in entries the
    // readout does not write.
    std::vector<uint16_t> expected1 = ch1, expected2 = ch2;

    CaptureSetup setup{
        0, c.channelMode, c.timebase, c.triggerPosition, c.recordLength, c.alternateTrigger};
    const ChannelPositions positions{c.ch1Position, c.ch2Position, 128, 128, 128};
    const TriggerSettings trigger{};
    scope.readCompleted(0, setup, positions, ch1, ch2, trigger, kLevelTable, c.cal, c.cal);

    // The alternate step has rewritten the source and mode the read used.
    CaptureSetup deviceSetup = setup;
    // dsoGetChannelData takes other record length codes than sdGetData: 0 for the short record and
    // 3 for the long one.
    deviceSetup.recordLength = c.recordLength == kShortRecord ? 0 : 3;
    // The first read has consumed the stream, so the same bytes are queued again for the direct
    // decoding.
    scope.driver.appendBulkStream(stream);
    ASSERT_EQ(dsoGetChannelData(0, expected1.data(), expected2.data(), &deviceSetup, &positions, 0,
                                c.cal, c.cal),
              1)
        << c.describe();
    // With alternate trigger on, only the channel that triggered this capture is scaled. The
    // source has already moved on to the next one, so source 1 now means that CH1's record was
    // just read, and CH2 is merely clamped.
    const bool scale1 = setup.alternateTrigger == 0 || setup.triggerSource == 1;
    const bool scale2 = setup.alternateTrigger == 0 || setup.triggerSource == 0;
    referenceCalibrate(expected1, n, scale1, c.ch1Position, gainOf(c.ch1Gain));
    referenceCalibrate(expected2, n, scale2, c.ch2Position, gainOf(c.ch2Gain));
    ASSERT_EQ(ch1, expected1) << c.describe();
    ASSERT_EQ(ch2, expected2) << c.describe();
}

constexpr uint16_t kPositions[] = {0, 1, 128, 254, 255, 37, 201, 77, 300};
constexpr uint16_t kTriggerPositions[] = {0, 1, 50, 99, 100, 33};
constexpr uint8_t kCalibrations[] = {0, 3, 10, 14, 20};
struct GainPair {
    uint16_t ch1;
    uint16_t ch2;
};
// The two unequal pairs mirror each other, so applying one channel's gain to the other shows up.
constexpr GainPair kGains[] = {{10000, 10000}, {12000, 8000}, {8000, 12000}};

TEST(ScalingTable, CalibratedReadMatchesTheReference) {
    std::mt19937 rng(1224);
    std::size_t draw = 0;
    for (const GainPair gains : kGains)
        for (const bool highSpeed : {true, false})
            for (const uint16_t record : {kShortRecord, kLongRecord})
                for (const uint16_t timebase : {uint16_t{5}, uint16_t{15}, uint16_t{30}})
                    for (uint16_t mode = 0; mode < 4; ++mode)
                        for (const uint16_t alternate : {uint16_t{0}, uint16_t{1}}) {
                            // The nested loops cross speed, record, timebase, mode and alternate
                            // trigger for each gain pair, 288 cases in all. The remaining values
                            // are picked by the running number: case 2 takes position 128 for CH1,
                            // entry (2 / 2 + 3) = 4 or 255 for CH2, and trigger position 50.
                            const std::size_t k = draw++;
                            const Case c{highSpeed,
                                         record,
                                         timebase,
                                         mode,
                                         alternate,
                                         kTriggerPositions[k % std::size(kTriggerPositions)],
                                         gains.ch1,
                                         gains.ch2,
                                         kPositions[k % std::size(kPositions)],
                                         kPositions[(k / 2 + 3) % std::size(kPositions)],
                                         kCalibrations[k % std::size(kCalibrations)]};
                            checkAgainstReference(c, rng);
                            // A failed ASSERT leaves only the helper it stands in, so the loops
                            // have to stop themselves.
                            if (HasFatalFailure()) return;
                        }
}

// Every channel position, and some beyond 255 whose words leave the table,
// with every calibration byte, over caller buffers that hold the table's
// range and the words just outside it.
TEST(ScalingTable, EveryPositionAndCalibrationByteMatchesTheReference) {
    // The fixed seed makes a failing case come back with the same words on the next run.
    std::mt19937 rng(2024);
    std::vector<uint16_t> positions;
    for (uint16_t p = 0; p <= 255; ++p) positions.push_back(p);
    for (const int p : {256, 257, 272, 300, 1000, 65535})
        positions.push_back(static_cast<uint16_t>(p));
    const uint16_t timebases[] = {5, 15, 30, 10};
    std::size_t draw = 0;
    for (const uint16_t position : positions) {
        const std::size_t k = draw++;
        const GainPair gains = kGains[k % std::size(kGains)];
        // Position and calibration byte advance together and are not crossed: byte 0 meets
        // position 0, then 21, then 42. CH2 runs the other way, so position 6 is paired with 249,
        // and 300, taken as 44, with 211.
        const Case c{k % 2 == 0,
                     k % 3 == 0 ? kLongRecord : kShortRecord,
                     timebases[k % std::size(timebases)],
                     static_cast<uint16_t>(k % 4),
                     static_cast<uint16_t>(k % 7 == 0 ? 1 : 0),
                     kTriggerPositions[k % std::size(kTriggerPositions)],
                     gains.ch1,
                     gains.ch2,
                     position,
                     static_cast<uint16_t>(255 - position % 256),
                     static_cast<uint8_t>(k % 21)};
        checkAgainstReference(c, rng, wordAtTheTableEdges);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace scope::test
