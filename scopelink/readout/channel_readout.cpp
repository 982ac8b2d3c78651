#include "scopelink/readout/channel_readout.h"

#include <array>
#include <new>
#include <span>

#include "common/bytes.h"
#include "common/instrument.h"
#include "scope/scopelink.h"
#include "scopelink/link/call_shapes.h"

namespace scope::readout {
namespace {

using instrument::kLastFullRecordTimebase;
using instrument::kLastInterleavedTimebase;
using instrument::kLastTriggerPosition;

// What one record length means for the readout. The single-channel readout
// takes `samples` out of a sequence twice as long, from index S2 - S on, so
// that the point p per cent into the sequence (S2) lands p per cent into the
// output (S). S and S2 are truncated; 100 per cent takes the last index of
// each instead.
struct RecordShape {
    uint32_t samples;  // per channel; also the pairs of the two-channel stream
    uint32_t streamBytes;
    double windowPerPercent;
    double sequencePerPercent;
    uint32_t windowAt100;
    uint32_t sequenceAt100;
};

constexpr RecordShape recordShape(uint32_t samples) {
    return {samples, 2 * samples, samples / 100.0, 2 * samples / 100.0, samples - 1,
            2 * samples - 1};
}

constexpr std::array<RecordShape, 2> kRecords{{
    recordShape(instrument::kShortRecordSamples),  // recordLength 0
    recordShape(instrument::kLongRecordSamples),   // any other
}};

// The slow readout fetches this many pairs whatever the record.
constexpr uint32_t kSlowReadoutPairs = instrument::kSlowReadoutSamples;
constexpr uint32_t kAddressLimit = 0x80000000u;

enum class Channel { Ch1, Ch2 };
enum class PairByte { Even, Odd };

// Where the single-channel readout files its record. In alternate-trigger
// mode the setup already names the next capture, so the waiting record goes to
// the other channel. The corrected byte is the one that carries the other
// channel in two-channel operation.
struct SingleChannelRoute {
    bool alternate;
    bool channelModeZero;
    Channel destination;
    PairByte corrected;
    Channel calibration;
};

constexpr std::array<SingleChannelRoute, 4> kSingleChannelRoutes{{
    // alternate  channelMode 0  destination   corrected byte  calibration
    {false,       true,          Channel::Ch1, PairByte::Even, Channel::Ch1},
    {false,       false,         Channel::Ch2, PairByte::Odd,  Channel::Ch2},
    {true,        true,          Channel::Ch2, PairByte::Odd,  Channel::Ch2},
    {true,        false,         Channel::Ch1, PairByte::Even, Channel::Ch1},
}};

enum class Readout { Slow, TwoChannel, SingleChannel };

bool alternateOn(const CaptureSetup &setup) { return setup.alternateTrigger == 1; }

Readout chooseReadout(const CaptureSetup &setup) {
    if (setup.timebase > kLastFullRecordTimebase) return Readout::Slow;
    if (setup.timebase <= kLastInterleavedTimebase &&
        (alternateOn(setup) || setup.channelMode != 2))
        return Readout::SingleChannel;
    return Readout::TwoChannel;
}

const RecordShape &recordFor(const CaptureSetup &setup) {
    return kRecords[setup.recordLength == 0 ? 0 : 1];
}

const SingleChannelRoute &singleChannelRoute(const CaptureSetup &setup) {
    for (const auto &route : kSingleChannelRoutes)
        if (route.alternate == alternateOn(setup) &&
            route.channelModeZero == (setup.channelMode == 0))
            return route;
    return kSingleChannelRoutes[0];  // unreachable: the table covers every case
}

uint16_t *bufferOf(ChannelBuffers buffers, Channel channel) {
    return channel == Channel::Ch1 ? buffers.ch1 : buffers.ch2;
}

// Shifts a sample by the calibration offset; samples below the offset go to 0
// and samples at or near the top of the scale saturate at 255.
struct Correction {
    int offset;
    bool raises;

