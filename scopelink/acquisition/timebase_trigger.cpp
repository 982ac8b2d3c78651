/*
 * Turns capture settings such as timebase, record length, trigger position, source and slope into
 * command packets and sends them to a unit. The same settings can travel by two routes: one
 * combined packet, or five separate packets that are built as a set before the first one is sent.
 * Rates come from tables searched by timebase and record length, while trigger lengths and
 * addresses are calculated. A builder gives an empty result for a setting it cannot encode, and
 * the setter above it then returns 0 without sending. The exported C functions hold a DriverUse
 * object while they forward their arguments to these setters.
 */
#include "scopelink/acquisition/timebase_trigger.h"

#include <span>

#include "common/bytes.h"
#include "common/instrument.h"
#include "scope/scopelink.h"
#include "scopelink/link/call_shapes.h"

namespace scope::acquisition {
namespace {

using instrument::kLastFullRecordTimebase;
using instrument::kLastTimebase;
using instrument::kLastTriggerPosition;

// ---------------------------------------------------------------- tables

struct SourceCodes {
    // Both codes are ORed unmasked into bits 0 and 1 of a packet byte, so they must stay within 0
    // to 3. A larger code would spill into the slope bit of command 0x0C or the record mode of
    // command 0x01.
    uint8_t triggerInput;  // command 0x0C
    uint8_t combined;      // command 0x01
};

// Indexed by trigger source 0 to 4.
constexpr std::array<SourceCodes, 5> kSourceCodes{{
    // 0x0C  0x01
    {2, 2},
    {0, 3},
    {2, 2},
    {1, 0},
    {1, 0},
}};

// Long stands for any record length other than SCOPE_LINK_RECORD_SHORT, so a Short and a Long row
// together cover a timebase completely.
enum class Record : uint8_t { Either, Short, Long };

// Some rows apply only while both channels are sampled and the trigger source
// is not 2.
enum class When : uint8_t { Always, BothChannelsNotSource2 };

// The bounds first and last are inclusive. Together the rows cover timebases 0 to 37 for both
// record kinds; a gap would make the sample-rate and split commands return 0 for that timebase.
struct SampleRateRow {
    uint16_t first;
    uint16_t last;
    Record record;
    When when;
    uint8_t flag;
    // Both values go out as 16-bit two's complement, p in bytes 4 and 5 and q in bytes 8 and 9.
    // Timebase 13 with a short record has p = -9 and q = -4, sent as F7 FF and FC FF.
    int16_t p;
    int16_t q;
};

// First matching row wins: timebase 10 takes the flag 0x07 row when its
// condition holds, else the row shared with 11.
constexpr SampleRateRow kSampleRates[] = {
    // timebase  record          when                           flag     P       Q
    {0, 9, Record::Either, When::Always, 0x05, 0, 0},
    {10, 10, Record::Either, When::BothChannelsNotSource2, 0x07, 0, 0},
    {10, 11, Record::Either, When::Always, 0x06, -1, +1},
    {12, 12, Record::Short, When::Always, 0x02, -3, -1},
    {12, 12, Record::Long, When::Always, 0x07, -1, -1},
    {13, 13, Record::Short, When::Always, 0x02, -9, -4},
    {13, 13, Record::Long, When::Always, 0x02, -3, -1},
    {14, 14, Record::Short, When::Always, 0x06, -19, -9},
    {14, 14, Record::Long, When::Always, 0x06, -9, -4},
    {15, 15, Record::Short, When::Always, 0x02, -39, -19},
    {15, 15, Record::Long, When::Always, 0x02, -19, -9},
    {16, 16, Record::Short, When::Always, 0x02, -99, -49},
    {16, 16, Record::Long, When::Always, 0x02, -39, -19},
    {17, 17, Record::Short, When::Always, 0x02, -199, -99},
    {17, 17, Record::Long, When::Always, 0x02, -99, -49},
    {18, 18, Record::Short, When::Always, 0x02, -399, -199},
    {18, 18, Record::Long, When::Always, 0x02, -199, -99},
    {19, 19, Record::Short, When::Always, 0x02, -999, -499},
    {19, 19, Record::Long, When::Always, 0x02, -399, -199},
    {20, 20, Record::Short, When::Always, 0x02, -1986, -999},
    {20, 20, Record::Long, When::Always, 0x02, -998, -499},
    {21, 21, Record::Short, When::Always, 0x02, -3986, -1986},
    {21, 21, Record::Long, When::Always, 0x02, -1986, -998},
    {22, 22, Record::Short, When::Always, 0x02, -10036, -4998},
    {22, 22, Record::Long, When::Always, 0x02, -3986, -1986},
    {23, 23, Record::Short, When::Always, 0x02, -20536, -10036},
    {23, 23, Record::Long, When::Always, 0x02, -10036, -10036},
    {24, 24, Record::Short, When::Always, 0x02, +32000, -10036},
    {24, 24, Record::Long, When::Always, 0x02, -20536, -10036},
    {25, 25, Record::Either, When::Always, 0x02, -20536, -10036},
    {26, 37, Record::Either, When::Always, 0x02, -19, -10036},
};

// G is either fixed or follows the both-channels condition.
enum class GBit : uint8_t { Clear, Set, BothChannelsNotSource2 };

// The values f6 and f5 become bits 6 and 5 of packet byte 2, so they must be 0 or 1. The g choice
// becomes bit 2 of byte 3, and the divider is sent as two's complement in bytes 4 and 5.
struct CombinedRow {
    uint16_t first;
    uint16_t last;
    Record record;
    uint8_t f6;
    uint8_t f5;
    GBit g;
    int16_t divider;
};

// No two rows match the same timebase and record kind, so unlike the sample-rate table the order
// here does not affect the result. The rows cover timebases 0 to 37.
constexpr CombinedRow kCombinedRates[] = {
    // timebase  record      F6 F5  G                               divider
    {0, 9, Record::Either, 0, 1, GBit::BothChannelsNotSource2, 0},
    {10, 10, Record::Either, 0, 0, GBit::Set, 0},
    {11, 11, Record::Either, 1, 0, GBit::Set, -1},
    {12, 12, Record::Either, 1, 0, GBit::Set, -3},
    {13, 13, Record::Either, 1, 0, GBit::Set, -9},
    {14, 14, Record::Short, 1, 0, GBit::Set, -19},
    {14, 14, Record::Long, 0, 1, GBit::Clear, 0},
    {15, 15, Record::Short, 1, 0, GBit::Set, -39},
    {15, 15, Record::Long, 0, 1, GBit::Set, 0},
    {16, 16, Record::Short, 1, 0, GBit::Set, -99},
    {16, 16, Record::Long, 1, 0, GBit::Set, -1},
    {17, 17, Record::Short, 1, 0, GBit::Set, -199},
    {17, 17, Record::Long, 1, 0, GBit::Set, -3},
    {18, 18, Record::Short, 1, 0, GBit::Set, -399},
    {18, 18, Record::Long, 1, 0, GBit::Set, -7},
    {19, 19, Record::Short, 1, 0, GBit::Set, -998},
    {19, 19, Record::Long, 1, 0, GBit::Set, -19},
    {20, 20, Record::Short, 1, 0, GBit::Set, -1986},
    {20, 20, Record::Long, 1, 0, GBit::Set, -39},
    {21, 21, Record::Short, 1, 0, GBit::Set, -3986},
    {21, 21, Record::Long, 1, 0, GBit::Set, -79},
    {22, 22, Record::Short, 1, 0, GBit::Set, -10036},
    {22, 22, Record::Long, 1, 0, GBit::Set, -199},
    {23, 23, Record::Short, 1, 0, GBit::Set, -20536},
    {23, 23, Record::Long, 1, 0, GBit::Set, -399},
    {24, 24, Record::Short, 1, 0, GBit::Set, +32000},
    {24, 24, Record::Long, 1, 0, GBit::Set, -899},
    {25, 37, Record::Either, 1, 0, GBit::Set, -19},
};

// Trigger-length fields: base - p x multiplier, truncated after the
// subtraction. At exactly 100 the record has fixed values of its own.
struct TriggerLengthRule {
    // Multiplied by the trigger position p to give the first field.
    double preMultiplier;
    // Multiplied by 100 - p to give the second field, so the two fields move in opposite
    // directions as the position changes.
    double postMultiplier;
    // Raises a negative first field to 0. The second field has no such limit and may go out
    // negative.
    bool preNotNegative;
    // Returned as it stands, without the formula or the limit at 0.
    TriggerLengthFields atFullPosition;
};

constexpr double kTriggerLengthBase = 32766.0;
// Short record at position 25: the first field is 32766 - 25 x 102.4 = 30206 and the second is
// 32766 - 75 x 102.4 = 25086.
constexpr TriggerLengthRule kShortTriggerLength{102.4, 102.4, false, {32766, 22526}};
constexpr TriggerLengthRule kLongTriggerLength{327.67, 327.68, true, {32766, 0}};

// Trigger address of the combined packet over its 19-bit memory.
constexpr double kAddressTop = 524287.0;
// One below the top address 0x7FFFF, which the formula would give at position 100.
constexpr uint32_t kAddressAtFullPosition = 0x7FFFE;
constexpr double kShortAddressMultiplier = 102.4;
constexpr double kLongAddressMultiplier = 5242.88;

// Keeps bits 0 to 18. The largest value, 0x7FFFF, equals kAddressTop.
constexpr uint32_t kField19Mask = 0x7FFFF;

// ---------------------------------------------------------------- helpers

bool isShort(uint16_t recordLength) { return recordLength == SCOPE_LINK_RECORD_SHORT; }

bool recordMatches(Record record, uint16_t recordLength) {
    switch (record) {
    case Record::Either: return true;
    case Record::Short: return isShort(recordLength);
    case Record::Long: return !isShort(recordLength);
    }
    // Reached only if the value is none of the enumerators.
    return false;
}

// Channel mode 2 is the both-channels case. It selects the flag 0x07 row at timebase 10 in the
// sample-rate table and the G bit for timebases 0 to 9 in the combined packet.
bool bothChannelsNotSource2(const CaptureSetup &setup) {
    return setup.channelMode == 2 && setup.triggerSource != 2;
}

bool inRows(uint16_t timebase, uint16_t first, uint16_t last) {
    return timebase >= first && timebase <= last;
}

// Scans in table order and returns at the first match. At timebase 10, mode 2 with source 0 gets
// flag 0x07, while mode 2 with source 2 falls through to the shared row with flag 0x06, p = -1 and
// q = +1.
const SampleRateRow *findSampleRate(const CaptureSetup &setup) {
    for (const SampleRateRow &row : kSampleRates) {
        if (!inRows(setup.timebase, row.first, row.last)) continue;
        if (!recordMatches(row.record, setup.recordLength)) continue;
        if (row.when == When::BothChannelsNotSource2 && !bothChannelsNotSource2(setup)) continue;
        return &row;
    }
    // Timebases above 37 end here. The returned pointers refer to the constant table, so they stay
    // valid and need no release.
    return nullptr;
}

const CombinedRow *findCombinedRate(const CaptureSetup &setup) {
    for (const CombinedRow &row : kCombinedRates) {
        if (inRows(setup.timebase, row.first, row.last) &&
            recordMatches(row.record, setup.recordLength))
            return &row;
    }
    return nullptr;
}

// Resolves the row's choice to 0 or 1, which the caller shifts into place without a mask.
uint8_t gBit(GBit g, const CaptureSetup &setup) {
    switch (g) {
    case GBit::Clear: return 0;
    case GBit::Set: return 1;
    case GBit::BothChannelsNotSource2: return bothChannelsNotSource2(setup) ? 1 : 0;
    }
    return 0;
}

// Link mode 4 follows the packets of the slow timebases.
bool isSlowTimebase(uint16_t timebase) { return timebase > kLastFullRecordTimebase; }

// An empty result equals the default of sendSetting, so for the other timebases the send is made
// without a link mode.
std::optional<link::LinkMode> linkModeAfter(uint16_t timebase) {
    if (isSlowTimebase(timebase)) return link::LinkMode::Mode4;
    return std::nullopt;
}

// Bits 0 to 15 little-endian at lowAt, bits 16 to 18 alone at highAt.
void putField19(std::span<uint8_t> out, std::size_t lowAt, std::size_t highAt, uint32_t value) {
    // A negative length arrives here as a large unsigned number. The mask leaves its 19-bit two's
    // complement form and keeps the byte at highAt within 0 to 7: -2 becomes 0x7FFFE, stored as FE
    // FF and 07.
    value &= kField19Mask;
    putLe16(out, lowAt, value);
    out[highAt] = static_cast<uint8_t>(value >> 16);
}

// Truncation has to follow the subtraction: 32766 - 102.4 = 32663.6 gives 32663, whereas
// truncating the product first would give 32664.
int32_t truncatedDifference(double base, double product) {
    return static_cast<int32_t>(base - product);
}

// Reduces the outcome of the send to 0 or 1 for the callers of the C interface.
uint16_t sendSetting(uint16_t unit, std::span<const uint8_t> packet,
                     std::optional<link::LinkMode> linkModeWhileOpen = std::nullopt) {
    return link::sendCommand(unit, packet, linkModeWhileOpen) ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------- packets

uint8_t triggerInputSourceCode(uint16_t source, uint32_t flag7) {
    // Sources above 4 have no table row. Here the low two bits of flag7 serve as the code instead,
    // so this packet can be built for any source.
    if (source < kSourceCodes.size()) return kSourceCodes[source].triggerInput;
    return static_cast<uint8_t>(flag7 & 3);
}

// Unlike the trigger-input code there is no fallback: a source above 4 gives no code, and the
// combined command is then not sent.
std::optional<uint8_t> combinedSourceCode(uint16_t source) {
    if (source < kSourceCodes.size()) return kSourceCodes[source].combined;
    return std::nullopt;
}

TriggerInputPacket triggerInputPacket(const TriggerInput &input) {
    const TriggerInputExtras &extras = input.extras;
    // Each argument is masked to its field so that excess bits cannot reach a neighbour. With
    // flag7 = 1, bits56 = 2, flag4 = 0, filter = 1, slope = 1 and source 1 (code 0), the byte is
    // 0x80 + 0x40 + 0x08 + 0x04 = 0xCC.
    const uint32_t flags = (extras.flag7 & 1) << 7 | (extras.bits56 & 3) << 5 |
                           (extras.flag4 & 1) << 4 | (input.filter & 1) << 3 |
                           (input.slope & 1) << 2 |
                           triggerInputSourceCode(input.source, extras.flag7);
    TriggerInputPacket packet{kCommandTriggerInput, 0x0F, static_cast<uint8_t>(flags), 0};
    putLe32(packet, 4, extras.word);
    return packet;
}

ChannelInputPacket channelInputPacket(uint16_t channelMode) {
    uint8_t mode = static_cast<uint8_t>(channelMode & 3);
    // Mode 3 is sent as 1, so this packet carries only 0, 1 or 2. The combined packet does not
    // make this replacement.
    if (mode == 3) mode = 1;
    return {kCommandChannelInput, 0x0F, mode, 0};
}

RamLengthPacket ramLengthPacket(uint16_t recordLength) {
    return {kCommandRamLength, 0x0F, static_cast<uint8_t>(isShort(recordLength) ? 1 : 2), 0};
}

std::optional<SampleRatePacket> sampleRatePacket(const CaptureSetup &setup) {
    const SampleRateRow *row = findSampleRate(setup);
    if (!row) return std::nullopt;
    // Bytes not named here or written below stay 0 through the aggregate initialisation.
    SampleRatePacket packet{kCommandSampleRate, 0, row->flag};
    putLe16(packet, 4, static_cast<uint16_t>(row->p));
    putLe16(packet, 8, static_cast<uint16_t>(row->q));
    return packet;
}

std::optional<TriggerLengthFields> triggerLengthFields(uint16_t recordLength,
                                                       uint16_t triggerPosition) {
    if (triggerPosition > kLastTriggerPosition) return std::nullopt;
    const TriggerLengthRule &rule =
        isShort(recordLength) ? kShortTriggerLength : kLongTriggerLength;
    // This test must come before the formula, since the fixed values are not what the formula
    // gives at this position.
    if (triggerPosition == kLastTriggerPosition) return rule.atFullPosition;
    const double p = triggerPosition;
    // With a long record at position 0 the second field is 32766 - 100 x 327.68 = -2. It is kept
    // negative, and the packet stores its low 19 bits.
    TriggerLengthFields fields{
        truncatedDifference(kTriggerLengthBase, p * rule.preMultiplier),
        truncatedDifference(kTriggerLengthBase, (100.0 - p) * rule.postMultiplier)};
    if (rule.preNotNegative && fields.pre < 0) fields.pre = 0;
    return fields;
}

std::optional<TriggerLengthPacket> triggerLengthPacket(uint16_t recordLength,
                                                       uint16_t triggerPosition,
                                                       uint16_t timebase) {
    // The timebase is only checked for range; it does not influence the bytes of the packet.
    if (timebase > kLastTimebase) return std::nullopt;
    const auto fields = triggerLengthFields(recordLength, triggerPosition);
    if (!fields) return std::nullopt;
    TriggerLengthPacket packet{kCommandTriggerLength, 0};
    // The first field takes bytes 2 to 4 and the second bytes 6 to 8, with the three high bits in
    // the last byte of each group.
    putField19(packet, 2, 4, static_cast<uint32_t>(fields->pre));
    putField19(packet, 6, 8, static_cast<uint32_t>(fields->post));
    return packet;
}

std::optional<uint32_t> combinedTriggerAddress(uint32_t slope, const CaptureSetup &setup) {
    // For slow timebases the address field carries the low 19 bits of the slope argument. The
    // trigger position is not looked at, so a value out of range does not stop the packet.
    if (isSlowTimebase(setup.timebase)) return slope & kField19Mask;
    if (setup.triggerPosition > kLastTriggerPosition) return std::nullopt;
    if (setup.triggerPosition == kLastTriggerPosition) return kAddressAtFullPosition;
    const double multiplier =
        isShort(setup.recordLength) ? kShortAddressMultiplier : kLongAddressMultiplier;
    // Short record at position 50: 524287 - 50 x 102.4 = 519167, or 0x7EBFF. Long record at
    // position 50: 524287 - 50 x 5242.88 = 262143, or 0x3FFFF.
    const int32_t address =
        truncatedDifference(kAddressTop, (100.0 - setup.triggerPosition) * multiplier);
    // A long record at position 0 gives 524287 - 524288 = -1. Without the limit, the 19-bit mask
    // would turn that into the top address 0x7FFFF instead of 0.
    return address < 0 ? 0u : static_cast<uint32_t>(address);
}

std::optional<CombinedPacket> combinedPacket(uint32_t slope, const CaptureSetup &setup) {
    const CombinedRow *row = findCombinedRate(setup);
    const auto sourceCode = combinedSourceCode(setup.triggerSource);
    // Both lookups must succeed: the rate fails for a timebase above 37, the source code for a
    // source above 4.
    if (!row || !sourceCode) return std::nullopt;
    const auto address = combinedTriggerAddress(slope, setup);
    if (!address) return std::nullopt;

    const bool slow = isSlowTimebase(setup.timebase);
    const uint32_t recordMode = slow ? 0 : isShort(setup.recordLength) ? 1 : 2;
    // Slow timebases clear bit 7 and the record mode in bits 2 and 3. Timebase 12 with a short
    // record and source 1 gives 0x80 + 0x40 + 0x04 + 0x03 = 0xC7 when it counts as not slow.
    const uint32_t byte2 = (slow ? 0u : 1u) << 7 | uint32_t{row->f6} << 6 | uint32_t{row->f5} << 5 |
                           recordMode << 2 | *sourceCode;
    // Only bit 0 of the slope is used here, placed at bit 3. Slope 1 with G set and channel mode 2
    // gives 0x08 + 0x04 + 0x02 = 0x0E.
    const uint32_t byte3 =
        (slope & 1) << 3 | uint32_t{gBit(row->g, setup)} << 2 | (setup.channelMode & 3u);

    CombinedPacket packet{kCommandCombinedTrigger, 0, static_cast<uint8_t>(byte2),
                          static_cast<uint8_t>(byte3)};
    putLe16(packet, 4, static_cast<uint16_t>(row->divider));
    putField19(packet, 6, 10, *address);
    return packet;
}

std::optional<SplitSettingPackets> splitSettingPackets(uint32_t slope, const CaptureSetup &setup,
                                                       uint32_t filter,
                                                       const TriggerInputExtras &extras) {
    const auto sampleRate = sampleRatePacket(setup);
    const auto triggerLength =
        triggerLengthPacket(setup.recordLength, setup.triggerPosition, setup.timebase);
    // Only the rate and the trigger length can fail; the other three packets can be built from any
    // input. An unknown trigger source therefore does not stop this route, though it stops the
    // combined one.
    if (!sampleRate || !triggerLength) return std::nullopt;
    return SplitSettingPackets{
        triggerInputPacket(TriggerInput{setup.triggerSource, filter, slope, extras}),
        channelInputPacket(setup.channelMode), ramLengthPacket(setup.recordLength), *sampleRate,
        *triggerLength};
}

// ---------------------------------------------------------------- commands

uint16_t setTriggerInput(uint16_t unit, const TriggerInput &input) {
    return sendSetting(unit, triggerInputPacket(input));
}

uint16_t setChannelInput(uint16_t unit, uint16_t channelMode) {
    return sendSetting(unit, channelInputPacket(channelMode));
}

uint16_t setRamLength(uint16_t unit, uint16_t recordLength) {
    return sendSetting(unit, ramLengthPacket(recordLength));
}

// The link mode goes with the same send as the packet, so a timebase that has no row leaves the
// link mode untouched as well.
uint16_t setSampleRate(uint16_t unit, const CaptureSetup &setup) {
    const auto packet = sampleRatePacket(setup);
    if (!packet) return 0;
    return sendSetting(unit, *packet, linkModeAfter(setup.timebase));
}

uint16_t setTriggerLength(uint16_t unit, uint16_t recordLength, uint16_t triggerPosition,
                          uint16_t timebase) {
    const auto packet = triggerLengthPacket(recordLength, triggerPosition, timebase);
    if (!packet) return 0;
    return sendSetting(unit, *packet, linkModeAfter(timebase));
}

uint16_t setTriggerAndSampleRate(uint16_t unit, uint32_t slope, const CaptureSetup &setup) {
    const auto packet = combinedPacket(slope, setup);
    if (!packet) return 0;
    return sendSetting(unit, *packet, linkModeAfter(setup.timebase));
}

uint16_t setTriggerAndSampleRateSplit(uint16_t unit, uint32_t slope, const CaptureSetup &setup,
                                      uint32_t filter, const TriggerInputExtras &extras) {
    // Building the whole set first means that a setting without an encoding sends nothing at all,
    // rather than leaving the unit with part of a new setup.
    const auto packets = splitSettingPackets(slope, setup, filter, extras);
    if (!packets) return 0;
    const auto afterTimebase = linkModeAfter(setup.timebase);
    sendSetting(unit, packets->triggerInput);
    sendSetting(unit, packets->channelInput);
    sendSetting(unit, packets->ramLength);
    // Only the last two packets depend on the timebase, so only they carry the link mode.
    sendSetting(unit, packets->sampleRate, afterTimebase);
    sendSetting(unit, packets->triggerLength, afterTimebase);
    // Reports that the set could be built; the results of the five sends do not enter into it.
    return 1;
}

}  // namespace scope::acquisition

using scope::low16;
namespace acq = scope::acquisition;

extern "C" {

SCOPE_API uint16_t SCOPE_CALL dsoSetTriggerAndSampleRate(uint32_t unit, uint32_t slope,
                                                         const CaptureSetup *setup) {
    // A named local lives until the function returns, so it spans the send. An unnamed temporary
    // would end on this line.
    const scope::link::DriverUse driverInUse;
    if (!setup) return 0;
    return acq::setTriggerAndSampleRate(low16(unit), slope, *setup);
}

SCOPE_API uint16_t SCOPE_CALL dsoSetTriggerAndSampleRateNew(uint32_t unit, uint32_t slope,
                                                            const CaptureSetup *setup,
                                                            uint32_t filter, uint32_t flag7,
                                                            uint32_t flag4, uint32_t bits56,
                                                            uint32_t word) {
    const scope::link::DriverUse driverInUse;
    if (!setup) return 0;
    // The four trailing values fill TriggerInputExtras by position, in the order flag7, flag4,
    // bits56, word. They are of the same type, so a swap would compile unnoticed.
    return acq::setTriggerAndSampleRateSplit(low16(unit), slope, *setup, filter,
                                             {flag7, flag4, bits56, word});
}

SCOPE_API uint16_t SCOPE_CALL dsoSetTrigIn(uint32_t unit, uint32_t source, uint32_t filter,
                                           uint32_t slope, uint32_t flag7, uint32_t flag4,
                                           uint32_t bits56, uint32_t word) {
    const scope::link::DriverUse driverInUse;
    // Slope and filter are passed at full width because the packet builder masks each to bit 0.
    return acq::setTriggerInput(low16(unit),
                                {low16(source), filter, slope, {flag7, flag4, bits56, word}});
}

SCOPE_API uint16_t SCOPE_CALL dsoSetChIn(uint32_t unit, uint32_t channelMode) {
    const scope::link::DriverUse driverInUse;
    return acq::setChannelInput(low16(unit), low16(channelMode));
}

SCOPE_API uint16_t SCOPE_CALL dsoSetRamLength(uint32_t unit, uint32_t recordLength) {
    const scope::link::DriverUse driverInUse;
    return acq::setRamLength(low16(unit), low16(recordLength));
}

SCOPE_API uint16_t SCOPE_CALL dsoSetSampleRate(uint32_t unit, const CaptureSetup *setup) {
    const scope::link::DriverUse driverInUse;
    // A null setup gives 0, the same result as a timebase without a table row, so the caller
    // cannot tell the two apart.
    if (!setup) return 0;
    return acq::setSampleRate(low16(unit), *setup);
}

SCOPE_API uint16_t SCOPE_CALL dsoSetTriggerLength(uint32_t unit, uint32_t recordLength,
                                                  uint32_t triggerPosition, uint32_t timebase) {
    const scope::link::DriverUse driverInUse;
    return acq::setTriggerLength(low16(unit), low16(recordLength), low16(triggerPosition),
                                 low16(timebase));
}
}
