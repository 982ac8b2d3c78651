#include "fuzz/support/export_calls.h"

#include <algorithm>
#include <array>

#include "common/instrument.h"
#include "exports/export_table.h"
#include "fuzz/support/guarded_buffer.h"
#include "scope/scopekit.h"
#include "scope/scopelink.h"

namespace scope::fuzz {
namespace {



// Sizes the exports document for their buffers.
constexpr std::size_t kFlashBytes = 524288;
constexpr std::size_t kDeviceLevelBytes = 8192;  // one call moves at most this many
constexpr std::size_t kSdkLevelEntries = 4096;
constexpr std::size_t kFftRecordSamples = instrument::kShortRecordSamples;
constexpr std::size_t kWideInterpolationPoints = 40000;
constexpr std::size_t kSinglePrecisionPoints = instrument::kShortRecordSamples;
constexpr uint16_t kLastWideInterpolationTimebase = 3;
constexpr uint16_t kSdkShortRecordCode = 10;
constexpr uint16_t kLastLongDisplayTimebase = 4;

template <class T>
using Guarded = GuardedBuffer<T>;

// Now and then a null pointer instead of the buffer.
template <class T>
T *orNull(FuzzInput &input, Guarded<T> &buffer) {
    return input.below(16) == 0 ? nullptr : buffer.data();
}

void fillSetup(FuzzInput &input, CaptureSetup &setup) {
    setup.triggerSource = input.word();
    setup.channelMode = input.word();
    setup.timebase = input.word();
    setup.triggerPosition = input.word();
    setup.recordLength = input.word();
    setup.alternateTrigger = input.word();
}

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

void fillGeometry(FuzzInput &input, PanelGeometry &geometry) {
    geometry.width = input.word();
    geometry.height = input.word();
    geometry.leftMargin = input.word();
    geometry.rightMargin = input.word();
    geometry.topMargin = input.word();
    geometry.bottomMargin = input.word();
}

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
    LevelTableArg(FuzzInput &input, const char *name) : SampleArg(input, instrument::kLevelEntries, name) {}
};

std::size_t deviceRecordSamples(const CaptureSetup *setup) {
    return setup && setup->recordLength != 0 ? instrument::kLongRecordSamples : instrument::kShortRecordSamples;
}
std::size_t sdkRecordSamples(const CaptureSetup *setup) {
    return setup && setup->recordLength == kSdkShortRecordCode ? instrument::kShortRecordSamples
                                                               : instrument::kLongRecordSamples;
}

// ---------------------------------------------------------------- scopelink

void searchDevice(CallContext &c) { dsoSearchDevice(c.in.slot()); }

void getChannelLevel(CallContext &c) {
    const uint32_t count = c.in.slot();
    Guarded<uint16_t> words(std::min<std::size_t>(count & 0xFFFFu, kDeviceLevelBytes),
                            "dsoGetChannelLevel words");
    dsoGetChannelLevel(c.in.slot(), orNull(c.in, words), count);
}

void setChannelLevel(CallContext &c) {
    const uint32_t count = c.in.slot();
    SampleArg words(c.in, std::min<std::size_t>(count & 0xFFFFu, kDeviceLevelBytes),
                    "dsoSetChannelLevel words");
    dsoSetChannelLevel(c.in.slot(), words.pointer, count);
}

void getCalData(CallContext &c) {
    Guarded<uint16_t> first(1, "dsoGetCalData first");
    Guarded<uint16_t> second(1, "dsoGetCalData second");
    dsoGetCalData(c.in.slot(), orNull(c.in, first), orNull(c.in, second));
}

void setCalData(CallContext &c) {
    const uint32_t unit = c.in.slot();
    const uint32_t first = c.in.slot();
    dsoSetCalData(unit, first, c.in.slot());
}

void getDeviceAddress(CallContext &c) {
    Guarded<uint16_t> address(1, "dsoGetDeviceAddress address");
    dsoGetDeviceAddress(c.in.slot(), orNull(c.in, address));
}

void setDeviceAddress(CallContext &c) {
    Guarded<uint8_t> address(1, "dsoSetDeviceAddress address");
    *address.data() = c.in.byte();
    dsoSetDeviceAddress(c.in.slot(), orNull(c.in, address));
}

void getDeviceId(CallContext &c) {
    Guarded<uint16_t> id(1, "dsoGetDeviceID id");
    dsoGetDeviceID(c.in.slot(), orNull(c.in, id));
}

void setDeviceId(CallContext &c) {
    const uint32_t unit = c.in.slot();
    dsoSetDeviceID(unit, c.in.slot());
}

void writeFlash(CallContext &c) {
    Guarded<uint8_t> image(kFlashBytes, "dsoWriteFlash image");
    std::fill_n(image.data(), image.size(), c.in.byte());
    dsoWriteFlash(c.in.slot(), orNull(c.in, image));
}

void readFlash(CallContext &c) {
    Guarded<uint8_t> buffer(kFlashBytes, "dsoReadFlash buffer");
    dsoReadFlash(c.in.slot(), orNull(c.in, buffer));
}

void captureStart(CallContext &c) { dsoCaptureStart(c.in.slot()); }
void triggerEnabled(CallContext &c) { dsoTriggerEnabled(c.in.slot()); }
void forceTrigger(CallContext &c) { dsoForceTrigger(c.in.slot()); }

void getCaptureState(CallContext &c) {
    Guarded<uint32_t> address(1, "dsoGetCaptureState address");
    dsoGetCaptureState(c.in.slot(), orNull(c.in, address));
}

void getLogicData(CallContext &c) { dsoGetLogicData(c.in.slot()); }

void setLogicData(CallContext &c) {
    const uint32_t unit = c.in.slot();
    dsoSetLogicData(unit, c.in.slot());
}

void getCalTrigState(CallContext &c) { dsoGetCalTrigState(c.in.slot()); }
void getFpgaVersion(CallContext &c) { dsoGetFPGAVersion(c.in.slot()); }

void setTriggerAndSampleRate(CallContext &c) {
    RecordArg<CaptureSetup> setup(c.in, "dsoSetTriggerAndSampleRate setup", fillSetup);
    const uint32_t unit = c.in.slot();
    dsoSetTriggerAndSampleRate(unit, c.in.slot(), setup.pointer);
}

void setTriggerAndSampleRateNew(CallContext &c) {
    RecordArg<CaptureSetup> setup(c.in, "dsoSetTriggerAndSampleRateNew setup", fillSetup);
    std::array<uint32_t, 7> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    dsoSetTriggerAndSampleRateNew(slots[0], slots[1], setup.pointer, slots[2], slots[3], slots[4],
                                  slots[5], slots[6]);
}

void setTrigIn(CallContext &c) {
    std::array<uint32_t, 8> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    dsoSetTrigIn(slots[0], slots[1], slots[2], slots[3], slots[4], slots[5], slots[6], slots[7]);
}

void setChIn(CallContext &c) {
    const uint32_t unit = c.in.slot();
    dsoSetChIn(unit, c.in.slot());
}

void setRamLength(CallContext &c) {
    const uint32_t unit = c.in.slot();
    dsoSetRamLength(unit, c.in.slot());
}

void setSampleRate(CallContext &c) {
    RecordArg<CaptureSetup> setup(c.in, "dsoSetSampleRate setup", fillSetup);
    dsoSetSampleRate(c.in.slot(), setup.pointer);
}

void setTriggerLength(CallContext &c) {
    std::array<uint32_t, 4> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    dsoSetTriggerLength(slots[0], slots[1], slots[2], slots[3]);
}

void setVoltageAndCoupling(CallContext &c) {
    std::array<uint32_t, 6> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    dsoSetVoltageAndCoupling(slots[0], slots[1], slots[2], slots[3], slots[4], slots[5]);
}

void setVoltageAndCouplingFirst(CallContext &c) {
    std::array<uint32_t, 5> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    dsoSetVoltageAndCouplingFirst(slots[0], slots[1], slots[2], slots[3], slots[4]);
}

void setVoltageAndCouplingSecond(CallContext &c) {
    std::array<uint32_t, 6> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    dsoSetVoltageAndCouplingSecond(slots[0], slots[1], slots[2], slots[3], slots[4], slots[5]);
}

void initLevelRange(CallContext &c) { InitLevelRange(c.in.slot()); }

void setFilt(CallContext &c) {
    std::array<uint32_t, 4> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    dsoSetFilt(slots[0], slots[1], slots[2], slots[3]);
}

void setOffset(CallContext &c) {
    RecordArg<ChannelPositions> positions(c.in, "dsoSetOffset positions", fillPositions);
    LevelTableArg levels(c.in, "dsoSetOffset levels");
    std::array<uint32_t, 4> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    dsoSetOffset(slots[0], positions.pointer, slots[1], slots[2], slots[3], levels.pointer);
}

void getChannelData(CallContext &c) {
    RecordArg<CaptureSetup> setup(c.in, "dsoGetChannelData setup", fillSetup);
    RecordArg<ChannelPositions> positions(c.in, "dsoGetChannelData positions", fillPositions);
    const std::size_t samples = deviceRecordSamples(setup.pointer);
    SampleArg ch1(c.in, samples, "dsoGetChannelData ch1");
    SampleArg ch2(c.in, samples, "dsoGetChannelData ch2");
    std::array<uint32_t, 4> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    dsoGetChannelData(slots[0], ch1.pointer, ch2.pointer, setup.pointer, positions.pointer,
                      slots[1], slots[2], slots[3]);
}

void fillFftSetup(FuzzInput &input, FftSetup &setup) {
    setup.reserved = input.word();
    setup.windowType = input.word();
    // Mostly a power of two, the transform's domain.
    setup.binCount = input.flag() ? static_cast<uint16_t>(1u << input.below(16)) : input.word();
    setup.padding = 0;
    setup.divisionValue = input.real();
}

bool isPowerOfTwo(uint32_t n) { return n && (n & (n - 1)) == 0; }

void fft(CallContext &c) {
    RecordArg<FftSetup> setup(c.in, "dsoFFT setup", fillFftSetup);
    const uint32_t bins = setup.buffer.data()->binCount;
    const std::size_t points = isPowerOfTwo(bins) ? bins : 0;
    SampleArg samples(c.in, 2 * points, "dsoFFT samples");
    Guarded<double> output(points, "dsoFFT output");
    dsoFFT(setup.pointer, samples.pointer, c.in.slot(), orNull(c.in, output));
}

// Values dsoFFTGetSamples writes for a = half: by b = 2a as a 16-bit value.
std::size_t reducedSamples(uint32_t half) {
    const uint32_t b = (2u * half) & 0xFFFFu;
    if (b == 0) return 0;
    if (b == 4096) return 4096;
    if (b > 4096) return 8192;
    return kFftRecordSamples / (kFftRecordSamples / b);
}

void fftGetSamples(CallContext &c) {
    SampleArg record(c.in, kFftRecordSamples, "dsoFFTGetSamples record");
    const uint32_t half = c.in.slot();
    Guarded<uint16_t> destination(reducedSamples(half), "dsoFFTGetSamples destination");
    dsoFFTGetSamples(record.pointer, half, orNull(c.in, destination));
}

void fftBuffer(CallContext &c) {
    RecordArg<CaptureSetup> setup(c.in, "dsoFFTBuffer setup", fillSetup);
    const uint32_t selector = c.in.flag() ? 4u : c.in.slot();
    const bool wide = setup.buffer.data()->timebase <= kLastWideInterpolationTimebase;
    Guarded<uint16_t> output(wide ? kWideInterpolationPoints : kSinglePrecisionPoints,
                             "dsoFFTBuffer output");
    SampleArg record(c.in, instrument::kShortRecordSamples, "dsoFFTBuffer record");
    dsoFFTBuffer(setup.pointer, selector, orNull(c.in, output), record.pointer);
}

// A page size: mostly the size of a real page or screen, else anything.
int32_t pageExtent(FuzzInput &input) {
    constexpr std::array<int32_t, 8> kExtents{0, 1, 2, 100, 640, 1000, 4961, -1};
    return input.flag() ? kExtents[input.below(kExtents.size())] : static_cast<int32_t>(input.slot());
}

void pageGdiCalls(CallContext &c) {
    const int32_t width = pageExtent(c.in);
    const int32_t height = pageExtent(c.in);
    PageGDICalls(c.in.below(16) == 0 ? nullptr : c.cairo, width, height);
}

// A driver table other than the fuzzer's, then the fuzzer's again.
void setDriver(CallContext &c) {
    static constexpr ScopeDriver kRefusingDriver{
        nullptr, [](void *, const char *) -> void * { return nullptr; }, nullptr, nullptr,
        [](void *, uint32_t) {}};
    scopelinkSetDriver(c.in.flag() ? &kRefusingDriver : c.driver);
    scopelinkSetDriver(c.driver);
}

void sleep(CallContext &c) { scopelinkSleep(c.in.slot()); }

// ---------------------------------------------------------------- scopekit

void fillAutoset(FuzzInput &input, AutosetSettings &settings) {
    for (uint16_t *field : {&settings.reserved, &settings.ch1VoltIndex, &settings.ch2VoltIndex,
                            &settings.ch1TimeIndex, &settings.ch2TimeIndex, &settings.ch1Grounded,
                            &settings.ch2Grounded, &settings.ch1Autoset, &settings.ch2Autoset})
        *field = input.word();
}

void autoset(CallContext &c) {
    RecordArg<CaptureSetup> setup(c.in, "sdAutoset setup", fillSetup);
    RecordArg<AutosetSettings> settings(c.in, "sdAutoset settings", fillAutoset);
    RecordArg<TriggerSettings> trigger(c.in, "sdAutoset trigger", fillTrigger);
    RecordArg<ChannelPositions> positions(c.in, "sdAutoset positions", fillPositions);
    LevelTableArg levels(c.in, "sdAutoset levels");
    sdAutoset(c.in.slot(), setup.pointer, settings.pointer, trigger.pointer, positions.pointer,
              levels.pointer);
}

void sdkCaptureStart(CallContext &c) { sdCaptureStart(c.in.slot()); }

std::size_t displayPoints(const CaptureSetup *setup) {
    if (!setup) return 0;
    if (setup->timebase > instrument::kLastZoomTimebase) return sdkRecordSamples(setup);
    return setup->timebase <= kLastLongDisplayTimebase ? instrument::kLongRecordSamples
                                                       : instrument::kShortRecordSamples;
}

void channelDataBuffer(CallContext &c) {
    RecordArg<CaptureSetup> setup(c.in, "sdChannelDataBuffer setup", fillSetup);
    const uint32_t mode = c.in.slot();
    Guarded<uint16_t> display(displayPoints(setup.buffer.data()), "sdChannelDataBuffer display");
    SampleArg record(c.in, sdkRecordSamples(setup.buffer.data()), "sdChannelDataBuffer record");
    sdChannelDataBuffer(setup.pointer, mode, orNull(c.in, display), record.pointer);
}

void channelInGnd(CallContext &c) {
    Guarded<uint16_t> buffer(instrument::kGroundLineEntries, "sdChannelInGND buffer");
    sdChannelInGND(c.in.slot(), orNull(c.in, buffer));
}

void fillColour(FuzzInput &input, TraceColor &color) {
    color.red = input.word();
    color.green = input.word();
    color.blue = input.word();
}

void *deviceContext(CallContext &c) { return c.in.below(16) == 0 ? nullptr : c.cairo; }

void displayData(CallContext &c) {
    RecordArg<PanelGeometry> geometry(c.in, "sdDisplayData geometry", fillGeometry);
    RecordArg<TraceColor> color(c.in, "sdDisplayData color", fillColour);
    SampleArg trace(c.in, instrument::kTraceValues, "sdDisplayData trace");
    const uint32_t mode = c.in.slot();
    sdDisplayData(deviceContext(c), geometry.pointer, mode, trace.pointer, color.pointer);
}

void displayDataXyMode(CallContext &c) {
    RecordArg<PanelGeometry> geometry(c.in, "sdDisplayDataXYMode geometry", fillGeometry);
    SampleArg xs(c.in, instrument::kRollValues, "sdDisplayDataXYMode xs");
    SampleArg ys(c.in, instrument::kRollValues, "sdDisplayDataXYMode ys");
    const uint32_t mode = c.in.slot();
    sdDisplayDataXYMode(deviceContext(c), geometry.pointer, mode, xs.pointer, ys.pointer);
}

void displaySampling(CallContext &c) {
    Guarded<double> secondsPerDivision(1, "sdDisplaySampling secondsPerDivision");
    std::array<uint32_t, 5> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    sdDisplaySampling(slots[0], slots[1], slots[2], slots[3], slots[4],
                      orNull(c.in, secondsPerDivision));
}

void sdkForceTrigger(CallContext &c) { sdForceTrigger(c.in.slot()); }

void sdkGetChannelLevel(CallContext &c) {
    const uint32_t count = c.in.slot();
    Guarded<uint16_t> levels(std::min<std::size_t>(count, kSdkLevelEntries),
                             "sdGetChannelLevel levels");
    sdGetChannelLevel(c.in.slot(), orNull(c.in, levels), count);
}

void getData(CallContext &c) {
    RecordArg<CaptureSetup> setup(c.in, "sdGetData setup", fillSetup);
    RecordArg<TriggerSettings> trigger(c.in, "sdGetData trigger", fillTrigger);
    RecordArg<ChannelPositions> positions(c.in, "sdGetData positions", fillPositions);
    LevelTableArg levels(c.in, "sdGetData levels");
    const std::size_t samples = sdkRecordSamples(setup.buffer.data());
    SampleArg ch1(c.in, samples, "sdGetData ch1");
    SampleArg ch2(c.in, samples, "sdGetData ch2");
    std::array<uint32_t, 4> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    sdGetData(slots[0], slots[1], slots[2], ch1.pointer, ch2.pointer, setup.pointer,
              trigger.pointer, positions.pointer, levels.pointer, slots[3]);
}

void getDataSleep(CallContext &c) {
    RecordArg<CaptureSetup> setup(c.in, "sdGetDataSleep setup", fillSetup);
    sdGetDataSleep(setup.pointer);
}

void getDisplayData(CallContext &c) {
    RecordArg<CaptureSetup> setup(c.in, "sdGetDisplayData setup", fillSetup);
    Guarded<uint16_t> trace(instrument::kTraceValues, "sdGetDisplayData trace");
    SampleArg record(c.in, sdkRecordSamples(setup.buffer.data()), "sdGetDisplayData record");
    sdGetDisplayData(setup.pointer, orNull(c.in, trace), record.pointer);
}

void fillTiming(FuzzInput &input, RollTiming &timing) {
    timing.now = input.real();
    timing.interval = input.real();
    timing.lastStep = input.real();
    timing.started = input.flag() ? 1.0 : input.real();
}

void getScrollData(CallContext &c) {
    RecordArg<CaptureSetup> setup(c.in, "sdGetScrollData setup", fillSetup);
    RecordArg<ChannelPositions> positions(c.in, "sdGetScrollData positions", fillPositions);
    RecordArg<RollTiming> timing(c.in, "sdGetScrollData timing", fillTiming);
    const std::size_t samples = sdkRecordSamples(setup.buffer.data());
    SampleArg ch1(c.in, samples, "sdGetScrollData ch1");
    SampleArg ch2(c.in, samples, "sdGetScrollData ch2");
    SampleArg ch1Roll(c.in, instrument::kRollValues, "sdGetScrollData ch1Roll");
    SampleArg ch2Roll(c.in, instrument::kRollValues, "sdGetScrollData ch2Roll");
    std::array<uint32_t, 6> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    sdGetScrollData(slots[0], setup.pointer, positions.pointer, timing.pointer, slots[1],
                    slots[2], ch1.pointer, ch2.pointer, ch1Roll.pointer, ch2Roll.pointer,
                    slots[3], slots[4], slots[5]);
}

void sdkInitLevelRange(CallContext &c) { sdInitLevelRange(c.in.slot()); }

void mainPanelDrawGrid(CallContext &c) {
    RecordArg<PanelGeometry> geometry(c.in, "sdMainPanelDrawGrid geometry", fillGeometry);
    sdMainPanelDrawGrid(deviceContext(c), geometry.pointer);
}

void sdkSearchDevice(CallContext &c) { sdSearchDevice(c.in.slot()); }

void sdkSetFilt(CallContext &c) {
    RecordArg<TriggerSettings> settings(c.in, "sdSetFilt settings", fillTrigger);
    sdSetFilt(c.in.slot(), settings.pointer);
}

void sdkSetOffset(CallContext &c) {
    RecordArg<ChannelPositions> positions(c.in, "sdSetOffset positions", fillPositions);
    LevelTableArg levels(c.in, "sdSetOffset levels");
    std::array<uint32_t, 4> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    sdSetOffset(slots[0], positions.pointer, slots[1], slots[2], slots[3], levels.pointer);
}

void sdkSetTriggerAndSampleRate(CallContext &c) {
    RecordArg<CaptureSetup> setup(c.in, "sdSetTriggerAndSampleRate setup", fillSetup);
    std::array<uint32_t, 3> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    sdSetTriggerAndSampleRate(slots[0], slots[1], setup.pointer, slots[2]);
}

void sdkSetVoltageAndCoupling(CallContext &c) {
    std::array<uint32_t, 6> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    sdSetVoltageAndCoupling(slots[0], slots[1], slots[2], slots[3], slots[4], slots[5]);
}

void softFindTriggerPoint(CallContext &c) {
    SampleArg record(c.in, instrument::kLongRecordSamples, "sdSoftFindTriggerPoint record");
    std::array<uint32_t, 4> slots{};
    for (auto &slot : slots) slot = c.in.slot();
    sdSoftFindTriggerPoint(slots[0], slots[1], slots[2], slots[3], record.pointer);
}

void softFindTriggerPointCopy(CallContext &c) {
    SampleArg record(c.in, instrument::kLongRecordSamples, "sdSoftFindTriggerPointCopy record");
    const uint32_t position = c.in.slot();
    sdSoftFindTriggerPointCopy(position, c.in.slot(), record.pointer);
}

void sdkTriggerEnabled(CallContext &c) { sdTriggerEnabled(c.in.slot()); }

constexpr std::array kCalls{
    ExportCall{"dsoForceTrigger", forceTrigger},
    ExportCall{"dsoGetCaptureState", getCaptureState},
    ExportCall{"dsoSetTriggerAndSampleRate", setTriggerAndSampleRate},
    ExportCall{"dsoSetVoltageAndCoupling", setVoltageAndCoupling},
    ExportCall{"dsoSetOffset", setOffset},
    ExportCall{"dsoCaptureStart", captureStart},
    ExportCall{"dsoTriggerEnabled", triggerEnabled},
    ExportCall{"dsoSearchDevice", searchDevice},
    ExportCall{"dsoGetChannelLevel", getChannelLevel},
    ExportCall{"dsoSetChannelLevel", setChannelLevel},
    ExportCall{"dsoSetVoltageAndCouplingFirst", setVoltageAndCouplingFirst},
    ExportCall{"dsoSetVoltageAndCouplingSecond", setVoltageAndCouplingSecond},
    ExportCall{"dsoSetFilt", setFilt},
    ExportCall{"dsoGetCalData", getCalData},
    ExportCall{"dsoSetCalData", setCalData},
    ExportCall{"dsoGetChannelData", getChannelData},
    ExportCall{"dsoFFT", fft},
    ExportCall{"dsoFFTGetSamples", fftGetSamples},
    ExportCall{"dsoFFTBuffer", fftBuffer},
    ExportCall{"dsoGetDeviceID", getDeviceId},
    ExportCall{"dsoSetDeviceID", setDeviceId},
    ExportCall{"dsoSetTriggerAndSampleRateNew", setTriggerAndSampleRateNew},
    ExportCall{"InitLevelRange", initLevelRange},
    ExportCall{"dsoGetCalTrigState", getCalTrigState},
    ExportCall{"dsoGetLogicData", getLogicData},
    ExportCall{"dsoGetDeviceAddress", getDeviceAddress},
    ExportCall{"dsoGetFPGAVersion", getFpgaVersion},
    ExportCall{"dsoReadFlash", readFlash},
    ExportCall{"dsoSetChIn", setChIn},
    ExportCall{"dsoSetDeviceAddress", setDeviceAddress},
    ExportCall{"dsoSetLogicData", setLogicData},
    ExportCall{"dsoSetRamLength", setRamLength},
    ExportCall{"dsoSetSampleRate", setSampleRate},
    ExportCall{"dsoSetTrigIn", setTrigIn},
    ExportCall{"dsoSetTriggerLength", setTriggerLength},
    ExportCall{"dsoWriteFlash", writeFlash},
    ExportCall{"PageGDICalls", pageGdiCalls},
    ExportCall{"scopelinkSetDriver", setDriver},
    ExportCall{"scopelinkSleep", sleep},
    ExportCall{"sdAutoset", autoset},
    ExportCall{"sdCaptureStart", sdkCaptureStart},
    ExportCall{"sdChannelDataBuffer", channelDataBuffer},
    ExportCall{"sdChannelInGND", channelInGnd},
    ExportCall{"sdDisplayData", displayData},
    ExportCall{"sdDisplayDataXYMode", displayDataXyMode},
    ExportCall{"sdDisplaySampling", displaySampling},
    ExportCall{"sdForceTrigger", sdkForceTrigger},
    ExportCall{"sdGetChannelLevel", sdkGetChannelLevel},
    ExportCall{"sdGetData", getData},
    ExportCall{"sdGetDataSleep", getDataSleep},
    ExportCall{"sdGetDisplayData", getDisplayData},
    ExportCall{"sdGetScrollData", getScrollData},
    ExportCall{"sdInitLevelRange", sdkInitLevelRange},
    ExportCall{"sdMainPanelDrawGrid", mainPanelDrawGrid},
    ExportCall{"sdSearchDevice", sdkSearchDevice},
    ExportCall{"sdSetFilt", sdkSetFilt},
    ExportCall{"sdSetOffset", sdkSetOffset},
    ExportCall{"sdSetTriggerAndSampleRate", sdkSetTriggerAndSampleRate},
    ExportCall{"sdSetVoltageAndCoupling", sdkSetVoltageAndCoupling},
    ExportCall{"sdSoftFindTriggerPoint", softFindTriggerPoint},
    ExportCall{"sdSoftFindTriggerPointCopy", softFindTriggerPointCopy},
    ExportCall{"sdTriggerEnabled", sdkTriggerEnabled},
};

constexpr bool hasCall(std::string_view name) {
    return std::any_of(kCalls.begin(), kCalls.end(),
                       [name](const ExportCall &call) { return call.name == name; });
}

// Every built export of the two libraries has its fuzz call: a new row in
// the export table stops the build here until it gets one.
#define SCOPE_FUZZ_EXPECT_CALL(library, name)                                  \
    static_assert(exports::Library::library == exports::Library::scopesim || \
                      hasCall(#name),                                          \
                  "no fuzz call for " #name);
SCOPE_BUILT_EXPORTS(SCOPE_FUZZ_EXPECT_CALL)
#undef SCOPE_FUZZ_EXPECT_CALL

// And no call stands for an export that is not in the table.
constexpr bool everyCallIsAnExport() {
    return std::all_of(kCalls.begin(), kCalls.end(), [](const ExportCall &call) {
        return std::any_of(exports::kExports.begin(), exports::kExports.end(),
                           [&](const exports::Export &row) { return row.name == call.name; });
    });
}
static_assert(everyCallIsAnExport(), "a fuzz call names no export of the table");

// The image surface's size: mostly small, sometimes none or one pixel.
constexpr std::array<int, 6> kImageSides{0, 1, 7, 64, 240, 640};

}  // namespace

std::span<const ExportCall> exportCalls() { return kCalls; }

ImageContext::ImageContext(FuzzInput &input) {
    const int width = kImageSides[input.below(kImageSides.size())];
    const int height = kImageSides[input.below(kImageSides.size())];
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    context_ = cairo_create(surface_);
}

ImageContext::~ImageContext() {
    cairo_destroy(context_);
    cairo_surface_destroy(surface_);
}

}  // namespace scope::fuzz
