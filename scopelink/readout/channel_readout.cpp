#include "scopelink/readout/channel_readout.h"

#include <array>
#include <new>
#include <span>

#include "common/bytes.h"
#include "scope/scopelink.h"
#include "scopelink/link/call_shapes.h"

namespace scope::readout {
namespace {

// What one record length means for the readout. The single-channel readout
// takes `samples` out of a sequence twice as long, from index S2 - S on, so
// that the point p per cent into the sequence (S2) lands p per cent into the
// output (S). S and S2 are truncated; 100 per cent has its own values.
struct RecordShape {
    uint32_t samples;  // per channel; also the pairs of the two-channel stream
    uint32_t streamBytes;
    double windowPerPercent;
    double sequencePerPercent;
    uint32_t windowAt100;
    uint32_t sequenceAt100;
};

constexpr std::array<RecordShape, 2> kRecords{{
    // samples  bytes  S per %  S2 per %  S at 100  S2 at 100
    {10240,     20480, 102.4,   204.8,    10239,    20479},  // short (recordLength 0)
    {32768,     65536, 327.68,  655.36,   32767,    65535},  // long (any other)
}};

// The slow readout fetches 256 pairs whatever the record.
constexpr uint32_t kSlowReadoutBytes = 512;
constexpr uint16_t kLastFullRecordTimebase = 24;
constexpr uint16_t kLastInterleavedTimebase = 10;
constexpr uint16_t kLastTriggerPosition = 100;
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

// Reads `total` bytes in blocks of the transfer size into the answer block and
// hands each block, with the stream offset of its first byte, to `take`. A
// short or failed read leaves the block as the previous read left it.
template <class Take>
void readStream(link::Handle handle, std::span<uint8_t> block, uint32_t total, Take &&take) {
    for (uint32_t offset = 0; offset < total; offset += static_cast<uint32_t>(block.size())) {
        link::bulkRead(handle, block);
        take(offset, std::span<const uint8_t>(block));
    }
}

void slowReadout(link::Handle handle, std::span<uint8_t> block, ChannelBuffers out) {
    readStream(handle, block, kSlowReadoutBytes, [&](uint32_t offset, std::span<const uint8_t> bytes) {
        for (std::size_t i = 0; i < bytes.size(); i += 2) {
            const std::size_t pair = (offset + i) / 2;
            out.ch2[pair] = bytes[i];
            out.ch1[pair] = bytes[i + 1];
        }
    });
}

// Which buffers the two-channel readout fills, and how many pairs after the
// trigger address its first entry lies.
struct PairPlacement {
    bool ch1;
    bool ch2;
    uint32_t lag;
};

PairPlacement twoChannelPlacement(const CaptureSetup &setup) {
    if (alternateOn(setup) && setup.triggerSource == 0) return {false, true, 1};
    if (alternateOn(setup) && setup.triggerSource == 1) return {true, false, 1};
    return {true, true, 0};
}

void twoChannelReadout(link::Handle handle, std::span<uint8_t> block, const RecordShape &record,
                       uint32_t start, PairPlacement placement, ChannelBuffers out) {
    const uint32_t n = record.samples;
    uint32_t index = (2 * n - start - placement.lag) % n;
    readStream(handle, block, record.streamBytes, [&](uint32_t, std::span<const uint8_t> bytes) {
        for (std::size_t i = 0; i < bytes.size(); i += 2) {
            if (placement.ch2) out.ch2[index] = bytes[i];
            if (placement.ch1) out.ch1[index] = bytes[i + 1];
            index = index + 1 == n ? 0 : index + 1;
        }
    });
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
void extrapolateStart(uint16_t *words) {
    const uint16_t w2 = words[2];
    const uint16_t w3 = words[3];
    words[1] = static_cast<uint16_t>(2 * w2 - w3);
    words[0] = static_cast<uint16_t>(3 * w2 - 2 * w3);
}

struct SingleChannelJob {
    const RecordShape &record;
    uint32_t start;
    uint16_t position;
    const SingleChannelRoute &route;
    Correction correction;
    uint16_t *rotated;  // scratch of record.streamBytes words
    uint16_t *destination;
};

void singleChannelReadout(link::Handle handle, std::span<uint8_t> block,
                          const SingleChannelJob &job) {
    const uint32_t length = job.record.streamBytes;
    const uint32_t rotation = 2 * job.start;
    readStream(handle, block, length, [&](uint32_t offset, std::span<const uint8_t> bytes) {
        uint32_t at = (offset + length - rotation) % length;
        for (uint8_t byte : bytes) {
            job.rotated[at] = byte;
            at = at + 1 == length ? 0 : at + 1;
        }
    });
    if (job.position == 0) extrapolateStart(job.rotated);

    // The sequence takes the odd byte of each pair first.
    const TriggerWindow window = triggerWindow(job.record, job.position);
    const uint32_t first = window.sequence - window.window;
    const uint32_t correctedParity = job.route.corrected == PairByte::Even ? 0 : 1;
    for (uint32_t i = 0; i < job.record.samples; ++i) {
        const uint32_t word = (first + i) ^ 1u;
        const uint16_t sample = job.rotated[word];
        job.destination[i] =
            (word & 1u) == correctedParity ? job.correction.apply(sample) : sample;
    }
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
    const uint32_t start = decodeGray(grayAddress);
    const Readout readout = chooseReadout(setup);

    // Everything that can refuse the single-channel readout is settled before
    // the request goes out, so a refusal sends nothing and writes nothing.
    std::unique_ptr<uint16_t[]> rotated;
    if (readout == Readout::SingleChannel) {
        if (setup.triggerPosition > kLastTriggerPosition) return 0;
        rotated = scratch(record.streamBytes);
        if (!rotated) return 0;
    }

    const std::array<uint8_t, 2> request{kCommandChannelData, 0};
    if (!link::sendCommand(unit, request)) return 0;

    std::array<uint8_t, link::kMaxTransferSize> answer{};
    const std::span<uint8_t> block(answer.data(), link::transferSize(unit));
    const auto read = link::withDevice(unit, [&](link::Handle handle) {
        switch (readout) {
        case Readout::Slow: slowReadout(handle, block, buffers); break;
        case Readout::TwoChannel:
            twoChannelReadout(handle, block, record, start, twoChannelPlacement(setup), buffers);
            break;
        case Readout::SingleChannel: {
            const SingleChannelRoute &route = singleChannelRoute(setup);
            const uint16_t value =
                route.calibration == Channel::Ch1 ? calibration.ch1 : calibration.ch2;
            singleChannelReadout(handle, block,
                                 {record, start, setup.triggerPosition, route,
                                  correctionFor(value), rotated.get(),
                                  bufferOf(buffers, route.destination)});
            break;
        }
        }
        return true;
    });
    if (!read) return 0;
    rotated.reset();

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
