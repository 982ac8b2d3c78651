/*
 * Turns fuzz input into calls of the scopelink and scopekit exports and checks what comes back. A
 * call function draws its arguments from the input in CallContext, puts buffers of the permitted
 * size in guards and passes their address or null. For reads of the instrument, UntouchedIfFailed
 * compares the buffers before and after, and failsIfReadsCut judges the result. exportCalls()
 * gives the fuzz targets the table of these functions, which compile-time checks keep in step with
 * the export table. The order of draws is part of an input's meaning, so changing it changes what
 * saved inputs do.
 */
#include "fuzz/support/export_calls.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <tuple>
#include <vector>

#include "common/instrument.h"
#include "exports/export_table.h"
#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/guarded_buffer.h"
#include "scope/scopekit.h"
#include "scope/scopelink.h"

namespace scope::fuzz {
namespace {

// Sizes the exports document for their buffers.
constexpr std::size_t kFlashBytes = 524288;
// A read limit below this cuts every flash chunk short; the whole image is 8192 chunks of this
// size.
constexpr uint32_t kFlashChunkBytes = 64;
constexpr std::size_t kDeviceLevelBytes = 8192;  // one call moves at most this many
// Half the device's count, as an SDK entry takes two bytes of the device's table.
constexpr std::size_t kSdkLevelEntries = 4096;
constexpr std::size_t kFftRecordSamples = instrument::kShortRecordSamples;
constexpr std::size_t kWideInterpolationPoints = 40000;
constexpr std::size_t kNarrowInterpolationPoints = instrument::kShortRecordSamples;
// Timebases 0 to 3 get the 40000-point output buffer, later ones that of a short record.
constexpr uint16_t kLastWideInterpolationTimebase = 3;
// The SDK's own code for a short record. The device calls use 0 for it, so the two sizing
// functions below must not be exchanged.
constexpr uint16_t kSdkShortRecordCode = 10;
// Used by displayPoints(): up to this timebase the display buffer has the length of a long record,
// whatever the record length code says.
constexpr uint16_t kLastLongDisplayTimebase = 4;

template <class T>
using Guarded = GuardedBuffer<T>;

// The fields are drawn independently, so combinations no real front end would send are included.
// The buffer sizes in the calls are derived from these values afterwards, which is why the record
// has to be filled first.
void fillSetup(FuzzInput &input, CaptureSetup &setup) {
    setup.triggerSource = input.word();
    setup.channelMode = input.word();
    setup.timebase = input.word();
    setup.triggerPosition = input.word();
    setup.recordLength = input.word();
    setup.alternateTrigger = input.word();
}

// Positions and trigger levels are arbitrary 16-bit values, with no relation to the level table
// passed beside them.
void fillPositions(FuzzInput &input, ChannelPositions &positions) {
    positions.ch1Position = input.word();
    positions.ch2Position = input.word();
    positions.ch1TriggerLevel = input.word();
    positions.ch2TriggerLevel = input.word();
    positions.auxTriggerLevel = input.word();
}

void fillTrigger(FuzzInput &input, TriggerSettings &trigger) {
    trigger.ch1Filter = input.word();
    trigger.ch2Filter = input.word();
    trigger.triggerFilter = input.word();
    trigger.sweepMode = input.word();
    trigger.triggerSlope = input.word();
}

// The margins are not limited by the width and height, so the plotting area can come out empty or
// negative.
void fillGeometry(FuzzInput &input, PanelGeometry &geometry) {
    geometry.width = input.word();
    geometry.height = input.word();
    geometry.leftMargin = input.word();
    geometry.rightMargin = input.word();
    geometry.topMargin = input.word();
    geometry.bottomMargin = input.word();
}

// A record argument: the filled buffer and the pointer to pass, which may be null. The record is
// filled in both cases, so callers can size other buffers from buffer.data() even when the export
// gets null. The pointer leads into the buffer, so the object has to live until the call returns.
template <class Record>
struct RecordArg {
    RecordArg(FuzzInput &input, const char *name, void (*fill)(FuzzInput &, Record &))
        : buffer(1, name) {
        fill(input, *buffer.data());
        pointer = orNull(input, buffer);
    }
    Guarded<Record> buffer;
    Record *pointer;
};

// The same for an array of samples. The count may be 0, in which case there is nothing the export
// may touch.
struct SampleArg {
    SampleArg(FuzzInput &input, std::size_t count, const char *name) : buffer(count, name) {
        fillSamples(input, buffer.span());
        pointer = orNull(input, buffer);
    }
    Guarded<uint16_t> buffer;
    uint16_t *pointer;
};

// The channel level table that the offset setting reads.
struct LevelTableArg : SampleArg {
    LevelTableArg(FuzzInput &input, const char *name)
        : SampleArg(input, instrument::kLevelEntries, name) {}
};

// The smallest bulk transfer size: a read cut below it fails every block of
// a record, whichever size the transfer-size query chose.
constexpr uint32_t kSmallestTransferSize = 64;

// Whether every read of the call brings fewer than the `used` bytes the
// export takes from it: the fuzz driver's plan cuts each one short or empty.
bool readsCutBelow(const CallContext &c, uint32_t used) {
    // Without a fuzz driver, as in the simulator's runs, or without a limit in its plan, nothing
    // counts as cut. A limit of 1 is below a used size of 2 and makes this true; a used size of 0
    // makes it false.
    const auto limit = c.fuzzDriver ? c.fuzzDriver->readLimit() : std::nullopt;
    return limit && *limit < used;
}

// The call's result, which must be its failure result 0 while every read
// comes short of the `used` bytes.
uint64_t failsIfReadsCut(const CallContext &c, uint32_t used, const char *call, uint64_t result) {
    // Passes the result through, so a call function can wrap its export call and return in one
    // expression. The export has already run when this looks at the limit, and the plan changes
    // only between calls.
    if (result != 0 && readsCutBelow(c, used))
        fail("a read that came short reported as success", call);
    return result;
}

// The buffers a read that fails must leave as they were: a memory read of a
// unit that cannot be opened gives 0 and writes nothing through its pointers,
// and so does a read of the instrument whose every transfer comes short of
// the `used` bytes.
template <class... T>
class UntouchedIfFailed {
public:
    // Settles before the call whether a write would be wrong, and copies the buffers only in that
    // case. An object of this class therefore has to be declared after the buffers have been
    // filled and before the export is called. The failed open is tested first, as it rules out
    // reads altogether.
    UntouchedIfFailed(const CallContext &c, const char *call, uint32_t used, Guarded<T> &...buffers)
        : finding_(c.noUnitOpens && *c.noUnitOpens ? "wrote for a unit it cannot open"
                   : readsCutBelow(c, used)        ? "wrote after reads that came short"
                                                   : nullptr),
          call_(call),
          buffers_(buffers...) {
        if (finding_) before_ = contents();
    }
    ~UntouchedIfFailed() {
        // Runs when the call function returns, after the export call in its return expression. The
        // guard is declared after the buffers, so it is destroyed before them and can still read
        // them.
        if (finding_ && contents() != before_) fail(finding_, call_);
    }
    // A copy would compare and report a second time.
    UntouchedIfFailed(const UntouchedIfFailed &) = delete;
    UntouchedIfFailed &operator=(const UntouchedIfFailed &) = delete;

private:
    // Expands the tuple into one byte vector per buffer. Comparing two such lists compares every
    // byte, so a changed value at any position is found.
    std::vector<std::vector<uint8_t>> contents() const {
        return std::apply(
            [](auto &...buffer) {
                return std::vector<std::vector<uint8_t>>{buffer.get().bytes()...};
            },
            buffers_);
    }
    // Null means that a write is allowed in this call, and the destructor then does nothing.
    const char *finding_;
    const char *call_;
    // References to the caller's buffers, not copies; the copies are in before_.
    std::tuple<std::reference_wrapper<Guarded<T>>...> buffers_;
    std::vector<std::vector<uint8_t>> before_;
};

// On the device side 0, or no setup at all, means a short record and any other code a long one.
// Record length code 10 is thus long here but short for the SDK.
std::size_t deviceRecordSamples(const CaptureSetup *setup) {
    return setup && setup->recordLength != 0 ? instrument::kLongRecordSamples
                                             : instrument::kShortRecordSamples;
}
// Only code 10 is short; code 0 and a null setup give the long size.
std::size_t sdkRecordSamples(const CaptureSetup *setup) {
    return setup && setup->recordLength == kSdkShortRecordCode ? instrument::kShortRecordSamples
                                                               : instrument::kLongRecordSamples;
}

// ---------------------------------------------------------------- scopelink

// The answer bytes each query uses: the capture state with its trigger-address
// word, the calibration trigger state, the FPGA version.
constexpr uint32_t kCaptureStateBytes = 4;
// With these small sizes only a plan that limits reads to nothing cuts the one-byte answer, while
// a limit of 1 already cuts the two-byte version.
constexpr uint32_t kCalTrigStateBytes = 1;
constexpr uint32_t kFpgaVersionBytes = 2;

// The row is marked Unopened::Zero, so a nonzero answer is reported when no open can succeed.
uint64_t searchDevice(CallContext &c) { return dsoSearchDevice(c.in.slot()); }

uint64_t getChannelLevel(CallContext &c) {
    const uint32_t count = c.in.slot();
    // Only the low 16 bits of the slot count, and they are the number of bytes read, one for each
    // word. A count of 0x10005 uses 5 bytes and gets a buffer of 5 words; 0xFFFF is capped at 8192
    // words.
    const uint32_t used = count & 0xFFFFu;
    Guarded<uint16_t> words(std::min<std::size_t>(used, kDeviceLevelBytes),
                            "dsoGetChannelLevel words");
    const UntouchedIfFailed untouched(c, "dsoGetChannelLevel", used, words);
    // The unit has a statement of its own because the order in which arguments are evaluated is
    // open, and orNull reads input as well. The other calls with several reads are split up in the
    // same way.
    const uint32_t unit = c.in.slot();
    // The count is passed on whole, high half included, so the export has to do its own masking.
    return failsIfReadsCut(c, used, "dsoGetChannelLevel",
                           dsoGetChannelLevel(unit, orNull(c.in, words), count));
}

uint64_t setChannelLevel(CallContext &c) {
    const uint32_t count = c.in.slot();
    // The buffer covers the low half of the count up to the cap. Its samples are drawn before the
    // unit, so a large count uses up input that later arguments would have had.
    SampleArg words(c.in, std::min<std::size_t>(count & 0xFFFFu, kDeviceLevelBytes),
                    "dsoSetChannelLevel words");
    return dsoSetChannelLevel(c.in.slot(), words.pointer, count);
}

uint64_t getCalData(CallContext &c) {
    Guarded<uint16_t> first(1, "dsoGetCalData first");
    Guarded<uint16_t> second(1, "dsoGetCalData second");
    // Both words come from one two-byte answer, so a limit of 0 or 1 must leave both of them
    // alone.
    const UntouchedIfFailed untouched(c, "dsoGetCalData", 2, first, second);
    const uint32_t unit = c.in.slot();
    // Drawn before the call, as the second pointer is drawn inside it; either can be null without
    // the other.
    uint16_t *firstPointer = orNull(c.in, first);
    return failsIfReadsCut(c, 2, "dsoGetCalData",
                           dsoGetCalData(unit, firstPointer, orNull(c.in, second)));
}

uint64_t setCalData(CallContext &c) {
    const uint32_t unit = c.in.slot();
    const uint32_t first = c.in.slot();
    return dsoSetCalData(unit, first, c.in.slot());
}

uint64_t getDeviceAddress(CallContext &c) {
    Guarded<uint16_t> address(1, "dsoGetDeviceAddress address");
    // The answer is one byte although the export stores a 16-bit word, so only a limit of 0 makes
    // this a failed read.
    const UntouchedIfFailed untouched(c, "dsoGetDeviceAddress", 1, address);
    const uint32_t unit = c.in.slot();
    return failsIfReadsCut(c, 1, "dsoGetDeviceAddress",
                           dsoGetDeviceAddress(unit, orNull(c.in, address)));
}

// The setter takes a pointer to a single byte, unlike the getter's 16-bit word.
uint64_t setDeviceAddress(CallContext &c) {
    Guarded<uint8_t> address(1, "dsoSetDeviceAddress address");
    *address.data() = c.in.byte();
    const uint32_t unit = c.in.slot();
    return dsoSetDeviceAddress(unit, orNull(c.in, address));
}

uint64_t getDeviceId(CallContext &c) {
    Guarded<uint16_t> id(1, "dsoGetDeviceID id");
    const UntouchedIfFailed untouched(c, "dsoGetDeviceID", 1, id);
    const uint32_t unit = c.in.slot();
    return failsIfReadsCut(c, 1, "dsoGetDeviceID", dsoGetDeviceID(unit, orNull(c.in, id)));
}

uint64_t setDeviceId(CallContext &c) {
    const uint32_t unit = c.in.slot();
    return dsoSetDeviceID(unit, c.in.slot());
}

uint64_t writeFlash(CallContext &c) {
    Guarded<uint8_t> image(kFlashBytes, "dsoWriteFlash image");
    // Half a megabyte from one input byte, which leaves the rest of the input for further calls.
    std::fill_n(image.data(), image.size(), c.in.byte());
    const uint32_t unit = c.in.slot();
    return dsoWriteFlash(unit, orNull(c.in, image));
}

uint64_t readFlash(CallContext &c) {
    Guarded<uint8_t> buffer(kFlashBytes, "dsoReadFlash buffer");
    // It reports the open, not its chunks: a chunk that fails leaves its bytes.
    const UntouchedIfFailed untouched(c, "dsoReadFlash", kFlashChunkBytes, buffer);
    const uint32_t unit = c.in.slot();
    // Returned without failsIfReadsCut, since success here says only that the unit opened; the
    // buffer is still checked by the guard above.
    return dsoReadFlash(unit, orNull(c.in, buffer));
}

uint64_t captureStart(CallContext &c) { return dsoCaptureStart(c.in.slot()); }
uint64_t triggerEnabled(CallContext &c) { return dsoTriggerEnabled(c.in.slot()); }
uint64_t forceTrigger(CallContext &c) { return dsoForceTrigger(c.in.slot()); }

// A state answer that comes short reads as zeros: state 0, and the address
// word 0, which leaves the buffer as it starts.
uint64_t getCaptureState(CallContext &c) {
    Guarded<uint32_t> address(1, "dsoGetCaptureState address");
    const UntouchedIfFailed untouched(c, "dsoGetCaptureState", kCaptureStateBytes, address);
    const uint32_t unit = c.in.slot();
    // Four bytes are used, so limits from 0 to 3 count as cut and must give 0.
    return failsIfReadsCut(c, kCaptureStateBytes, "dsoGetCaptureState",
                           dsoGetCaptureState(unit, orNull(c.in, address)));
}

uint64_t getLogicData(CallContext &c) { return dsoGetLogicData(c.in.slot()); }

uint64_t setLogicData(CallContext &c) {
    // Two slots, two statements: unit first, then the value.
    const uint32_t unit = c.in.slot();
    return dsoSetLogicData(unit, c.in.slot());
}

uint64_t getCalTrigState(CallContext &c) {
    // No buffer is involved, so the result is all there is to check.
    return failsIfReadsCut(c, kCalTrigStateBytes, "dsoGetCalTrigState",
                           dsoGetCalTrigState(c.in.slot()));
}
uint64_t getFpgaVersion(CallContext &c) {
    return failsIfReadsCut(c, kFpgaVersionBytes, "dsoGetFPGAVersion",
                           dsoGetFPGAVersion(c.in.slot()));
}

uint64_t setTriggerAndSampleRate(CallContext &c) {
    RecordArg<CaptureSetup> setup(c.in, "dsoSetTriggerAndSampleRate setup", fillSetup);
    // The setup record is drawn before the unit, and the remaining slot in the call itself, where
    // it is the one read and needs no fixed place.
    const uint32_t unit = c.in.slot();
    return dsoSetTriggerAndSampleRate(unit, c.in.slot(), setup.pointer);
}

uint64_t setTriggerAndSampleRateNew(CallContext &c) {
    RecordArg<CaptureSetup> setup(c.in, "dsoSetTriggerAndSampleRateNew setup", fillSetup);
    // A loop draws all the slots before the call, which fixes their order whatever the compiler
    // does with the arguments. The setup pointer goes in third place, so from there on the slot
    // index is one less than the argument's position.
    std::array<uint32_t, 7> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    return dsoSetTriggerAndSampleRateNew(slots[0], slots[1], setup.pointer, slots[2], slots[3],
                                         slots[4], slots[5], slots[6]);
}

uint64_t setTrigIn(CallContext &c) {
    // Eight independent values; in-range and out-of-range ones can meet in one call, so no check
    // can count on an earlier argument being valid.
    std::array<uint32_t, 8> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    return dsoSetTrigIn(slots[0], slots[1], slots[2], slots[3], slots[4], slots[5], slots[6],
                        slots[7]);
}

uint64_t setChIn(CallContext &c) {
    const uint32_t unit = c.in.slot();
    return dsoSetChIn(unit, c.in.slot());
}

uint64_t setRamLength(CallContext &c) {
    const uint32_t unit = c.in.slot();
    return dsoSetRamLength(unit, c.in.slot());
}

uint64_t setSampleRate(CallContext &c) {
    // Drawn first, so that the single slot read in the call cannot change places with it.
    RecordArg<CaptureSetup> setup(c.in, "dsoSetSampleRate setup", fillSetup);
    return dsoSetSampleRate(c.in.slot(), setup.pointer);
}

uint64_t setTriggerLength(CallContext &c) {
    std::array<uint32_t, 4> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    return dsoSetTriggerLength(slots[0], slots[1], slots[2], slots[3]);
}

uint64_t setVoltageAndCoupling(CallContext &c) {
    std::array<uint32_t, 6> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    return dsoSetVoltageAndCoupling(slots[0], slots[1], slots[2], slots[3], slots[4], slots[5]);
}

uint64_t setVoltageAndCouplingFirst(CallContext &c) {
    // One value fewer than the calls before and after it, which take six.
    std::array<uint32_t, 5> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    return dsoSetVoltageAndCouplingFirst(slots[0], slots[1], slots[2], slots[3], slots[4]);
}

uint64_t setVoltageAndCouplingSecond(CallContext &c) {
    std::array<uint32_t, 6> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    return dsoSetVoltageAndCouplingSecond(slots[0], slots[1], slots[2], slots[3], slots[4],
                                          slots[5]);
}

uint64_t initLevelRange(CallContext &c) { return InitLevelRange(c.in.slot()); }

uint64_t setFilt(CallContext &c) {
    std::array<uint32_t, 4> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    return dsoSetFilt(slots[0], slots[1], slots[2], slots[3]);
}

uint64_t setOffset(CallContext &c) {
    // Positions and level table can each be null on their own, so the export may meet one without
    // the other.
    RecordArg<ChannelPositions> positions(c.in, "dsoSetOffset positions", fillPositions);
    LevelTableArg levels(c.in, "dsoSetOffset levels");
    std::array<uint32_t, 4> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    return dsoSetOffset(slots[0], positions.pointer, slots[1], slots[2], slots[3], levels.pointer);
}

uint64_t getChannelData(CallContext &c) {
    RecordArg<CaptureSetup> setup(c.in, "dsoGetChannelData setup", fillSetup);
    RecordArg<ChannelPositions> positions(c.in, "dsoGetChannelData positions", fillPositions);
    // Sized from the pointer and not from the buffer: if the setup is passed as null, the export
    // cannot see its record length and the short size applies.
    const std::size_t samples = deviceRecordSamples(setup.pointer);
    SampleArg ch1(c.in, samples, "dsoGetChannelData ch1");
    SampleArg ch2(c.in, samples, "dsoGetChannelData ch2");
    // Comes after both sample arrays are filled, because the copy must hold their final contents.
    // The size is the smallest transfer, so the check applies only to limits under which no block
    // can arrive whole.
    const UntouchedIfFailed untouched(c, "dsoGetChannelData", kSmallestTransferSize, ch1.buffer,
                                      ch2.buffer);
    std::array<uint32_t, 4> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    // A limit of 63 must give 0 here; with 64 nothing is claimed, as the larger transfer sizes
    // would fail but the smallest would not.
    return failsIfReadsCut(c, kSmallestTransferSize, "dsoGetChannelData",
                           dsoGetChannelData(slots[0], ch1.pointer, ch2.pointer, setup.pointer,
                                             positions.pointer, slots[1], slots[2], slots[3]));
}

void fillFftSetup(FuzzInput &input, FftSetup &setup) {
    setup.reserved = input.word();
    setup.windowType = input.word();
    // Mostly a power of two, the transform's domain.
    setup.binCount = input.flag() ? static_cast<uint16_t>(1u << input.below(16)) : input.word();
    // Fixed at zero and not drawn from the input.
    setup.padding = 0;
    setup.divisionValue = input.real();
}

// Clearing the lowest set bit leaves nothing exactly for a power of two: 16 & 15 is 0, while 12 &
// 11 is 8. The first test excludes 0, which would pass the second.
bool isPowerOfTwo(uint32_t n) { return n && (n & (n - 1)) == 0; }

uint64_t fft(CallContext &c) {
    RecordArg<FftSetup> setup(c.in, "dsoFFT setup", fillFftSetup);
    const uint32_t bins = setup.buffer.data()->binCount;
    // A bin count that is no power of two gets buffers of no length, so the export must refuse it
    // before touching them. With 1024 bins there are 2048 samples to read and 1024 values to
    // write.
    const std::size_t points = isPowerOfTwo(bins) ? bins : 0;
    SampleArg samples(c.in, 2 * points, "dsoFFT samples");
    Guarded<double> output(points, "dsoFFT output");
    const uint32_t position = c.in.slot();
    return dsoFFT(setup.pointer, samples.pointer, position, orNull(c.in, output));
}

// Values dsoFFTGetSamples writes for a = half: by b = 2a as a 16-bit value.
std::size_t reducedSamples(uint32_t half) {
    // Doubling can wrap in 16 bits: a half of 0x8000 gives b = 0 and therefore no samples. A half
    // of 2048 gives exactly 4096, and 3000 gives 6000, which rounds up to 8192.
    const uint32_t b = (2u * half) & 0xFFFFu;
    if (b == 0) return 0;
    if (b == 4096) return 4096;
    if (b > 4096) return 8192;
    // Taking every (samples / b)th sample can give more than b values, as both divisions round
    // down: 10 samples with b = 4 have a step of 2 and give 5 values. The step is nonzero only
    // while the record has at least b samples, where b is below 4096.
    return kFftRecordSamples / (kFftRecordSamples / b);
}

uint64_t fftGetSamples(CallContext &c) {
    SampleArg record(c.in, kFftRecordSamples, "dsoFFTGetSamples record");
    // Drawn before the destination is made, as its size depends on it.
    const uint32_t half = c.in.slot();
    Guarded<uint16_t> destination(reducedSamples(half), "dsoFFTGetSamples destination");
    return dsoFFTGetSamples(record.pointer, half, orNull(c.in, destination));
}

uint64_t fftBuffer(CallContext &c) {
    RecordArg<CaptureSetup> setup(c.in, "dsoFFTBuffer setup", fillSetup);
    // Half the time 4, otherwise any value.
    const uint32_t selector = c.in.flag() ? 4u : c.in.slot();
    // Read from the buffer because the pointer may be null; the output then still has a definite
    // size.
    const bool wide = setup.buffer.data()->timebase <= kLastWideInterpolationTimebase;
    Guarded<uint16_t> output(wide ? kWideInterpolationPoints : kNarrowInterpolationPoints,
                             "dsoFFTBuffer output");
    SampleArg record(c.in, instrument::kShortRecordSamples, "dsoFFTBuffer record");
    return dsoFFTBuffer(setup.pointer, selector, orNull(c.in, output), record.pointer);
}

// A page size: mostly the size of a real page or screen, else anything.
int32_t pageExtent(FuzzInput &input) {
    // Includes the empty page, one and two pixels, where margins leave no room, and a negative
    // size.
    constexpr std::array<int32_t, 8> kExtents{0, 1, 2, 100, 640, 1000, 4961, -1};
    return input.flag() ? kExtents[input.below(kExtents.size())]
                        : static_cast<int32_t>(input.slot());
}

uint64_t pageGdiCalls(CallContext &c) {
    const int32_t width = pageExtent(c.in);
    const int32_t height = pageExtent(c.in);
    // The context is null in one call out of sixteen. The returned pointer is turned into an
    // integer to fit the common result type; its row is Unchecked, so the value is not judged.
    return reinterpret_cast<uintptr_t>(
        PageGDICalls(c.in.below(16) == 0 ? nullptr : c.cairo, width, height));
}

// A driver table other than the fuzzer's, then the fuzzer's again.
uint64_t setDriver(CallContext &c) {
    // Its first function returns null and its last does nothing; the other members are null. Being
    // static, the table stays valid however long scopelink holds the pointer.
    static constexpr ScopeDriver kRefusingDriver{
        nullptr, [](void *, const char *) -> void * { return nullptr; }, nullptr, nullptr,
        [](void *, uint32_t) {}};
    scopelinkSetDriver(c.in.flag() ? &kRefusingDriver : c.driver);
    // Puts the run's own table back whichever one was set above; without it later calls would go
    // past the driver whose handles the target counts.
    scopelinkSetDriver(c.driver);
    return 0;
}

uint64_t sleep(CallContext &c) {
    // There is no result to pass on, so 0 is returned for the table's sake.
    scopelinkSleep(c.in.slot());
    return 0;
}

// ---------------------------------------------------------------- scopekit

void fillAutoset(FuzzInput &input, AutosetSettings &settings) {
    for (uint16_t *field : {&settings.reserved, &settings.ch1VoltIndex, &settings.ch2VoltIndex,
                            &settings.ch1TimeIndex, &settings.ch2TimeIndex, &settings.ch1Grounded,
                            &settings.ch2Grounded, &settings.ch1Autoset, &settings.ch2Autoset})
        *field = input.word();
}

uint64_t autoset(CallContext &c) {
    // All five pointers can be null independently. The slot with the unit is drawn last although
    // it is the first argument.
    RecordArg<CaptureSetup> setup(c.in, "sdAutoset setup", fillSetup);
    RecordArg<AutosetSettings> settings(c.in, "sdAutoset settings", fillAutoset);
    RecordArg<TriggerSettings> trigger(c.in, "sdAutoset trigger", fillTrigger);
    RecordArg<ChannelPositions> positions(c.in, "sdAutoset positions", fillPositions);
    LevelTableArg levels(c.in, "sdAutoset levels");
    return sdAutoset(c.in.slot(), setup.pointer, settings.pointer, trigger.pointer,
                     positions.pointer, levels.pointer);
}

uint64_t sdkCaptureStart(CallContext &c) { return sdCaptureStart(c.in.slot()); }

// Length of the display buffer. Timebases above the last zoom one show the whole record, up to 4
// they give a long display, and those in between a short one. The zoom test comes first, so the
// record length code matters only above it.
std::size_t displayPoints(const CaptureSetup *setup) {
    if (!setup) return 0;
    if (setup->timebase > instrument::kLastZoomTimebase) return sdkRecordSamples(setup);
    return setup->timebase <= kLastLongDisplayTimebase ? instrument::kLongRecordSamples
                                                       : instrument::kShortRecordSamples;
}

uint64_t channelDataBuffer(CallContext &c) {
    RecordArg<CaptureSetup> setup(c.in, "sdChannelDataBuffer setup", fillSetup);
    const uint32_t mode = c.in.slot();
    // Both sizes come from the filled setup, even if the export receives null for it.
    Guarded<uint16_t> display(displayPoints(setup.buffer.data()), "sdChannelDataBuffer display");
    SampleArg record(c.in, sdkRecordSamples(setup.buffer.data()), "sdChannelDataBuffer record");
    return sdChannelDataBuffer(setup.pointer, mode, orNull(c.in, display), record.pointer);
}

uint64_t channelInGnd(CallContext &c) {
    // The size is fixed, so the level drawn next changes only what is written and not how much.
    Guarded<uint16_t> buffer(instrument::kGroundLineEntries, "sdChannelInGND buffer");
    const uint32_t level = c.in.slot();
    return sdChannelInGND(level, orNull(c.in, buffer));
}

void fillColour(FuzzInput &input, TraceColor &color) {
    color.red = input.word();
    color.green = input.word();
    color.blue = input.word();
}

// Null in one call out of sixteen. It reads from the input, so the drawing calls draw their mode
// beforehand and use this as the one read inside the call.
void *deviceContext(CallContext &c) { return c.in.below(16) == 0 ? nullptr : c.cairo; }

uint64_t displayData(CallContext &c) {
    RecordArg<PanelGeometry> geometry(c.in, "sdDisplayData geometry", fillGeometry);
    RecordArg<TraceColor> color(c.in, "sdDisplayData color", fillColour);
    // The trace has the same fixed length whatever the geometry or the mode.
    SampleArg trace(c.in, instrument::kTraceValues, "sdDisplayData trace");
    const uint32_t mode = c.in.slot();
    return sdDisplayData(deviceContext(c), geometry.pointer, mode, trace.pointer, color.pointer);
}

uint64_t displayDataXyMode(CallContext &c) {
    RecordArg<PanelGeometry> geometry(c.in, "sdDisplayDataXYMode geometry", fillGeometry);
    // Both coordinate arrays have the roll length, not the trace length used by sdDisplayData.
    SampleArg xs(c.in, instrument::kRollValues, "sdDisplayDataXYMode xs");
    SampleArg ys(c.in, instrument::kRollValues, "sdDisplayDataXYMode ys");
    const uint32_t mode = c.in.slot();
    return sdDisplayDataXYMode(deviceContext(c), geometry.pointer, mode, xs.pointer, ys.pointer);
}

uint64_t displaySampling(CallContext &c) {
    Guarded<double> secondsPerDivision(1, "sdDisplaySampling secondsPerDivision");
    std::array<uint32_t, 5> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    // The result is a double and its bits are passed on unchanged. Converting the value instead
    // would be undefined for NaN, negative or huge results.
    return std::bit_cast<uint64_t>(sdDisplaySampling(slots[0], slots[1], slots[2], slots[3],
                                                     slots[4], orNull(c.in, secondsPerDivision)));
}

uint64_t sdkForceTrigger(CallContext &c) { return sdForceTrigger(c.in.slot()); }

uint64_t sdkGetChannelLevel(CallContext &c) {
    const uint32_t count = c.in.slot();
    // The buffer follows the whole count up to 4096 entries, and the byte count below follows its
    // low half: a count of 5 gives 5 entries and 10 bytes.
    Guarded<uint16_t> levels(std::min<std::size_t>(count, kSdkLevelEntries),
                             "sdGetChannelLevel levels");
    // Two bytes of the device's table per entry; the count is the slot's low half.
    const uint32_t used = 2 * (count & 0xFFFFu);
    const UntouchedIfFailed untouched(c, "sdGetChannelLevel", used, levels);
    const uint32_t unit = c.in.slot();
    // Used is in bytes, so for 5 entries a limit of 9 must already make the call fail.
    return failsIfReadsCut(c, used, "sdGetChannelLevel",
                           sdGetChannelLevel(unit, orNull(c.in, levels), count));
}

uint64_t getData(CallContext &c) {
    RecordArg<CaptureSetup> setup(c.in, "sdGetData setup", fillSetup);
    RecordArg<TriggerSettings> trigger(c.in, "sdGetData trigger", fillTrigger);
    RecordArg<ChannelPositions> positions(c.in, "sdGetData positions", fillPositions);
    LevelTableArg levels(c.in, "sdGetData levels");
    // Code 10 in the setup gives short arrays, anything else long ones. The buffer is consulted
    // and not the pointer, so this holds for a null setup as well.
    const std::size_t samples = sdkRecordSamples(setup.buffer.data());
    SampleArg ch1(c.in, samples, "sdGetData ch1");
    SampleArg ch2(c.in, samples, "sdGetData ch2");
    // A failed read gives no samples.
    const UntouchedIfFailed untouched(c, "sdGetData", kSmallestTransferSize, ch1.buffer,
                                      ch2.buffer);
    std::array<uint32_t, 4> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    // The result is not tested against cut reads, and the row is Unchecked; the two sample arrays
    // are what this call is judged by.
    return sdGetData(slots[0], slots[1], slots[2], ch1.pointer, ch2.pointer, setup.pointer,
                     trigger.pointer, positions.pointer, levels.pointer, slots[3]);
}

uint64_t getDataSleep(CallContext &c) {
    RecordArg<CaptureSetup> setup(c.in, "sdGetDataSleep setup", fillSetup);
    // Works from the setup alone, without a unit or a buffer.
    return sdGetDataSleep(setup.pointer);
}

uint64_t getDisplayData(CallContext &c) {
    RecordArg<CaptureSetup> setup(c.in, "sdGetDisplayData setup", fillSetup);
    // An output buffer, so no samples are drawn for it; the record below is the input side.
    Guarded<uint16_t> trace(instrument::kTraceValues, "sdGetDisplayData trace");
    SampleArg record(c.in, sdkRecordSamples(setup.buffer.data()), "sdGetDisplayData record");
    return sdGetDisplayData(setup.pointer, orNull(c.in, trace), record.pointer);
}

void fillTiming(FuzzInput &input, RollTiming &timing) {
    timing.now = input.real();
    timing.interval = input.real();
    timing.lastStep = input.real();
    // Exactly 1.0 half the time, which arbitrary numbers would hardly ever hit; the other three
    // times may be non-finite or run backwards.
    timing.started = input.flag() ? 1.0 : input.real();
}

uint64_t getScrollData(CallContext &c) {
    RecordArg<CaptureSetup> setup(c.in, "sdGetScrollData setup", fillSetup);
    RecordArg<ChannelPositions> positions(c.in, "sdGetScrollData positions", fillPositions);
    RecordArg<RollTiming> timing(c.in, "sdGetScrollData timing", fillTiming);
    const std::size_t samples = sdkRecordSamples(setup.buffer.data());
    SampleArg ch1(c.in, samples, "sdGetScrollData ch1");
    SampleArg ch2(c.in, samples, "sdGetScrollData ch2");
    // A failed read gives no samples; the roll buffers take the last one again.
    const UntouchedIfFailed untouched(c, "sdGetScrollData", kSmallestTransferSize, ch1.buffer,
                                      ch2.buffer);
    // Declared after the guard and not handed to it, as these two buffers may change even when the
    // read fails.
    SampleArg ch1Roll(c.in, instrument::kRollValues, "sdGetScrollData ch1Roll");
    SampleArg ch2Roll(c.in, instrument::kRollValues, "sdGetScrollData ch2Roll");
    std::array<uint32_t, 6> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    return sdGetScrollData(slots[0], setup.pointer, positions.pointer, timing.pointer, slots[1],
                           slots[2], ch1.pointer, ch2.pointer, ch1Roll.pointer, ch2Roll.pointer,
                           slots[3], slots[4], slots[5]);
}

uint64_t sdkInitLevelRange(CallContext &c) { return sdInitLevelRange(c.in.slot()); }

uint64_t mainPanelDrawGrid(CallContext &c) {
    RecordArg<PanelGeometry> geometry(c.in, "sdMainPanelDrawGrid geometry", fillGeometry);
    return sdMainPanelDrawGrid(deviceContext(c), geometry.pointer);
}

uint64_t sdkSearchDevice(CallContext &c) { return sdSearchDevice(c.in.slot()); }

uint64_t sdkSetFilt(CallContext &c) {
    // The same record type as the trigger argument of sdAutoset and sdGetData, passed here on its
    // own.
    RecordArg<TriggerSettings> settings(c.in, "sdSetFilt settings", fillTrigger);
    return sdSetFilt(c.in.slot(), settings.pointer);
}

uint64_t sdkSetOffset(CallContext &c) {
    RecordArg<ChannelPositions> positions(c.in, "sdSetOffset positions", fillPositions);
    LevelTableArg levels(c.in, "sdSetOffset levels");
    std::array<uint32_t, 4> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    return sdSetOffset(slots[0], positions.pointer, slots[1], slots[2], slots[3], levels.pointer);
}

uint64_t sdkSetTriggerAndSampleRate(CallContext &c) {
    RecordArg<CaptureSetup> setup(c.in, "sdSetTriggerAndSampleRate setup", fillSetup);
    // The third slot follows the setup pointer in the argument list, the first two precede it.
    std::array<uint32_t, 3> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    return sdSetTriggerAndSampleRate(slots[0], slots[1], setup.pointer, slots[2]);
}

uint64_t sdkSetVoltageAndCoupling(CallContext &c) {
    std::array<uint32_t, 6> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    return sdSetVoltageAndCoupling(slots[0], slots[1], slots[2], slots[3], slots[4], slots[5]);
}

uint64_t softFindTriggerPoint(CallContext &c) {
    // Long in every call, since no setup tells the export the record's length.
    SampleArg record(c.in, instrument::kLongRecordSamples, "sdSoftFindTriggerPoint record");
    std::array<uint32_t, 4> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    return sdSoftFindTriggerPoint(slots[0], slots[1], slots[2], slots[3], record.pointer);
}

uint64_t softFindTriggerPointCopy(CallContext &c) {
    SampleArg record(c.in, instrument::kLongRecordSamples, "sdSoftFindTriggerPointCopy record");
    // Drawn on its own because the call reads a second slot.
    const uint32_t position = c.in.slot();
    return sdSoftFindTriggerPointCopy(position, c.in.slot(), record.pointer);
}

uint64_t sdkTriggerEnabled(CallContext &c) { return sdTriggerEnabled(c.in.slot()); }

// The targets pick a row by operation byte modulo the 62 rows, so inserting or moving a row
// changes what saved inputs call. Unopened::Zero is a promise that exports_fuzz enforces: a
// nonzero result while no unit can be opened ends in fail(). Mark a row so only if the export
// gives 0 in that case; the others are Unchecked.
constexpr std::array kCalls{
    ExportCall{"dsoForceTrigger", forceTrigger, Unopened::Zero},
    ExportCall{"dsoGetCaptureState", getCaptureState, Unopened::Zero},
    ExportCall{"dsoSetTriggerAndSampleRate", setTriggerAndSampleRate, Unopened::Zero},
    ExportCall{"dsoSetVoltageAndCoupling", setVoltageAndCoupling, Unopened::Unchecked},
    ExportCall{"dsoSetOffset", setOffset, Unopened::Unchecked},
    ExportCall{"dsoCaptureStart", captureStart, Unopened::Zero},
    ExportCall{"dsoTriggerEnabled", triggerEnabled, Unopened::Zero},
    ExportCall{"dsoSearchDevice", searchDevice, Unopened::Zero},
    ExportCall{"dsoGetChannelLevel", getChannelLevel, Unopened::Zero},
    ExportCall{"dsoSetChannelLevel", setChannelLevel, Unopened::Zero},
    ExportCall{"dsoSetVoltageAndCouplingFirst", setVoltageAndCouplingFirst, Unopened::Zero},
    ExportCall{"dsoSetVoltageAndCouplingSecond", setVoltageAndCouplingSecond, Unopened::Unchecked},
    ExportCall{"dsoSetFilt", setFilt, Unopened::Zero},
    ExportCall{"dsoGetCalData", getCalData, Unopened::Zero},
    ExportCall{"dsoSetCalData", setCalData, Unopened::Zero},
    ExportCall{"dsoGetChannelData", getChannelData, Unopened::Zero},
    ExportCall{"dsoFFT", fft, Unopened::Unchecked},
    ExportCall{"dsoFFTGetSamples", fftGetSamples, Unopened::Unchecked},
    ExportCall{"dsoFFTBuffer", fftBuffer, Unopened::Unchecked},
    ExportCall{"dsoGetDeviceID", getDeviceId, Unopened::Zero},
    ExportCall{"dsoSetDeviceID", setDeviceId, Unopened::Zero},
    ExportCall{"dsoSetTriggerAndSampleRateNew", setTriggerAndSampleRateNew, Unopened::Unchecked},
    ExportCall{"InitLevelRange", initLevelRange, Unopened::Unchecked},
    ExportCall{"dsoGetCalTrigState", getCalTrigState, Unopened::Zero},
    ExportCall{"dsoGetLogicData", getLogicData, Unopened::Unchecked},
    ExportCall{"dsoGetDeviceAddress", getDeviceAddress, Unopened::Zero},
    ExportCall{"dsoGetFPGAVersion", getFpgaVersion, Unopened::Zero},
    ExportCall{"dsoReadFlash", readFlash, Unopened::Zero},
    ExportCall{"dsoSetChIn", setChIn, Unopened::Zero},
    ExportCall{"dsoSetDeviceAddress", setDeviceAddress, Unopened::Zero},
    ExportCall{"dsoSetLogicData", setLogicData, Unopened::Zero},
    ExportCall{"dsoSetRamLength", setRamLength, Unopened::Zero},
    ExportCall{"dsoSetSampleRate", setSampleRate, Unopened::Zero},
    ExportCall{"dsoSetTrigIn", setTrigIn, Unopened::Zero},
    ExportCall{"dsoSetTriggerLength", setTriggerLength, Unopened::Zero},
    ExportCall{"dsoWriteFlash", writeFlash, Unopened::Zero},
    ExportCall{"PageGDICalls", pageGdiCalls, Unopened::Unchecked},
    ExportCall{"scopelinkSetDriver", setDriver, Unopened::Unchecked},
    ExportCall{"scopelinkSleep", sleep, Unopened::Unchecked},
    ExportCall{"sdAutoset", autoset, Unopened::Unchecked},
    ExportCall{"sdCaptureStart", sdkCaptureStart, Unopened::Zero},
    ExportCall{"sdChannelDataBuffer", channelDataBuffer, Unopened::Unchecked},
    ExportCall{"sdChannelInGND", channelInGnd, Unopened::Unchecked},
    ExportCall{"sdDisplayData", displayData, Unopened::Unchecked},
    ExportCall{"sdDisplayDataXYMode", displayDataXyMode, Unopened::Unchecked},
    ExportCall{"sdDisplaySampling", displaySampling, Unopened::Unchecked},
    ExportCall{"sdForceTrigger", sdkForceTrigger, Unopened::Zero},
    ExportCall{"sdGetChannelLevel", sdkGetChannelLevel, Unopened::Zero},
    ExportCall{"sdGetData", getData, Unopened::Unchecked},
    ExportCall{"sdGetDataSleep", getDataSleep, Unopened::Unchecked},
    ExportCall{"sdGetDisplayData", getDisplayData, Unopened::Unchecked},
    ExportCall{"sdGetScrollData", getScrollData, Unopened::Unchecked},
    ExportCall{"sdInitLevelRange", sdkInitLevelRange, Unopened::Unchecked},
    ExportCall{"sdMainPanelDrawGrid", mainPanelDrawGrid, Unopened::Unchecked},
    ExportCall{"sdSearchDevice", sdkSearchDevice, Unopened::Zero},
    ExportCall{"sdSetFilt", sdkSetFilt, Unopened::Unchecked},
    ExportCall{"sdSetOffset", sdkSetOffset, Unopened::Unchecked},
    ExportCall{"sdSetTriggerAndSampleRate", sdkSetTriggerAndSampleRate, Unopened::Unchecked},
    ExportCall{"sdSetVoltageAndCoupling", sdkSetVoltageAndCoupling, Unopened::Unchecked},
    ExportCall{"sdSoftFindTriggerPoint", softFindTriggerPoint, Unopened::Unchecked},
    ExportCall{"sdSoftFindTriggerPointCopy", softFindTriggerPointCopy, Unopened::Unchecked},
    ExportCall{"sdTriggerEnabled", sdkTriggerEnabled, Unopened::Zero},
};

// A linear search is enough, as it runs during compilation in the assertions below.
constexpr bool hasCall(std::string_view name) {
    return std::any_of(kCalls.begin(), kCalls.end(),
                       [name](const ExportCall &call) { return call.name == name; });
}

// Every built export of the two libraries has its fuzz call: a new row in
// the export table stops the build here until it gets one.
#define SCOPE_FUZZ_EXPECT_CALL(library, name)                                                    \
    static_assert(exports::Library::library == exports::Library::scopesim ||                     \
                      exports::Library::library == exports::Library::scopeusb || hasCall(#name), \
                  "no fuzz call for " #name);
// Rows of scopesim and scopeusb pass without an entry here; the simulator's exports are held to
// their own table in its fuzz target.
SCOPE_BUILT_EXPORTS(SCOPE_FUZZ_EXPECT_CALL)
#undef SCOPE_FUZZ_EXPECT_CALL

// And no call stands for an export that is not in the table.
constexpr bool everyCallIsAnExport() {
    // The opposite direction of the check above: a misspelt or removed name in kCalls finds no row
    // and stops the build. The library of the row is not compared.
    return std::all_of(kCalls.begin(), kCalls.end(), [](const ExportCall &call) {
        return std::any_of(exports::kExports.begin(), exports::kExports.end(),
                           [&](const exports::Export &row) { return row.name == call.name; });
    });
}
static_assert(everyCallIsAnExport(), "a fuzz call names no export of the table");

// The image surface's size: mostly small, sometimes none or one pixel.
constexpr std::array<int, 6> kImageSides{0, 1, 7, 64, 240, 640};

}  // namespace

// The span refers to a constant with static storage, so it stays valid for the whole run of the
// program.
std::span<const ExportCall> exportCalls() { return kCalls; }

// Reads its two side choices from the input, so where a target constructs it decides which bytes
// follow. Zero sides give an image without pixels that still has a context to pass.
ImageContext::ImageContext(FuzzInput &input) {
    const int width = kImageSides[input.below(kImageSides.size())];
    const int height = kImageSides[input.below(kImageSides.size())];
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    context_ = cairo_create(surface_);
}

ImageContext::~ImageContext() {
    // The context goes first, then the reference to the surface it was drawing on.
    cairo_destroy(context_);
    cairo_surface_destroy(surface_);
}

}  // namespace scope::fuzz
