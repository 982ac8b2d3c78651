/*
 * Pairs each library export with a preparation, a call and a rule for failed transfers, all in one
 * static table that recipes() and findRecipe() hand out. A preparation brings the simulated
 * instrument and the library into the state the call needs, and the call builds its arguments in
 * guarded buffers and gives its result as 64 bits. expectationFor() then says what a run with one
 * faulty transfer must produce. It asks the row's rule only if the fault withholds bytes the
 * export uses; otherwise the run must look normal. The rules find their place by index in the
 * recorded normal run, so a faulty run has to begin from the same prepared state.
 */
#include "tests/exports/robustness/export_recipes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <type_traits>

#include "common/instrument.h"
#include "scope/scopekit.h"
#include "scope/scopelink.h"
#include "scope/sim.h"

namespace scope::robustness {
namespace {

constexpr uint32_t kUnit = 0;
constexpr uint32_t kVolt = 5;  // 0.5 V per division
constexpr uint32_t kDcCoupling = 1;
// Five steps past the first slow timebase, so the programming calls given kSlowSetup work in the
// slow range, while kSetup and kSdkSetup stay at 16.
constexpr uint32_t kSlowTimebase = instrument::kFirstSlowTimebase + 5;
// Twice the number of entries, because dsoGetChannelLevel and dsoSetChannelLevel carry each 16-bit
// entry as two words of one byte each. sdGetChannelLevel counts whole entries and is passed
// kLevelEntries instead.
constexpr uint32_t kLevelBytes = 2 * instrument::kLevelEntries;
constexpr uint32_t kFlashBytes = SCOPESIM_FLASH_SIZE;
constexpr uint32_t kRecord = instrument::kShortRecordSamples;
constexpr uint32_t kBuffer = instrument::kGroundLineEntries;
// The scopekit calls take this value in the fifth field of CaptureSetup, where the scopelink calls
// take 0, so the setups of the two libraries are not interchangeable.
constexpr uint16_t kSdkShortRecord = 10;

// Two channels, 16 on the timebase, the short record, trigger at 50 %.
constexpr CaptureSetup kSetup{0, 2, 16, 50, 0, 0};
constexpr CaptureSetup kSlowSetup{0, 2, kSlowTimebase, 50, 0, 0};
constexpr CaptureSetup kSdkSetup{0, 2, 16, 50, kSdkShortRecord, 0};
constexpr ChannelPositions kPositions{128, 128, 128, 128, 128};
constexpr TriggerSettings kTrigger{0, 0, 0, 0, 0};  // auto sweep, rising
constexpr PanelGeometry kPanel{500, 400, 20, 20, 20, 20};
constexpr TraceColor kColor{255, 255, 0};

std::vector<uint16_t> factoryLevels() {
    // The simulator is given only a pointer, so the vector must already have room for the whole
    // table.
    std::vector<uint16_t> levels(instrument::kLevelEntries);
    scopesimFactoryLevelTable(levels.data());
    return levels;
}

// The level table record as dsoSetChannelLevel takes it: a byte per word.
std::vector<uint16_t> factoryLevelBytes() {
    std::vector<uint16_t> bytes;
    for (const uint16_t entry : factoryLevels()) {
        // The high byte goes first: an entry of 0x1234 becomes the words 0x0012 and 0x0034. The
        // result has kLevelBytes words, the count passed along with it.
        bytes.push_back(static_cast<uint16_t>(entry >> 8));
        bytes.push_back(static_cast<uint16_t>(entry & 0xFF));
    }
    return bytes;
}

std::vector<uint8_t> flashImage() {
    std::vector<uint8_t> image(kFlashBytes);
    // The bytes run 3, 10, 17 and so on, modulo 256. As 7 is odd, all 256 values occur before the
    // pattern repeats, so neighbouring bytes always differ.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
    return image;
}

// A record with one rising edge in the middle, for the software trigger.
std::vector<uint16_t> rampRecord(std::size_t count) {
    std::vector<uint16_t> record(count);
    // The values climb from 0 to at most 254 without ever falling. With 512 samples, sample 257 is
    // 127 and sample 258 is 128, so the record crosses 128 once, just past the middle. A count of
    // 0 gives an empty record and never reaches the division.
    for (std::size_t i = 0; i < count; ++i) record[i] = static_cast<uint16_t>(i * 255 / count);
    return record;
}

// ---------------------------------------------------------------- preparations

void nothing(Bench &) {}

// Used ahead of calls that set ranges and coupling. InitLevelRange makes no transfers, as its own
// row states, so this preparation adds none to the run.
void forgetRelays(Bench &) { InitLevelRange(kUnit); }

// None of these values is zero, so a real answer can be told from the zeros that an unanswered
// read gives.
void identity(Bench &bench) {
    scopesimSetFpgaVersion(bench.sim(), kUnit, 5, 2);
    scopesimSetCalTrigState(bench.sim(), kUnit, 7);
    scopesimSetDeviceAddress(bench.sim(), kUnit, 0x2A);
    scopesimSetCalData(bench.sim(), kUnit, 3, 14);
}

// DC levels on both inputs, ranges, filters, offsets and timebase, as the
// SDK sends them.
void programmed(Bench &bench) {
    ScopeSimSignal level;
    // The two inputs get different levels, 0.7 here and -0.4 below, so that swapped channels would
    // give different records.
    scopesimSignalInit(&level, SCOPESIM_DC, 0, 0.7);
    scopesimSetSignal(bench.sim(), kUnit, 0, &level);
    scopesimSignalInit(&level, SCOPESIM_DC, 0, -0.4);
    scopesimSetSignal(bench.sim(), kUnit, 1, &level);
    const auto levels = factoryLevels();
    InitLevelRange(kUnit);
    dsoSetVoltageAndCoupling(kUnit, kVolt, kVolt, kDcCoupling, kDcCoupling, kSetup.triggerSource);
    dsoSetFilt(kUnit, 0, 0, 0);
    dsoSetOffset(kUnit, &kPositions, kVolt, kVolt, kSetup.triggerSource, levels.data());
    dsoSetTriggerAndSampleRateNew(kUnit, 0, &kSetup, 0, 0, 0, 0, 2);
}

// Programmed, started and forced: the next state poll finds it complete.
void triggered(Bench &bench) {
    // The order matters: the unit is programmed before the capture starts, and the trigger is
    // enabled before it is forced. No state is polled here, which leaves the first poll to the
    // export being tested.
    programmed(bench);
    dsoCaptureStart(kUnit);
    dsoTriggerEnabled(kUnit);
    dsoForceTrigger(kUnit);
}

void captured(Bench &bench) {
    triggered(bench);
    // A state of 2 or more counts as complete. The address that comes with it is kept on the bench
    // because the dsoGetChannelData row has to pass it on. If ten polls do not get there,
    // bench.triggerAddress stays as it was.
    for (int poll = 0; poll < 10; ++poll) {
        uint32_t address = 0;
        if (dsoGetCaptureState(kUnit, &address) >= 2) {
            bench.triggerAddress = address;
            return;
        }
    }
}

// The SDK with the unit's gains loaded, and a capture waiting to complete.
void sdkTriggered(Bench &bench) {
    // The array is dropped when this function returns; the call is made for the gains the library
    // loads along the way. It comes before the capture is started, so its transfers cannot fall
    // between the forced trigger and the first state poll.
    std::array<uint16_t, instrument::kLevelEntries> levels{};
    sdGetChannelLevel(kUnit, levels.data(), static_cast<uint32_t>(levels.size()));
    triggered(bench);
}

// ---------------------------------------------------------------- bytes used

// The answer bytes a query uses, by the command of its request.
struct QueryAnswerUse {
    uint8_t command;
    uint32_t bytes;
};
// A command that is missing here counts as using its whole answer. An export that ignores the tail
// of its answer therefore needs an entry, or a harmless short read would be judged as a failure.
constexpr QueryAnswerUse kQueryAnswers[] = {
    {6, 4},   // capture state: state, (ignored), trigger-address word
    {19, 1},  // calibration trigger state
    {20, 2},  // FPGA version
};
constexpr uint8_t kTransferSizeQuery = 0xB2;

// The bytes of a read that the export uses: byte 0 of the transfer-size
// answer, the bytes a query's answer names, and all of a memory record, a
// flash chunk or a block of samples.
uint32_t bytesUsed(const FaultPoint &point) {
    const Transfer &read = point.transfer();
    // Vendor reads are settled by their own request code, without looking for an earlier command.
    if (read.isVendor()) return read.request == kTransferSizeQuery ? 1 : read.size;
    // A bulk read does not say what it answers, so the nearest bulk write before it is taken as
    // its request. For a read that follows command 6, this gives 4 bytes, however many the read
    // asked for.
    const auto before = point.normalRun.first(point.index);
    const auto request = std::find_if(before.rbegin(), before.rend(),
                                      [](const Transfer &t) { return t.isBulkWrite(); });
    // With no earlier request to go by, every byte of the read counts as used.
    if (request == before.rend()) return read.size;
    for (const QueryAnswerUse &query : kQueryAnswers)
        if (query.command == request->command) return query.bytes;
    return read.size;
}

// ---------------------------------------------------------------- rules
// Each says what its exports do when one transfer fails.

// The export reports success whatever its transfers gave.
Expectation ignoresOutcomes(const FaultPoint &point) { return {point.normalResult, Outputs::Any}; }

// The export gives the success flag of its command write.
Expectation reportsWrite(const FaultPoint &point) {
    // Here 0 is the flag for a failed write. A fault in any other transfer must leave both the
    // result and the outputs as in a normal run.
    if (point.transfer().isBulkWrite()) return {0, Outputs::AsNormal};
    return {point.normalResult, Outputs::AsNormal};
}

// A query: an unanswered read reads as zeros; what a read gives after a
// failed request is the instrument's affair.
Rule answersZeroWhenUnanswered(uint64_t zeroResult) {
    // The value is captured by copy because the rule stays in the static table long after this
    // function has returned. A failed request leaves the result open, and only a failed bulk read
    // demands zeroResult.
    return [zeroResult](const FaultPoint &point) -> Expectation {
        const Transfer &transfer = point.transfer();
        if (transfer.isBulkWrite()) return {std::nullopt, Outputs::Any};
        if (transfer.isBulkRead()) return {zeroResult, Outputs::Any};
        return {point.normalResult, Outputs::AsNormal};
    };
}

// A memory record: a failed request gives 0, with the outputs as given.
Rule reportsRequest(Outputs onFailure) {
    // The result is 0 whichever transfer failed, so the fault point is not looked at. Rows that
    // write to the unit pass AsNormal, and rows that read choose between Any and Unchanged.
    return [onFailure](const FaultPoint &) -> Expectation { return {0, onFailure}; };
}

// The flash write reports the outcome of its last chunk alone.
Expectation reportsLastChunk(const FaultPoint &point) {
    // In a normal run of 8 transfers, a fault at index 7 must give 0, while one at index 6 must
    // still give the normal result.
    const bool last = point.index + 1 == point.normalRun.size();
    if (last) return {0, Outputs::AsNormal};
    return {point.normalResult, Outputs::AsNormal};
}

// The acquisition step: a state poll without an answer reads state 0, whose
// branch returns 1. A read of the record that fails leaves the caller's
// buffers and setup as they were; after the poll no status is checked.
Expectation acquisitionStep(const FaultPoint &point) {
    const auto runs = point.normalRun;
    // The first bulk read of the normal run is taken to be the state poll, and everything is
    // judged by its position. If it were at index 3, a failed bulk write at 2 would leave the
    // result open, a fault at 3 would demand 1, and a failed bulk read at 5 would demand the
    // normal result with untouched buffers. If there is no bulk read, the position equals the size
    // of the run and no index lies beyond it.
    const auto stateRead =
        std::find_if(runs.begin(), runs.end(), [](const Transfer &t) { return t.isBulkRead(); });
    const auto pollEnd = static_cast<std::size_t>(stateRead - runs.begin());
    if (point.index < pollEnd && point.transfer().isBulkWrite())
        return {std::nullopt, Outputs::Any};
    if (point.index == pollEnd) return {1, Outputs::Any};
    if (point.index > pollEnd && point.transfer().isBulkRead())
        return {point.normalResult, Outputs::Unchanged};
    return {point.normalResult, Outputs::Any};
}

// The readout places the record only when its request went out and every
// read of it succeeded.
Expectation readsTheWholeRecord(const FaultPoint &) { return {0, Outputs::Unchanged}; }

// No transfers: no rule is ever asked.
Expectation noTransfers(const FaultPoint &) { return {}; }

// Every result as 64 bits: a pointer as whether it is set, a double by its bits.
template <class T>
uint64_t widened(T value) {
    if constexpr (std::is_pointer_v<T>) {
        // Addresses can differ from one run to the next, so comparing them would report
        // differences that mean nothing.
        return reinterpret_cast<uintptr_t>(value) != 0;
    } else if constexpr (std::is_same_v<T, double>) {
        // A cast to an integer would turn 0.5 into 0; the bit pattern keeps every difference
        // between two doubles.
        return std::bit_cast<uint64_t>(value);
    } else {
        return static_cast<uint64_t>(value);
    }
}

// Turns an expression into a function that a row can store. The parameter names bench and b are
// part of the contract, since the rows use them directly, and the void casts quiet the warnings in
// rows that do not. The macro takes a single argument, so any comma has to sit inside parentheses;
// braces alone would not protect it. The rows meet this because their commas fall within the
// parentheses of the call.
#define CALL(expression)                              \
    [](Bench &bench, GuardedBuffers &b) -> uint64_t { \
        (void)bench;                                  \
        (void)b;                                      \
        return widened(expression);                   \
    }
// For functions without a result, which widened() could not accept. The constant 0 makes the
// result equal in every run, leaving only the outputs to compare.
#define VOID_CALL(statement)                          \
    [](Bench &bench, GuardedBuffers &b) -> uint64_t { \
        (void)bench;                                  \
        (void)b;                                      \
        statement;                                    \
        return 0;                                     \
    }

// Built on the first call and never changed afterwards, so references, spans and pointers into it
// stay valid. A row gives the export's name, its preparation, the call and the rule; the
// dsoGetCaptureState row also sets a final flag to false.
const std::vector<Recipe> &table() {
    // Arguments are made inside the call, so each run gets fresh buffers. Outputs that a rule may
    // require to be unchanged start out as 0x7777, which makes a stray write of zeros visible.
    // Structures that the export may modify go through b.output with their starting value, and
    // those it only reads go through b.input.
    static const std::vector<Recipe> kRecipes{
        // ---- scopelink: device link and memory records
        {"dsoSearchDevice", nothing, CALL(dsoSearchDevice(kUnit)), noTransfers},
        {"dsoGetChannelLevel", nothing,
         CALL(dsoGetChannelLevel(kUnit, b.output<uint16_t>(kLevelBytes, 0x7777), kLevelBytes)),
         reportsRequest(Outputs::Any)},
        {"dsoSetChannelLevel", nothing,
         CALL(dsoSetChannelLevel(kUnit, b.input(factoryLevelBytes()), kLevelBytes)),
         reportsRequest(Outputs::AsNormal)},
        {"dsoGetCalData", identity,
         CALL(dsoGetCalData(kUnit, b.output<uint16_t>(1, 0x7777), b.output<uint16_t>(1, 0x7777))),
         reportsRequest(Outputs::Any)},
        {"dsoSetCalData", nothing, CALL(dsoSetCalData(kUnit, 4, 12)),
         reportsRequest(Outputs::AsNormal)},
        {"dsoGetDeviceAddress", identity,
         CALL(dsoGetDeviceAddress(kUnit, b.output<uint16_t>(1, 0x7777))),
         reportsRequest(Outputs::Unchanged)},
        {"dsoSetDeviceAddress", nothing,
         CALL(dsoSetDeviceAddress(kUnit, b.input<uint16_t>(0x1234))),
         reportsRequest(Outputs::AsNormal)},
        {"dsoGetDeviceID", identity, CALL(dsoGetDeviceID(kUnit, b.output<uint16_t>(1, 0x7777))),
         reportsRequest(Outputs::Unchanged)},
        {"dsoSetDeviceID", nothing, CALL(dsoSetDeviceID(kUnit, 0x1234)),
         reportsRequest(Outputs::AsNormal)},
        {"dsoWriteFlash", nothing, CALL(dsoWriteFlash(kUnit, b.input(flashImage()))),
         reportsLastChunk},
        {"dsoReadFlash", nothing, CALL(dsoReadFlash(kUnit, b.output<uint8_t>(kFlashBytes, 0x77))),
         ignoresOutcomes},
        // ---- capture control and status
        {"dsoCaptureStart", programmed, CALL(dsoCaptureStart(kUnit)), ignoresOutcomes},
        {"dsoTriggerEnabled", programmed, CALL(dsoTriggerEnabled(kUnit)), reportsWrite},
        {"dsoForceTrigger", programmed, CALL(dsoForceTrigger(kUnit)), reportsWrite},
        {"dsoGetCaptureState", triggered,
         CALL(dsoGetCaptureState(kUnit, b.output<uint32_t>(1, 0x77777777))),
         answersZeroWhenUnanswered(0), false},
        {"dsoGetLogicData", nothing, CALL(dsoGetLogicData(kUnit)), noTransfers},
        {"dsoSetLogicData", nothing, CALL(dsoSetLogicData(kUnit, 0x1A5)), reportsWrite},
        {"dsoGetCalTrigState", identity, CALL(dsoGetCalTrigState(kUnit)),
         answersZeroWhenUnanswered(0)},
        {"dsoGetFPGAVersion", identity, CALL(dsoGetFPGAVersion(kUnit)),
         answersZeroWhenUnanswered(0)},
        // ---- timebase and trigger programming
        {"dsoSetTriggerAndSampleRate", nothing,
         CALL(dsoSetTriggerAndSampleRate(kUnit, 0, b.input(kSlowSetup))), ignoresOutcomes},
        {"dsoSetTriggerAndSampleRateNew", nothing,
         CALL(dsoSetTriggerAndSampleRateNew(kUnit, 1, b.input(kSlowSetup), 1, 0, 0, 0, 2)),
         ignoresOutcomes},
        {"dsoSetTrigIn", nothing, CALL(dsoSetTrigIn(kUnit, 1, 1, 1, 0, 0, 0, 2)), ignoresOutcomes},
        {"dsoSetChIn", nothing, CALL(dsoSetChIn(kUnit, 2)), ignoresOutcomes},
        {"dsoSetRamLength", nothing, CALL(dsoSetRamLength(kUnit, 0)), ignoresOutcomes},
        {"dsoSetSampleRate", nothing, CALL(dsoSetSampleRate(kUnit, b.input(kSlowSetup))),
         ignoresOutcomes},
        {"dsoSetTriggerLength", nothing, CALL(dsoSetTriggerLength(kUnit, 0, 50, kSlowTimebase)),
         ignoresOutcomes},
        // ---- analog front end
        {"dsoSetVoltageAndCoupling", forgetRelays,
         CALL(dsoSetVoltageAndCoupling(kUnit, 1, 4, 0, kDcCoupling, 3)), ignoresOutcomes},
        {"dsoSetVoltageAndCouplingFirst", nothing,
         CALL(dsoSetVoltageAndCouplingFirst(kUnit, 1, 4, 0, kDcCoupling)), reportsWrite},
        {"dsoSetVoltageAndCouplingSecond", forgetRelays,
         CALL(dsoSetVoltageAndCouplingSecond(kUnit, 1, 4, 0, kDcCoupling, 3)), ignoresOutcomes},
        {"InitLevelRange", nothing, CALL(InitLevelRange(kUnit)), noTransfers},
        {"dsoSetFilt", nothing, CALL(dsoSetFilt(kUnit, 1, 0, 1)), ignoresOutcomes},
        {"dsoSetOffset", nothing,
         CALL(dsoSetOffset(kUnit, b.input(kPositions), kVolt, 2, 1, b.input(factoryLevels()))),
         ignoresOutcomes},
        // ---- readout, spectrum, report, driver seam
        {"dsoGetChannelData", captured,
         CALL(dsoGetChannelData(kUnit, b.output<uint16_t>(kRecord, 0x7777),
                                b.output<uint16_t>(kRecord, 0x7777), b.input(kSetup),
                                b.input(kPositions), bench.triggerAddress, 0, 0)),
         readsTheWholeRecord},
        {"dsoFFT", nothing,
         CALL(dsoFFT(b.input(FftSetup{0, 0, 256, 0, 1.0}), b.input(rampRecord(512)), 0,
                     b.output<double>(256, 0.0))),
         noTransfers},
        {"dsoFFTGetSamples", nothing,
         CALL(dsoFFTGetSamples(b.input(rampRecord(kRecord)), 128, b.output<uint16_t>(256, 0))),
         noTransfers},
        {"dsoFFTBuffer", nothing,
         CALL(dsoFFTBuffer(b.input(CaptureSetup{0, 2, 8, 50, 0, 0}), 4,
                           b.output<uint16_t>(kRecord, 0), b.input(rampRecord(kRecord)))),
         noTransfers},
        {"PageGDICalls", nothing, CALL(PageGDICalls(nullptr, 800, 600)), noTransfers},
        {"scopelinkSetDriver", nothing, VOID_CALL(scopelinkSetDriver(bench.driver.table())),
         noTransfers},
        {"scopelinkSleep", nothing, VOID_CALL(scopelinkSleep(20)), noTransfers},

        // ---- scopekit: forwarding
        {"sdSearchDevice", nothing, CALL(sdSearchDevice(kUnit)), noTransfers},
        {"sdInitLevelRange", nothing, CALL(sdInitLevelRange(kUnit)), noTransfers},
        {"sdGetChannelLevel", nothing,
         CALL(sdGetChannelLevel(kUnit, b.output<uint16_t>(instrument::kLevelEntries, 0x7777),
                                instrument::kLevelEntries)),
         reportsRequest(Outputs::Unchanged)},
        {"sdSetTriggerAndSampleRate", nothing,
         CALL(sdSetTriggerAndSampleRate(kUnit, 0, b.output(kSdkSetup), 0)), ignoresOutcomes},
        {"sdSetVoltageAndCoupling", forgetRelays,
         CALL(sdSetVoltageAndCoupling(kUnit, 7, 2, kDcCoupling, 0, 0)), ignoresOutcomes},
        {"sdSetFilt", nothing, CALL(sdSetFilt(kUnit, b.input(TriggerSettings{1, 1, 0, 0, 0}))),
         ignoresOutcomes},
        {"sdSetOffset", nothing,
         CALL(sdSetOffset(kUnit, b.input(kPositions), kVolt, kVolt, 0, b.input(factoryLevels()))),
         ignoresOutcomes},
        {"sdCaptureStart", programmed, CALL(sdCaptureStart(kUnit)), ignoresOutcomes},
        {"sdForceTrigger", programmed, CALL(sdForceTrigger(kUnit)), reportsWrite},
        {"sdTriggerEnabled", programmed, CALL(sdTriggerEnabled(kUnit)), reportsWrite},
        // ---- acquisition cycle and roll mode
        {"sdGetData", sdkTriggered,
         CALL(sdGetData(kUnit, kVolt, kVolt, b.output<uint16_t>(kBuffer, 0x7777),
                        b.output<uint16_t>(kBuffer, 0x7777), b.output(kSdkSetup), b.input(kTrigger),
                        b.input(kPositions), b.input(factoryLevels()), 0)),
         acquisitionStep},
        {"sdGetDataSleep", nothing, CALL(sdGetDataSleep(b.input(kSdkSetup))), noTransfers},
        {"sdGetScrollData", sdkTriggered,
         CALL(sdGetScrollData(kUnit, b.output(kSdkSetup), b.input(kPositions),
                              b.output(RollTiming{10.0, 1.0, 0.0, 1.0}), 0, 0,
                              b.output<uint16_t>(kBuffer, 0x7777),
                              b.output<uint16_t>(kBuffer, 0x7777),
                              b.output<uint16_t>(instrument::kRollValues, 0x7777),
                              b.output<uint16_t>(instrument::kRollValues, 0x7777), 0, 0, 1)),
         ignoresOutcomes},
        // ---- display
        {"sdMainPanelDrawGrid", nothing, CALL(sdMainPanelDrawGrid(nullptr, b.input(kPanel))),
         noTransfers},
        {"sdDisplaySampling", nothing,
         CALL(sdDisplaySampling(1, 1, 0, 16, 0, b.output<double>(1, 0.0))), noTransfers},
        {"sdGetDisplayData", nothing,
         CALL(sdGetDisplayData(b.input(kSdkSetup), b.output<uint16_t>(instrument::kTraceValues, 0),
                               b.input(rampRecord(kBuffer)))),
         noTransfers},
        {"sdDisplayData", nothing,
         CALL(sdDisplayData(nullptr, b.input(kPanel), 1,
                            b.input(rampRecord(instrument::kTraceValues)), b.input(kColor))),
         noTransfers},
        {"sdDisplayDataXYMode", nothing,
         CALL(sdDisplayDataXYMode(nullptr, b.input(kPanel), 1,
                                  b.input(rampRecord(instrument::kRollValues)),
                                  b.input(rampRecord(instrument::kRollValues)))),
         noTransfers},
        {"sdChannelDataBuffer", nothing,
         CALL(sdChannelDataBuffer(b.input(CaptureSetup{0, 2, 6, 50, kSdkShortRecord, 0}), 2,
                                  b.output<uint16_t>(kBuffer, 0), b.input(rampRecord(kBuffer)))),
         noTransfers},
        // ---- signal analysis
        {"sdChannelInGND", nothing, CALL(sdChannelInGND(100, b.output<uint16_t>(kBuffer, 0))),
         noTransfers},
        {"sdSoftFindTriggerPoint", nothing,
         CALL(sdSoftFindTriggerPoint(50, 0, 128, 0, b.output(rampRecord(kBuffer)))), noTransfers},
        {"sdSoftFindTriggerPointCopy", nothing,
         CALL(sdSoftFindTriggerPointCopy(50, 6000, b.output(rampRecord(kBuffer)))), noTransfers},
        {"sdAutoset", forgetRelays,
         CALL(sdAutoset(kUnit, b.output(kSdkSetup),
                        b.output(AutosetSettings{0, 0, 0, 0, 0, 0, 0, 1, 1}), b.input(kTrigger),
                        b.output(kPositions), b.input(factoryLevels()))),
         ignoresOutcomes},

        // ---- scopesim: calls on the simulator itself, no transfers
        {"scopesimCreate", nothing, CALL([] {
             // The row makes a simulator of its own and destroys it before returning, so the
             // bench's simulator is not disturbed. It reports only whether creation succeeded.
             ScopeSim *sim = scopesimCreate();
             scopesimDestroy(sim);
             return sim != nullptr;
         }()),
         noTransfers},
        {"scopesimDestroy", nothing, VOID_CALL(scopesimDestroy(scopesimCreate())), noTransfers},
        {"scopesimDriver", nothing, CALL(scopesimDriver(bench.sim())), noTransfers},
        {"scopesimPlug", nothing, CALL(scopesimPlug(bench.sim(), 1, 1)), noTransfers},
        {"scopesimIsPlugged", nothing, CALL(scopesimIsPlugged(bench.sim(), kUnit)), noTransfers},
        {"scopesimSetHighSpeed", nothing, CALL(scopesimSetHighSpeed(bench.sim(), kUnit, 0)),
         noTransfers},
        {"scopesimSetFpgaVersion", nothing, CALL(scopesimSetFpgaVersion(bench.sim(), kUnit, 1, 2)),
         noTransfers},
        {"scopesimSetCalTrigState", nothing, CALL(scopesimSetCalTrigState(bench.sim(), kUnit, 3)),
         noTransfers},
        {"scopesimSetDeviceAddress", nothing, CALL(scopesimSetDeviceAddress(bench.sim(), kUnit, 9)),
         noTransfers},
        {"scopesimGetDeviceAddress", nothing,
         CALL(scopesimGetDeviceAddress(bench.sim(), kUnit, b.output<uint8_t>(1, 0))), noTransfers},
        {"scopesimSetCalData", nothing, CALL(scopesimSetCalData(bench.sim(), kUnit, 1, 2)),
         noTransfers},
        {"scopesimGetCalData", nothing,
         CALL(scopesimGetCalData(bench.sim(), kUnit, b.output<uint8_t>(1, 0),
                                 b.output<uint8_t>(1, 0))),
         noTransfers},
        {"scopesimSetLevelTable", nothing,
         CALL(scopesimSetLevelTable(bench.sim(), kUnit, b.input(factoryLevels()))), noTransfers},
        {"scopesimGetLevelTable", nothing,
         CALL(scopesimGetLevelTable(bench.sim(), kUnit,
                                    b.output<uint16_t>(instrument::kLevelEntries, 0))),
         noTransfers},
        {"scopesimFactoryLevelTable", nothing,
         VOID_CALL(scopesimFactoryLevelTable(b.output<uint16_t>(instrument::kLevelEntries, 0))),
         noTransfers},
        {"scopesimSetFlash", nothing,
         CALL(scopesimSetFlash(bench.sim(), kUnit, b.input(flashImage()), kFlashBytes)),
         noTransfers},
        {"scopesimGetFlash", nothing,
         CALL(scopesimGetFlash(bench.sim(), kUnit, b.output<uint8_t>(kFlashBytes, 0), kFlashBytes)),
         noTransfers},
        {"scopesimSignalInit", nothing,
         CALL(scopesimSignalInit(b.output(ScopeSimSignal{}), SCOPESIM_SINE, 1000.0, 1.0)),
         noTransfers},
        {"scopesimSetSignal", nothing,
         CALL(scopesimSetSignal(bench.sim(), kUnit, 1,
                                b.input(ScopeSimSignal{SCOPESIM_SQUARE, 500.0, 0.5, 0, 0, 0, 1}))),
         noTransfers},
        {"scopesimSetExternalSignal", nothing,
         CALL(scopesimSetExternalSignal(
             bench.sim(), kUnit, b.input(ScopeSimSignal{SCOPESIM_SINE, 50.0, 1, 0, 0, 0, 1}))),
         noTransfers},
        {"scopesimNow", nothing, CALL(scopesimNow(bench.sim())), noTransfers},
        {"scopesimFailControls", nothing, CALL(scopesimFailControls(bench.sim(), 2, 0, 0, 1)),
         noTransfers},
        {"scopesimShortReads", nothing, CALL(scopesimShortReads(bench.sim(), 2, 0, 1, 8)),
         noTransfers},
        {"scopesimClearFaults", nothing, VOID_CALL(scopesimClearFaults(bench.sim())), noTransfers},
        {"scopesimGetStatus", nothing,
         CALL(scopesimGetStatus(bench.sim(), kUnit, b.output(ScopeSimStatus{}))), noTransfers},
        {"scopesimOpenHandles", nothing, CALL(scopesimOpenHandles(bench.sim())), noTransfers},
        {"scopesimLogSize", nothing, CALL(scopesimLogSize(bench.sim())), noTransfers},
        {"scopesimLogLine", nothing,
         CALL(scopesimLogLine(bench.sim(), 0, b.output<char>(64, 0), 64)), noTransfers},
        {"scopesimLogClear", nothing, VOID_CALL(scopesimLogClear(bench.sim())), noTransfers},
        {"scopesimLogSetCapacity", nothing, VOID_CALL(scopesimLogSetCapacity(bench.sim(), 50)),
         noTransfers},
    };
    return kRecipes;
}

#undef CALL
#undef VOID_CALL

}  // namespace

std::span<const Recipe> recipes() { return table(); }

// Names must match exactly. An unknown name gives nullptr, which the caller has to check, and if a
// name appeared twice the first row would win.
const Recipe *findRecipe(std::string_view name) {
    const auto &all = table();
    const auto found = std::find_if(all.begin(), all.end(),
                                    [name](const Recipe &recipe) { return recipe.name == name; });
    return found == all.end() ? nullptr : &*found;
}

bool FaultPoint::withholdsUsedBytes() const {
    // An outright failure withholds everything, so the sizes are not consulted. A short read
    // matters only if it cuts into the used bytes: the FPGA version uses 2, so delivering 1 byte
    // withholds some, while delivering 2 does not.
    return kind == FaultKind::Fail ||
           FaultingSimDriver::deliveredSize(kind, transfer().size) < bytesUsed(*this);
}

FaultPoint FaultPoint::failedInstead() const {
    // Works on a copy, so the caller's point keeps its kind; the transfer, the index and the
    // normal run stay the same.
    FaultPoint failed = *this;
    failed.kind = FaultKind::Fail;
    return failed;
}

Expectation expectationFor(const Recipe &recipe, const FaultPoint &point) {
    // This comes first because a fault in link plumbing must not show in the result or the
    // outputs, whatever the row's rule says.
    if (point.transfer().isLinkPlumbing()) return {point.normalResult, Outputs::AsNormal};
    // A short read that still delivers every used byte must be indistinguishable from a full one.
    if (!point.withholdsUsedBytes()) return {point.normalResult, Outputs::AsNormal};
    if (point.kind == FaultKind::Fail) return recipe.rule(point);
    // The rules speak only of outright failures, so a harmful short read is judged as if the
    // transfer had failed. If the capture state answer is cut to 2 of its 4 used bytes, the result
    // must be 0, as for a failed read. The outputs are held to those of the failed run, not to
    // what the rule says of them.
    return {recipe.rule(point.failedInstead()).result, Outputs::AsFailed};
}

}  // namespace scope::robustness