    uint16_t apply(uint16_t sample) const {
        const int x = sample;
        if (x < offset) return 0;
        if (!raises) return x >= 255 ? 255 : static_cast<uint16_t>(x - offset);
        return x >= 255 - offset ? 255 : static_cast<uint16_t>(x + offset);
    }
};

constexpr Correction correctionFor(uint16_t calibration) {
    if (calibration <= 10) return {calibration, false};
    return {calibration - 10, true};
}

// ---------------------------------------------------------------- staging

// Reads `total` bytes in blocks of the transfer size into the answer block and
// hands each block, with the stream offset of its first byte, to `take`. A
// short read that reports success leaves the rest of the block as the
// previous read left it. True when every read succeeded; a failed read does
// not end the stream early, so the instrument is read to the end of the record
// it was asked for and the transfers are those of a good record.
template <class Take>
bool readStream(link::Handle handle, std::span<uint8_t> block, uint32_t total, Take &&take) {
    bool everyReadSucceeded = true;
    for (uint32_t offset = 0; offset < total; offset += static_cast<uint32_t>(block.size())) {
        const bool succeeded = link::bulkRead(handle, block) != 0;
        everyReadSucceeded = everyReadSucceeded && succeeded;
        take(offset, std::span<const uint8_t>(block));
    }
    return everyReadSucceeded;
}

// The slow and two-channel readouts stage one word per pair in arrival order,
// the even byte low.
uint16_t pairWord(uint8_t even, uint8_t odd) { return static_cast<uint16_t>(even | odd << 8); }
uint8_t evenByteOf(uint16_t pair) { return static_cast<uint8_t>(pair); }
uint8_t oddByteOf(uint16_t pair) { return static_cast<uint8_t>(pair >> 8); }

bool stagePairs(link::Handle handle, std::span<uint8_t> block, std::span<uint16_t> pairs) {
    const auto total = static_cast<uint32_t>(2 * pairs.size());
    return readStream(handle, block, total, [&](uint32_t offset, std::span<const uint8_t> bytes) {
        for (std::size_t i = 0; i < bytes.size(); i += 2)
            pairs[(offset + i) / 2] = pairWord(bytes[i], bytes[i + 1]);
    });
}

// The single-channel readout stages the stream rotated by 2L bytes, one word
// per byte: W[(b - 2L) mod length] = byte b.
bool stageRotated(link::Handle handle, std::span<uint8_t> block, uint32_t start,
                  std::span<uint16_t> rotated) {
    const auto length = static_cast<uint32_t>(rotated.size());
    const uint32_t rotation = 2 * start;
    return readStream(handle, block, length, [&](uint32_t offset, std::span<const uint8_t> bytes) {
        uint32_t at = (offset + length - rotation) % length;
        for (uint8_t byte : bytes) {
            rotated[at] = byte;
            at = at + 1 == length ? 0 : at + 1;
        }
    });
}

// Staged words a readout needs from the scratch source; the slow readout's
// 256 pairs (512 bytes, as much as the answer block) stay on the stack.
std::size_t scratchWordsFor(Readout readout, const RecordShape &record) {
    switch (readout) {
    case Readout::Slow: return 0;
    case Readout::TwoChannel: return record.samples;
    case Readout::SingleChannel: return record.streamBytes;
    }
    return 0;
}

// ---------------------------------------------------------------- placing

// Which buffers a pair readout fills, and how many pairs after the trigger
// address its first entry lies.
struct PairPlacement {
    bool ch1;
    bool ch2;
    uint32_t lag;
};

// The slow readout fills both buffers in arrival order, in every mode.
constexpr PairPlacement kSlowPlacement{true, true, 0};

PairPlacement twoChannelPlacement(const CaptureSetup &setup) {
    if (alternateOn(setup) && setup.triggerSource == 0) return {false, true, 1};
    if (alternateOn(setup) && setup.triggerSource == 1) return {true, false, 1};
    return {true, true, 0};
}

// Pair n goes to entry (n - start - lag) mod the number of pairs.
void placePairs(std::span<const uint16_t> pairs, uint32_t start, PairPlacement placement,
                ChannelBuffers out) {
    const auto n = static_cast<uint32_t>(pairs.size());
    uint32_t index = (2 * n - start - placement.lag) % n;
    for (const uint16_t pair : pairs) {
        if (placement.ch2) out.ch2[index] = evenByteOf(pair);
        if (placement.ch1) out.ch1[index] = oddByteOf(pair);
        index = index + 1 == n ? 0 : index + 1;
    }
}

struct TriggerWindow {
    uint32_t window;    // S
    uint32_t sequence;  // S2
};

TriggerWindow triggerWindow(const RecordShape &record, uint16_t position) {
    if (position == kLastTriggerPosition) return {record.windowAt100, record.sequenceAt100};
    return {static_cast<uint32_t>(position * record.windowPerPercent),
            static_cast<uint32_t>(position * record.sequencePerPercent)};
}

// The first two words of a record that starts at its trigger point are
// extrapolated from the two after them.
void extrapolateStart(std::span<uint16_t> words) {
    const uint16_t w2 = words[2];
    const uint16_t w3 = words[3];
    words[1] = static_cast<uint16_t>(2 * w2 - w3);
    words[0] = static_cast<uint16_t>(3 * w2 - 2 * w3);
}

struct SingleChannelJob {
    const RecordShape &record;
    uint16_t position;
    const SingleChannelRoute &route;
    Correction correction;
    uint16_t *destination;
};

// The sequence takes the odd byte of each pair first; the destination gets
// the window of it that puts the trigger point at its position.
void placeWindow(std::span<uint16_t> rotated, const SingleChannelJob &job) {
    if (job.position == 0) extrapolateStart(rotated);
    const TriggerWindow window = triggerWindow(job.record, job.position);
    const uint32_t first = window.sequence - window.window;
    const uint32_t correctedParity = job.route.corrected == PairByte::Even ? 0 : 1;
    for (uint32_t i = 0; i < job.record.samples; ++i) {
        const uint32_t word = (first + i) ^ 1u;
        const uint16_t sample = rotated[word];
        job.destination[i] =
            (word & 1u) == correctedParity ? job.correction.apply(sample) : sample;
    }
}

SingleChannelJob singleChannelJob(const CaptureSetup &setup, Calibration calibration,
                                  ChannelBuffers buffers) {
    const SingleChannelRoute &route = singleChannelRoute(setup);
    const uint16_t value = route.calibration == Channel::Ch1 ? calibration.ch1 : calibration.ch2;
    return {recordFor(setup), setup.triggerPosition, route, correctionFor(value),
            bufferOf(buffers, route.destination)};
}

void expand(uint16_t *buffer, uint32_t count, uint16_t position) {
    const int r = position;
    for (uint32_t k = 0; k < count; ++k) {
        const int s = static_cast<int16_t>(buffer[k]);
        buffer[k] = static_cast<uint16_t>((s - r) * 64 / 60 + r);
    }
}

// In alternate-trigger mode only the channel that the readout filed the
// record under is expanded.
void expandVertically(ChannelBuffers buffers, const CaptureSetup &setup,
                      const ChannelPositions &positions, uint32_t count) {
    const bool ch1 = setup.alternateTrigger == 0 || setup.triggerSource == 1;
    const bool ch2 = setup.alternateTrigger == 0 || setup.triggerSource == 0;
    if (ch1) expand(buffers.ch1, count, positions.ch1Position);
    if (ch2) expand(buffers.ch2, count, positions.ch2Position);
}

bool addressInRecord(uint32_t grayAddress, const RecordShape &record) {
    return grayAddress < kAddressLimit && decodeGray(grayAddress) <= record.samples - 1;
}

// ---------------------------------------------------------------- one readout

struct ReadoutPlan {
    Readout readout;
    uint32_t start;  // the decoded trigger address
    std::span<uint16_t> staged;
};

bool stageRecord(link::Handle handle, std::span<uint8_t> block, const ReadoutPlan &plan) {
    if (plan.readout == Readout::SingleChannel)
        return stageRotated(handle, block, plan.start, plan.staged);
    return stagePairs(handle, block, plan.staged);
}

void placeRecord(const ReadoutPlan &plan, const CaptureSetup &setup, Calibration calibration,
                 ChannelBuffers buffers) {
    switch (plan.readout) {
    case Readout::Slow: placePairs(plan.staged, 0, kSlowPlacement, buffers); break;
    case Readout::TwoChannel:
        placePairs(plan.staged, plan.start, twoChannelPlacement(setup), buffers);
        break;
    case Readout::SingleChannel:
        placeWindow(plan.staged, singleChannelJob(setup, calibration, buffers));
        break;
    }
}

}  // namespace

std::unique_ptr<uint16_t[]> heapScratch(std::size_t words) {
    return std::unique_ptr<uint16_t[]>(new (std::nothrow) uint16_t[words]);
}

uint32_t decodeGray(uint32_t gray) {
    uint32_t binary = gray;
    for (uint32_t shift = 16; shift > 0; shift /= 2) binary ^= binary >> shift;
    return binary;
}

uint16_t correctSample(uint16_t sample, uint16_t calibration) {
    return correctionFor(calibration).apply(sample);
}

uint16_t readChannelData(uint16_t unit, ChannelBuffers buffers, const CaptureSetup &setup,
                         const ChannelPositions &positions, uint32_t grayAddress,
                         Calibration calibration, ScratchSource scratch) {
    if (!buffers.ch1 || !buffers.ch2) return 0;
    const RecordShape &record = recordFor(setup);
    if (!addressInRecord(grayAddress, record)) return 0;
    const Readout readout = chooseReadout(setup);

    // Everything that can refuse the readout is settled before the request
    // goes out, so a refusal sends nothing and writes nothing.
    if (readout == Readout::SingleChannel && setup.triggerPosition > kLastTriggerPosition)
        return 0;
    std::array<uint16_t, kSlowReadoutPairs> slowPairs{};
    std::unique_ptr<uint16_t[]> scratchWords;
    std::span<uint16_t> staged(slowPairs);
    if (const std::size_t words = scratchWordsFor(readout, record); words != 0) {
        scratchWords = scratch(words);
        if (!scratchWords) return 0;
        staged = {scratchWords.get(), words};
    }
    const ReadoutPlan plan{readout, decodeGray(grayAddress), staged};

    const std::array<uint8_t, 2> request{kCommandChannelData, 0};
    if (!link::sendCommand(unit, request)) return 0;

    std::array<uint8_t, link::kMaxTransferSize> answer{};
    const std::span<uint8_t> block(answer.data(), link::transferSize(unit));
    const auto staging = link::withDevice(
        unit, [&](link::Handle handle) { return stageRecord(handle, block, plan); });
    // The record is placed only when the unit could be opened and every read
    // of it succeeded; otherwise the buffers keep what they held.
    if (!staging || !*staging) return 0;

    placeRecord(plan, setup, calibration, buffers);
    scratchWords.reset();
    expandVertically(buffers, setup, positions, record.samples);
    return 1;
}

}  // namespace scope::readout

extern "C" SCOPE_API uint16_t SCOPE_CALL dsoGetChannelData(uint32_t unit, uint16_t *ch1,
                                                           uint16_t *ch2,
                                                           const CaptureSetup *setup,
                                                           const ChannelPositions *positions,
                                                           uint32_t triggerAddress,
                                                           uint32_t ch1Cal, uint32_t ch2Cal) {
    const scope::link::DriverUse driverInUse;
    if (!setup || !positions) return 0;
    try {
        return scope::readout::readChannelData(
            scope::low16(unit), {ch1, ch2}, *setup, *positions, triggerAddress,
            {scope::low16(ch1Cal), scope::low16(ch2Cal)});
    } catch (...) {
        return 0;
    }
}
