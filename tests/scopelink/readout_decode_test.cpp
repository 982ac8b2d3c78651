// The readout's placement and vertical expansion against a straightforward
// reference decode of the same stream: place first, then expand every entry by
// the formula. Every readout, mode, transfer size and record, with random
// streams and caller buffers holding values of any 16 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/instrument.h"
#include "scope/scopelink.h"
#include "tests/kit/caller_words.h"
#include "tests/kit/recording_driver.h"

namespace scope::test {
namespace {

// One word per sample and channel. In these tests both buffers are longer than the record by
// kGuard words.
struct Buffers {
    std::vector<uint16_t> ch1;
    std::vector<uint16_t> ch2;
};

struct Case {
    // Used for one decision: 512 makes the driver report high speed, another value does not. The
    // tests use 512 and 64, the USB bulk packet sizes at high and full speed.
    uint32_t transferSize;
    bool longRecord;
    uint16_t channelMode;
    // Three cases matter. 0 expands both buffers, 1 also changes how samples are placed, and
    // another value is placed like 0 but expands at most one buffer.
    uint16_t alternateTrigger;
    uint16_t triggerSource;
    uint16_t timebase;
    uint16_t triggerPosition;
    uint16_t ch1Position;
    uint16_t ch2Position;
    uint16_t ch1Cal;
    uint16_t ch2Cal;
    // Counted in samples and kept below samples(), which the index arithmetic of the reference
    // decoders relies on.
    uint32_t address;  // binary; sent Gray-coded

