#include "scopelink/readout/channel_readout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <new>
#include <span>

#include "common/bytes.h"
#include "common/instrument.h"
#include "common/table_lookup_dispatch.h"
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
    return {samples,     2 * samples,    samples / 100.0, 2 * samples / 100.0,
            samples - 1, 2 * samples - 1};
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
    {false, true, Channel::Ch1, PairByte::Even, Channel::Ch1},
    {false, false, Channel::Ch2, PairByte::Odd, Channel::Ch2},
    {true, true, Channel::Ch2, PairByte::Odd, Channel::Ch2},
    {true, false, Channel::Ch1, PairByte::Even, Channel::Ch1},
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
    return kRecords[setup.recordLength == SCOPE_LINK_RECORD_SHORT ? 0 : 1];
}

const SingleChannelRoute &singleChannelRoute(const CaptureSetup &setup) {
    for (const auto &route : kSingleChannelRoutes)
        if (route.alternate == alternateOn(setup) &&
            route.channelModeZero == (setup.channelMode == 0))
            return route;
    return kSingleChannelRoutes[0];  // unreachable: the table covers every case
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
// hands each block, with the stream offset of its first byte, to `take`. True
// when every read succeeded and filled its whole block: a short or empty read
// is a failed one, since the bytes it left out would become samples. A failed
// read does not end the stream early, so the instrument is read to the end of
// the record it was asked for and the transfers are those of a good record.
template <class Take>
bool readStream(link::Handle handle, std::span<uint8_t> block, uint32_t total, Take &&take) {
    bool everyReadSucceeded = true;
    const auto blockSize = static_cast<uint32_t>(block.size());
    assert(blockSize != 0 && total % blockSize == 0 && "a record is whole blocks");
    for (uint32_t offset = 0; offset < total; offset += blockSize) {
        const bool succeeded = link::bulkRead(handle, block, blockSize) != 0;
        everyReadSucceeded = everyReadSucceeded && succeeded;
        take(offset, std::span<const uint8_t>(block));
    }
    return everyReadSucceeded;
}

// The slow and two-channel readouts stage one word per pair in arrival order,
// the even byte low.
uint16_t pairWord(uint8_t even, uint8_t odd) { return static_cast<uint16_t>(even | odd << 8); }

bool stagePairs(link::Handle handle, std::span<uint8_t> block, std::span<uint16_t> pairs) {
    const auto total = static_cast<uint32_t>(2 * pairs.size());
    return readStream(handle, block, total, [&](uint32_t offset, std::span<const uint8_t> bytes) {
        uint16_t *to = pairs.data() + offset / 2;
        const std::size_t count = std::min(bytes.size() / 2, pairs.size() - offset / 2);
        // On a little-endian host the words are the stream's bytes as they are.
        if (std::endian::native == std::endian::little) {
            std::memcpy(to, bytes.data(), 2 * count);
        } else {
            for (std::size_t k = 0; k < count; ++k)
                to[k] = pairWord(bytes[2 * k], bytes[2 * k + 1]);
        }
    });
}

// One word per byte. In runs of a fixed length, copied out first, so that
// the compiler widens them in vector registers: the bytes could otherwise be
// the words they are stored into.
void widenBytes(std::span<const uint8_t> bytes, uint16_t *words) {
    constexpr std::size_t kRun = 64;
    std::size_t k = 0;
    for (; k + kRun <= bytes.size(); k += kRun) {
        std::array<uint8_t, kRun> run;
        std::memcpy(run.data(), bytes.data() + k, kRun);
        for (std::size_t j = 0; j < kRun; ++j) words[k + j] = run[j];
    }
    for (; k < bytes.size(); ++k) words[k] = bytes[k];
}

// The single-channel readout stages the stream rotated by 2L bytes, one word
// per byte: W[(b - 2L) mod length] = byte b.
bool stageRotated(link::Handle handle, std::span<uint8_t> block, uint32_t start,
                  std::span<uint16_t> rotated) {
    const auto length = static_cast<uint32_t>(rotated.size());
    const uint32_t rotation = 2 * start;
    // The trigger lies in the record, and a block wraps at most once.
    assert(rotation < length && block.size() <= length);
    return readStream(handle, block, length, [&](uint32_t offset, std::span<const uint8_t> bytes) {
        const uint32_t at = (offset + length - rotation) % length;
        const std::size_t beforeWrap = std::min<std::size_t>(bytes.size(), length - at);
        widenBytes(bytes.first(beforeWrap), rotated.data() + at);
        widenBytes(bytes.subspan(beforeWrap), rotated.data());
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

// The vertical expansion of one entry about position r, taken as signed.
uint16_t expandedSample(uint16_t entry, uint16_t position) {
    const int r = position;
    const int s = static_cast<int16_t>(entry);
    return static_cast<uint16_t>((s - r) * 64 / 60 + r);
}

// What a readout stores in one buffer for each sample value 0..255: the
// expanded value when the buffer is expanded, the sample itself otherwise.
// Values beyond the table (only the extrapolated start of a single-channel
// record) go through the same rule one by one.
class StoredValues {
public:
    static StoredValues forBuffer(bool expanded, uint16_t position) {
        StoredValues stored(expanded, position);
        for (uint32_t v = 0; v < kEntries; ++v)
            stored.table_[v] = stored.compute(static_cast<uint16_t>(v));
        return stored;
    }
    uint16_t operator[](uint8_t byte) const { return table_[byte]; }
    uint16_t of(uint16_t value) const { return value < kEntries ? table_[value] : compute(value); }
    const lookup::WordTable &table() const { return table_; }
    bool expanded() const { return expanded_; }
    uint16_t position() const { return position_; }

private:
    static constexpr uint32_t kEntries = 256;
    StoredValues(bool expanded, uint16_t position) : expanded_(expanded), position_(position) {}
    uint16_t compute(uint16_t value) const {
        return expanded_ ? expandedSample(value, position_) : value;
    }

    bool expanded_;
    uint16_t position_;
    lookup::WordTable table_{};
};

// The widest lookup kernel the processor has, chosen once.
lookup::LookupKernel lookupKernel() {
    static const lookup::LookupKernel kernel = lookup::fastestLookupKernel();
    return kernel;
}

uint16_t storedValueOf(uint16_t value, const void *stored) {
    return static_cast<const StoredValues *>(stored)->of(value);
}

// In alternate-trigger mode only the channel that the readout filed the
// record under is expanded.
struct Expansion {
    StoredValues ch1;
    StoredValues ch2;
};

Expansion expansionFor(const CaptureSetup &setup, const ChannelPositions &positions) {
    const bool ch1 = setup.alternateTrigger == 0 || setup.triggerSource == 1;
    const bool ch2 = setup.alternateTrigger == 0 || setup.triggerSource == 0;
    return {StoredValues::forBuffer(ch1, positions.ch1Position),
            StoredValues::forBuffer(ch2, positions.ch2Position)};
}

// Expands entries [from, to) of a buffer the readout did not write there.
// They mostly hold an earlier record's samples, which the table covers.
void expandUnwritten(uint16_t *buffer, uint32_t from, uint32_t to, const StoredValues &stored) {
    if (!stored.expanded() || from >= to) return;
    lookup::lookupWords(lookupKernel(), buffer + from, to - from, stored.table(), storedValueOf,
                        &stored);
}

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

// One linear run of pairs, each to the next entry of `out`.
void placeRun(const uint16_t *pairs, uint32_t count, uint16_t *out, const StoredValues &stored,
              lookup::PairByte byte) {
    lookup::lookupPairBytes(lookupKernel(), pairs, count, byte, stored.table(), out);
}

void placeChannel(std::span<const uint16_t> pairs, uint32_t firstIndex, uint16_t *out,
                  const StoredValues &stored, lookup::PairByte byte) {
    const auto n = static_cast<uint32_t>(pairs.size());
    const uint32_t beforeWrap = n - firstIndex;
    placeRun(pairs.data(), beforeWrap, out + firstIndex, stored, byte);
    placeRun(pairs.data() + beforeWrap, firstIndex, out, stored, byte);
}

// Pair n goes to entry (n - start - lag) mod the number of pairs; each filled
// buffer is expanded as it is written, the rest of the first `samples` entries
// afterwards.
void placePairs(std::span<const uint16_t> pairs, uint32_t start, PairPlacement placement,
                ChannelBuffers out, const Expansion &expansion, uint32_t samples) {
    const auto n = static_cast<uint32_t>(pairs.size());
    assert(start < n && n <= samples && "the trigger in the pairs, the pairs in the buffers");
    const uint32_t firstIndex = (2 * n - start - placement.lag) % n;
    // The even byte of a pair, the low one of its word, is CH2's.
    if (placement.ch2)
        placeChannel(pairs, firstIndex, out.ch2, expansion.ch2, lookup::PairByte::Low);
    if (placement.ch1)
        placeChannel(pairs, firstIndex, out.ch1, expansion.ch1, lookup::PairByte::High);
    expandUnwritten(out.ch2, placement.ch2 ? n : 0, samples, expansion.ch2);
    expandUnwritten(out.ch1, placement.ch1 ? n : 0, samples, expansion.ch1);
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
    assert(words.size() >= 4);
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
    uint16_t *other;
    const StoredValues &destinationValues;
    const StoredValues &otherValues;
};

// table[parity][byte]: what a byte of a staged word of that parity becomes
// in the destination.
struct ByParity {
    std::array<lookup::WordTable, 2> table;
};

ByParity byParityFor(const SingleChannelJob &job, uint32_t correctedParity) {
    ByParity values;
    for (uint32_t parity = 0; parity < 2; ++parity)
        for (uint32_t byte = 0; byte < 256; ++byte) {
            const auto sample = static_cast<uint16_t>(byte);
            const uint16_t value =
                parity == correctedParity ? job.correction.apply(sample) : sample;
            values.table[parity][byte] = job.destinationValues[static_cast<uint8_t>(value)];
        }
    return values;
}

// The sequence takes the odd byte of each pair first; the destination gets
// the window of it that puts the trigger point at its position: entry i takes
// staged word (first + i) ^ 1.
void placeWindow(std::span<uint16_t> rotated, const SingleChannelJob &job) {
    if (job.position == 0) extrapolateStart(rotated);
    const TriggerWindow window = triggerWindow(job.record, job.position);
    const uint32_t first = window.sequence - window.window;
    const uint32_t samples = job.record.samples;
    // The window lies in the sequence (the word of each sample is i ^ 1, and
    // the sequence has an even length).
    assert(window.window <= window.sequence && first + samples <= rotated.size());
    const uint32_t correctedParity = job.route.corrected == PairByte::Even ? 0 : 1;
    const ByParity values = byParityFor(job, correctedParity);
    const auto valueOf = [&](uint32_t i) {
        const uint32_t word = (first + i) ^ 1u;
        const uint16_t sample = rotated[word];
        const uint32_t parity = word & 1u;
        if (sample <= 0xFF) return values.table[parity][sample];
        // Only the extrapolated start can hold a word beyond a byte.
        const bool corrected = parity == correctedParity;
        return job.destinationValues.of(corrected ? job.correction.apply(sample) : sample);
    };
    // From an even sequence index on, the entries come two by two from a
    // pair of staged words turned around: the odd word, then the even one.
    const uint32_t lead = first & 1u;
    if (lead != 0) job.destination[0] = valueOf(0);
    const uint32_t pairs = (samples - lead) / 2;
    lookup::lookupSwappedWords(lookupKernel(), rotated.data() + first + lead, pairs,
                               values.table[1], values.table[0], job.destination + lead);
    for (uint32_t i = lead + 2 * pairs; i < samples; ++i) job.destination[i] = valueOf(i);
    // The extrapolated words (0 and 1, read by entries 1 and 0 of a window
    // that starts at the sequence's start).
    if (first == 0)
        for (uint32_t i = 0; i < 2; ++i) job.destination[i] = valueOf(i);
    expandUnwritten(job.other, 0, samples, job.otherValues);
}

SingleChannelJob singleChannelJob(const CaptureSetup &setup, Calibration calibration,
                                  ChannelBuffers buffers, const Expansion &expansion) {
    const SingleChannelRoute &route = singleChannelRoute(setup);
    const uint16_t value = route.calibration == Channel::Ch1 ? calibration.ch1 : calibration.ch2;
    const bool toCh1 = route.destination == Channel::Ch1;
    return {recordFor(setup),
            setup.triggerPosition,
            route,
            correctionFor(value),
            toCh1 ? buffers.ch1 : buffers.ch2,
            toCh1 ? buffers.ch2 : buffers.ch1,
            toCh1 ? expansion.ch1 : expansion.ch2,
            toCh1 ? expansion.ch2 : expansion.ch1};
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

// Places the staged record and expands the first record length of entries of
// each expanded buffer, written or not, in one pass over the record.
void placeRecord(const ReadoutPlan &plan, const CaptureSetup &setup,
                 const ChannelPositions &positions, Calibration calibration,
                 ChannelBuffers buffers) {
    const Expansion expansion = expansionFor(setup, positions);
    const uint32_t samples = recordFor(setup).samples;
    switch (plan.readout) {
    case Readout::Slow:
        placePairs(plan.staged, 0, kSlowPlacement, buffers, expansion, samples);
        break;
    case Readout::TwoChannel:
        placePairs(plan.staged, plan.start, twoChannelPlacement(setup), buffers, expansion,
                   samples);
        break;
    case Readout::SingleChannel:
        placeWindow(plan.staged, singleChannelJob(setup, calibration, buffers, expansion));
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
    if (readout == Readout::SingleChannel && setup.triggerPosition > kLastTriggerPosition) return 0;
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
    const uint32_t blockSize = link::transferSize(unit);
    assert(blockSize <= answer.size());
    const std::span<uint8_t> block(answer.data(), blockSize);
    const auto staging = link::withDevice(
        unit, [&](link::Handle handle) { return stageRecord(handle, block, plan); });
    // The record is placed only when the unit could be opened and every read
    // of it succeeded; otherwise the buffers keep what they held.
    if (!staging || !*staging) return 0;

    placeRecord(plan, setup, positions, calibration, buffers);
    return 1;
}

}  // namespace scope::readout

extern "C" SCOPE_API uint16_t SCOPE_CALL dsoGetChannelData(uint32_t unit, uint16_t *ch1,
                                                           uint16_t *ch2, const CaptureSetup *setup,
                                                           const ChannelPositions *positions,
                                                           uint32_t triggerAddress, uint32_t ch1Cal,
                                                           uint32_t ch2Cal) {
    const scope::link::DriverUse driverInUse;
    if (!setup || !positions) return 0;
    try {
        return scope::readout::readChannelData(scope::low16(unit), {ch1, ch2}, *setup, *positions,
                                               triggerAddress,
                                               {scope::low16(ch1Cal), scope::low16(ch2Cal)});
    } catch (...) {
        return 0;
    }
}