    uint32_t samples() const {
        return longRecord ? instrument::kLongRecordSamples : instrument::kShortRecordSamples;
    }
    // The fields go in by position and in another order than in Case: the trigger source comes
    // first, and the record length becomes 3 or 0 in the fifth place.
    CaptureSetup setup() const {
        return {triggerSource,
                channelMode,
                timebase,
                triggerPosition,
                static_cast<uint16_t>(longRecord ? 3 : 0),
                alternateTrigger};
    }
    std::string describe() const {
        std::ostringstream out;
        out << "T " << transferSize << " long " << longRecord << " mode " << channelMode << " alt "
            << alternateTrigger << " src " << triggerSource << " tb " << timebase << " tp "
            << triggerPosition << " pos " << ch1Position << "/" << ch2Position << " cal " << ch1Cal
            << "/" << ch2Cal << " L " << address;
        return out.str();
    }
};

// ---------------------------------------------------------------- reference

enum class Readout { Slow, TwoChannel, SingleChannel };

// The slow test comes first and overrides every mode. At interleaved timebases mode 2 still gives
// the two-channel readout unless alternateTrigger is exactly 1; a value of 2 does not count as
// alternating here.
Readout readoutOf(const CaptureSetup &setup) {
    if (setup.timebase > instrument::kLastFullRecordTimebase) return Readout::Slow;
    if (setup.timebase <= instrument::kLastInterleavedTimebase &&
        (setup.alternateTrigger == 1 || setup.channelMode != 2))
        return Readout::SingleChannel;
    return Readout::TwoChannel;
}

// The slow readout has a fixed size whatever the record length. The others take two bytes per
// sample of the record, which in the single-channel case all belong to one channel.
uint32_t streamBytesOf(const Case &c) {
    return readoutOf(c.setup()) == Readout::Slow ? 2 * instrument::kSlowReadoutSamples
                                                 : 2 * c.samples();
}

// Values up to 10 are subtracted, larger ones add v - 10. With v = 3, 200 becomes 197 and 2
// becomes 0, but 255 stays 255. With v = 14 the offset is 4: 250 becomes 254, 251 and above become
// 255, and samples below 4 become 0 even though the offset is added. Extrapolated words that
// wrapped below zero are large here and also end at 255.
uint16_t referenceCorrect(uint16_t sample, uint16_t v) {
    const int x = sample;
    if (v <= 10) {
        if (x < v) return 0;
        return x >= 255 ? 255 : static_cast<uint16_t>(x - v);
    }
    const int f = v - 10;
    if (x < f) return 0;
    return x >= 255 - f ? 255 : static_cast<uint16_t>(x + f);
}

void referenceExpand(std::vector<uint16_t> &buffer, uint32_t count, uint16_t position) {
    const int r = position;
    for (uint32_t k = 0; k < count; ++k) {
        // The word is read as signed, so a start extrapolated below zero stays negative, while the
        // position is taken as unsigned. The division cuts toward zero: around position 128, 188
        // becomes 192, 68 becomes 64 and 127 stays 127. Nothing is clamped, so 255 at position 0
        // gives 272.
        const int s = static_cast<int16_t>(buffer[k]);
        buffer[k] = static_cast<uint16_t>((s - r) * 64 / 60 + r);
    }
}

// Even bytes are CH2 and odd bytes CH1, with no rotation by the address. Just the first
// kSlowReadoutSamples words are written. The rest keep the caller's values, which are expanded
// later all the same.
void referenceSlow(const std::vector<uint8_t> &stream, Buffers &out) {
    for (uint32_t n = 0; n < instrument::kSlowReadoutSamples; ++n) {
        out.ch2[n] = stream[2 * n];
        out.ch1[n] = stream[2 * n + 1];
    }
}

void referenceTwoChannel(const std::vector<uint8_t> &stream, const Case &c, Buffers &out) {
    const uint32_t n = c.samples();
    const bool alternate = c.alternateTrigger == 1;
    const bool ch2Only = alternate && c.triggerSource == 0;
    const bool ch1Only = alternate && c.triggerSource == 1;
    // The extra step of one sample applies only when a single channel is taken. With
    // alternateTrigger 1 and trigger source 2 both buffers are filled and there is no lag.
    const uint32_t lag = ch1Only || ch2Only ? 1 : 0;
    for (uint32_t p = 0; p < n; ++p) {
        // Adding 2 * n keeps the unsigned difference from going below zero, as address plus lag is
        // at most n. With address 5 and no lag, sample 5 lands at index 0 and sample 0 at n - 5;
        // with lag 1, sample 6 lands at index 0.
        const uint32_t index = (p + 2 * n - c.address - lag) % n;
        if (!ch1Only) out.ch2[index] = stream[2 * p];
        if (!ch2Only) out.ch1[index] = stream[2 * p + 1];
    }
}

void referenceSingleChannel(const std::vector<uint8_t> &stream, const Case &c, Buffers &out) {
    const uint32_t n = c.samples();
    const uint32_t length = 2 * n;
    std::vector<uint16_t> w(length);
    // The address counts samples of two bytes, so the stream is turned by twice as much. With
    // address 3, byte 6 becomes w[0] and byte 0 becomes w[length - 6]. The even shift keeps even
    // bytes at even places.
    for (uint32_t b = 0; b < length; ++b) w[(b + length - 2 * c.address) % length] = stream[b];
    const uint16_t p = c.triggerPosition;
    // s is the trigger place in the n output words and s2 its place in the 2 * n stream words. The
    // window starts at s2 - s, so the trigger keeps its place in the output. At p = 100 this
    // leaves the last n words. Each is cut to a whole number first: if p percent of n were 10.6, s
    // is 10, s2 is 21 and the start is 11.
    uint32_t s = 0, s2 = 0;
    if (p == 100) {
        s = n - 1;
        s2 = length - 1;
    } else {
        s = static_cast<uint32_t>(p * (n / 100.0));
        s2 = static_cast<uint32_t>(p * (length / 100.0));
    }
    // At p = 0 the window begins with the first two words, which are replaced by the line through
    // w[2] and w[3]. For 200 and 10 they become 580 and 390. For 0 and 255 they are -510 and -255,
    // stored as 65026 and 65281. This comes before the swap and correction, so one of the two is
    // corrected as well.
    if (p == 0) {
        const uint16_t w2 = w[2], w3 = w[3];
        w[1] = static_cast<uint16_t>(2 * w2 - w3);
        w[0] = static_cast<uint16_t>(3 * w2 - 2 * w3);
    }
    const bool alternate = c.alternateTrigger == 1;
    const bool modeZero = c.channelMode == 0;
    // Without alternating, mode 0 goes to CH1 and the other modes to CH2; alternating turns this
    // around. The calibration value follows the destination.
    const bool toCh1 = alternate ? !modeZero : modeZero;
    const uint16_t cal = toCh1 ? c.ch1Cal : c.ch2Cal;
    const uint32_t correctedParity = toCh1 ? 0 : 1;  // even byte for CH1, odd for CH2
    std::vector<uint16_t> x(length);
    // The words of a pair change places, so x[0] comes from w[1] and x[1] from w[0]. One of the
    // two is corrected and the other passes through: for CH1 it is x[2 * j + 1], which holds the
    // even byte.
    for (uint32_t j = 0; j < n; ++j) {
        x[2 * j] = w[2 * j + 1];
        x[2 * j + 1] = w[2 * j];
        if (correctedParity == 1)
            x[2 * j] = referenceCorrect(x[2 * j], cal);
        else
            x[2 * j + 1] = referenceCorrect(x[2 * j + 1], cal);
    }
    auto &destination = toCh1 ? out.ch1 : out.ch2;
    for (uint32_t i = 0; i < n; ++i) destination[i] = x[s2 - s + i];
}

// The caller's buffers come in by value, so words that no readout fills keep their old contents
// and are expanded along with the rest. Placing and then expanding must stay in this order.
Buffers referenceDecode(const std::vector<uint8_t> &stream, const Case &c, Buffers out) {
    switch (readoutOf(c.setup())) {
    case Readout::Slow: referenceSlow(stream, out); break;
    case Readout::TwoChannel: referenceTwoChannel(stream, c, out); break;
    case Readout::SingleChannel: referenceSingleChannel(stream, c, out); break;
    }
    // With alternateTrigger set, the trigger source alone picks the buffer to expand. That need
    // not be the one just filled: mode 0 with source 1 in the single-channel readout fills CH2 but
    // expands CH1. Source 2 expands neither.
    const bool ch1 = c.alternateTrigger == 0 || c.triggerSource == 1;
    const bool ch2 = c.alternateTrigger == 0 || c.triggerSource == 0;
    if (ch1) referenceExpand(out.ch1, c.samples(), c.ch1Position);
    if (ch2) referenceExpand(out.ch2, c.samples(), c.ch2Position);
    return out;
}

// ---------------------------------------------------------------- harness

uint32_t gray(uint32_t binary) { return binary ^ (binary >> 1); }

// Words past the record in both buffers. The comparison takes in the whole vectors, so a decoder
// that writes or expands beyond the record fails.
constexpr uint32_t kGuard = 8;

// Caller buffers of any values, a guard tail included.
Buffers randomBuffers(std::mt19937 &rng, uint32_t samples) {
    Buffers b;
    for (uint32_t k = 0; k < samples + kGuard; ++k) {
        b.ch1.push_back(callerWord(rng));
        b.ch2.push_back(callerWord(rng));
    }
    return b;
}

std::vector<uint8_t> randomStream(std::mt19937 &rng, uint32_t bytes) {
    // The standard does not allow uint8_t as the type of this distribution, hence the wider type
    // and the cast.
    std::uniform_int_distribution<uint32_t> byte(0, 255);
    std::vector<uint8_t> stream(bytes);
    for (auto &b : stream) b = static_cast<uint8_t>(byte(rng));
    return stream;
}

void checkAgainstReference(const Case &c, std::mt19937 &rng) {
    const std::vector<uint8_t> stream = randomStream(rng, streamBytesOf(c));
    Buffers actual = randomBuffers(rng, c.samples());
    // The reference runs first and on a copy, because the call under test decodes into actual in
    // place and would destroy the starting contents.
    const Buffers expected = referenceDecode(stream, c, actual);

    RecordingDriver driver;
    driver.setHighSpeed(c.transferSize == 512);
    driver.appendBulkStream(stream);
    const CaptureSetup setup = c.setup();
    const ChannelPositions positions{c.ch1Position, c.ch2Position, 0, 0, 0};
    // ASSERT leaves just this function, so callers have to look at HasFatalFailure themselves to
    // stop.
    ASSERT_EQ(dsoGetChannelData(0, actual.ch1.data(), actual.ch2.data(), &setup, &positions,
                                gray(c.address), c.ch1Cal, c.ch2Cal),
              1)
        << c.describe();
    ASSERT_EQ(actual.ch1, expected.ch1) << c.describe();
    ASSERT_EQ(actual.ch2, expected.ch2) << c.describe();
}

constexpr uint16_t kPositions[] = {0, 1, 128, 254, 255, 37, 201, 77, 1000, 65535};
// 0, 3 and 10 are on the subtracting side of the correction, 14 and 20 on the adding side.
constexpr uint16_t kCalibrations[] = {0, 3, 10, 14, 20};
constexpr uint16_t kTriggerPositions[] = {0, 1, 50, 99, 100, 33, 77};

struct ModeVariant {
    uint16_t channelMode;
    uint16_t alternateTrigger;
    uint16_t triggerSource;
};

// Gives 28 variants: for each of four modes, three sources with alternating off and on, plus the
// one with value 2.
std::vector<ModeVariant> modeVariants() {
    std::vector<ModeVariant> variants;
    for (uint16_t mode = 0; mode < 4; ++mode) {
        for (uint16_t source = 0; source < 3; ++source) {
            variants.push_back({mode, 0, source});
            variants.push_back({mode, 1, source});
        }
        variants.push_back({mode, 2, 0});  // non-zero but not 1: expands one buffer only
    }
    return variants;
}

// Interleaved, two-channel and slow timebases.
constexpr uint16_t kTimebases[] = {4, 10, 15, 24, 30};

TEST(ReadoutDecode, MatchesTheReferenceInEveryReadoutAndMode) {
    // One generator serves all 560 cases. The fixed seed makes runs repeatable, but adding or
    // moving a case changes the streams of those after it.
    std::mt19937 rng(20261224);
    std::size_t draw = 0;
    for (const uint32_t transfer : {512u, 64u})
        for (const bool longRecord : {false, true})
            for (const ModeVariant &mode : modeVariants())
                for (const uint16_t timebase : kTimebases) {
                    Case c{transfer,
                           longRecord,
                           mode.channelMode,
                           mode.alternateTrigger,
                           mode.triggerSource,
                           timebase,
                           0,
                           0,
                           0,
                           0,
                           0,
                           0};
                    const std::size_t k = draw++;
                    c.triggerPosition = kTriggerPositions[k % std::size(kTriggerPositions)];
                    c.ch1Position = kPositions[k % std::size(kPositions)];
                    // CH2 moves through the table at a slower pace and from another start than
                    // CH1, so the pairs vary; the first case has 0 and 255.
                    c.ch2Position = kPositions[(k / 3 + 4) % std::size(kPositions)];
                    c.ch1Cal = kCalibrations[k % std::size(kCalibrations)];
                    c.ch2Cal = kCalibrations[(k / 2 + 1) % std::size(kCalibrations)];
                    const uint32_t last = c.samples() - 1;
                    // Even draws step through the addresses where the rotation wraps at or next to
                    // an end of the record, plus one inside it. Odd draws take a random one.
                    const uint32_t addresses[] = {0, 1, last, last - 1, 12345 % c.samples()};
                    c.address = k % 2 == 0 ? addresses[(k / 2) % std::size(addresses)]
                                           : std::uniform_int_distribution<uint32_t>(0, last)(rng);
                    checkAgainstReference(c, rng);
                    if (HasFatalFailure()) return;
                }
}

// The single-channel window, its extrapolated start and the correction over
// every calibration value and trigger position, both routes of both modes.
TEST(ReadoutDecode, SingleChannelWindowsMatchTheReference) {
    std::mt19937 rng(7);
    std::size_t draw = 0;
    // The four variants fill CH1, CH2, CH1 and CH2 in turn, the first two without alternating and
    // the last two with it. In each of them the filled buffer is also expanded.
    for (const uint16_t cal : kCalibrations)
        for (const uint16_t triggerPosition : kTriggerPositions)
            for (const ModeVariant mode : {ModeVariant{0, 0, 0}, ModeVariant{1, 0, 0},
                                           ModeVariant{3, 1, 1}, ModeVariant{0, 1, 0}}) {
                const std::size_t k = draw++;
                Case c{k % 2 == 0 ? 512u : 64u,
                       k % 3 == 0,
                       mode.channelMode,
                       mode.alternateTrigger,
                       mode.triggerSource,
                       static_cast<uint16_t>(k % 11),
                       triggerPosition,
                       kPositions[k % std::size(kPositions)],
                       kPositions[(k + 5) % std::size(kPositions)],
                       cal,
                       cal,
                       0};
                c.address = std::uniform_int_distribution<uint32_t>(0, c.samples() - 1)(rng);
                checkAgainstReference(c, rng);
                if (HasFatalFailure()) return;
            }
}

// A start extrapolated from a steep edge leaves the byte range in both
// directions; such words are expanded by the formula, corrected or not.
TEST(ReadoutDecode, ExtrapolatedStartBeyondTheByteRangeMatchesTheReference) {
    std::mt19937 rng(3);
    for (const auto &[w2, w3] :
         {std::pair{0, 255}, std::pair{255, 0}, std::pair{200, 10}, std::pair{10, 200}})
        for (const uint16_t cal : kCalibrations)
            for (const uint16_t mode : {uint16_t{0}, uint16_t{1}}) {
                // Trigger position 0 turns the extrapolation on. Address 0 leaves the stream
                // unrotated, so that bytes 2 and 3 set below really are w[2] and w[3].
                Case c{512, false, mode, 0, 0, 5, 0, 128, 37, cal, cal, 0};
                std::vector<uint8_t> stream = randomStream(rng, streamBytesOf(c));
                stream[2] = static_cast<uint8_t>(w2);
                stream[3] = static_cast<uint8_t>(w3);
                Buffers actual = randomBuffers(rng, c.samples());
                // Traced for bytes 0 and 255 in mode 0: w[1] is -255, skips the correction and
                // becomes the first CH1 word. At position 128 it expands to -280, stored as 65256.
                // w[0] is corrected and ends at 255 before the expansion.
                const Buffers expected = referenceDecode(stream, c, actual);
                RecordingDriver driver;
                driver.setHighSpeed(true);
                driver.appendBulkStream(stream);
                const CaptureSetup setup = c.setup();
                const ChannelPositions positions{c.ch1Position, c.ch2Position, 0, 0, 0};
                ASSERT_EQ(dsoGetChannelData(0, actual.ch1.data(), actual.ch2.data(), &setup,
                                            &positions, 0, c.ch1Cal, c.ch2Cal),
                          1);
                EXPECT_EQ(actual.ch1, expected.ch1) << c.describe();
                EXPECT_EQ(actual.ch2, expected.ch2) << c.describe();
            }
}

// Every calibration byte at every trigger position of the single-channel
// readout, and every channel position of the pair readouts: the tables the
// placing looks its values up in are built from each of them.
TEST(ReadoutDecode, EveryCalibrationTriggerPositionAndChannelPositionMatchesTheReference) {
    std::mt19937 rng(24);
    const ModeVariant singleModes[] = {{0, 0, 0}, {1, 0, 0}, {3, 1, 1}, {0, 1, 0}};
    std::size_t draw = 0;
    for (uint16_t cal = 0; cal <= 20; ++cal)
        for (uint16_t triggerPosition = 0; triggerPosition <= 100; triggerPosition += 10) {
            const std::size_t k = draw++;
            const ModeVariant mode = singleModes[k % std::size(singleModes)];
            // The channels get cal and 20 - cal, which differ except at 10, so a decoder that
            // takes the wrong channel's value is caught.
            Case c{k % 2 == 0 ? 512u : 64u,
                   k % 3 == 0,
                   mode.channelMode,
                   mode.alternateTrigger,
                   mode.triggerSource,
                   static_cast<uint16_t>(k % 11),
                   static_cast<uint16_t>(triggerPosition + k % 10),
                   static_cast<uint16_t>(k * 37 % 256),
                   static_cast<uint16_t>(k * 101 % 256),
                   cal,
                   static_cast<uint16_t>(20 - cal),
                   0};
            // The step of 10 plus k % 10 can pass the end: at draw 21 it gives 101, which is
            // brought back to 100.
            c.triggerPosition = std::min<uint16_t>(c.triggerPosition, 100);
            c.address = std::uniform_int_distribution<uint32_t>(0, c.samples() - 1)(rng);
            checkAgainstReference(c, rng);
            if (HasFatalFailure()) return;
        }
    const uint16_t pairTimebases[] = {15, 30, 4};
    // CH1 runs up while CH2 runs down, so both meet all positions from 0 to 256, one more than a
    // byte holds, and are equal only at 128.
    for (uint32_t position = 0; position <= 256; ++position) {
        const std::size_t k = draw++;
        Case c{k % 2 == 0 ? 512u : 64u,
               k % 3 == 0,
               2,
               static_cast<uint16_t>(k % 5 == 0 ? 1 : 0),
               static_cast<uint16_t>(k % 2),
               pairTimebases[k % std::size(pairTimebases)],
               50,
               static_cast<uint16_t>(position),
               static_cast<uint16_t>(256 - position),
               0,
               0,
               0};
        c.address = std::uniform_int_distribution<uint32_t>(0, c.samples() - 1)(rng);
        checkAgainstReference(c, rng);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace scope::test
