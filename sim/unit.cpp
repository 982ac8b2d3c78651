/*
 * Plays the part of one instrument on the bus. Bulk writes are looked up in a command table and
 * change the wire settings, drive the capture or leave an answer or record pending, which later
 * bulk reads collect; vendor requests reach the memory, flash, relays and link mode. Nothing
 * derived is stored: currentSetup works out timing, analogue conditions and trigger from the wire
 * settings each time it is needed. Commands and requests settle the capture up to the present
 * before they change a setting, so time already gone by is judged by the settings that held then.
 */
#include "sim/unit.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace scope::sim {
namespace {

constexpr Nanoseconds kPollStep = static_cast<Nanoseconds>(SCOPESIM_POLL_STEP_MS) * 1000000;
constexpr uint16_t kFlashValue = 0x1E00;
constexpr std::size_t kLinkPatternSize = 4;
constexpr uint8_t kLinkPatternLead = 0x0F;

// MinGW checks the printf archetype against msvcrt's formats, which lack %zu;
// the Windows build uses MinGW's own C99 printf, checked as its archetype.
#ifdef __MINGW_PRINTF_FORMAT
#define SIM_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define SIM_PRINTF_FORMAT printf
#endif

// The attribute makes the compiler check the arguments against the pattern, counting the pattern
// as 1 and the first value as 2.
std::string format(const char *pattern, ...) __attribute__((format(SIM_PRINTF_FORMAT, 1, 2)));
std::string format(const char *pattern, ...) {
    char text[256];
    va_list args;
    va_start(args, pattern);
    // Text beyond 255 characters is cut off, not written past the buffer.
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// Low byte first; the cast brings the sign back, so ED FF is -19. The caller must have checked the
// length, which bulkWrite does before any handler runs.
int16_t signed16(std::span<const uint8_t> packet, std::size_t at) {
    return static_cast<int16_t>(packet[at] | packet[at + 1] << 8);
}

uint16_t unsigned16(std::span<const uint8_t> packet, std::size_t at) {
    return static_cast<uint16_t>(packet[at] | packet[at + 1] << 8);
}

uint32_t field19(std::span<const uint8_t> packet, std::size_t at) {
    // Takes only the low three bits of the third byte and ignores the rest. FE 7F 00 gives 32766.
    return uint32_t{packet[at]} | uint32_t{packet[at + 1]} << 8 | (packet[at + 2] & 7u) << 16;
}

// Bytes 1 to 3 of the link-mode block for modes 1 to 6.
constexpr std::array<uint8_t, 6> kLinkModePattern{0x03, 0x0A, 0x09, 0x01, 0x02, 0x08};
constexpr uint8_t kSlowLinkMode = 4;

// Indexed by the slot that decodeRelayByte returns, so the order must follow the slot numbers.
constexpr std::array<const char *, 8> kRelayNames{"CH1 below 6", "CH2 below 6", "trigger path",
                                                  "CH1 AC",      "slot 4",      "CH2 below 3",
                                                  "CH1 below 3", "CH2 AC"};

const char *triggerCodeName(uint8_t code) {
    switch (code) {
    case 2: return "CH1";
    case 0: return "CH2";
    default: return "external";
    }
}

// Has to agree with triggerCodeName, or the log would name another source than the one the capture
// uses.
Input triggerInputOf(uint8_t code) {
    switch (code) {
    case 2: return Input::Ch1;
    case 0: return Input::Ch2;
    default: return Input::External;
    }
}

// Trigger-source code of the combined packet in terms of the trigger-input one.
uint8_t triggerCodeFromCombined(uint8_t code) {
    // The two packets number the sources differently: CH2 is 3 in the combined packet but 0 in the
    // trigger-input one, and other codes become 1, external.
    switch (code) {
    case 2: return 2;
    case 3: return 0;
    default: return 1;
    }
}

ChannelInput channelInputOf(uint8_t bits) {
    // The mask lets callers pass a whole byte whose higher bits mean something else, as byte 3 of
    // the combined packet does.
    switch (bits & 3) {
    case 0: return ChannelInput::Ch1;
    case 2: return ChannelInput::Both;
    default: return ChannelInput::Ch2;
    }
}

const char *channelInputName(ChannelInput input) {
    switch (input) {
    case ChannelInput::Ch1: return "CH1";
    case ChannelInput::Ch2: return "CH2";
    default: return "both";
    }
}

const char *memoryName(uint16_t address) {
    switch (address) {
    case kLevelTableAddress: return "level table";
    case kDeviceAddressAddress: return "device address";
    case kCalDataAddress: return "calibration data";
    default: return "unknown record";
    }
}

// Moves a plan on by one event and tells whether it strikes. Skip 1 and count 2 give false, true,
// true, and false from then on.
bool advance(Faults::Plan &plan) {
    if (plan.skip > 0) {
        --plan.skip;
        return false;
    }
    if (plan.count == 0) return false;
    --plan.count;
    return true;
}

template <class Plans>
void dropFinished(Plans &plans) {
    std::erase_if(plans,
                  [](const Faults::Plan &plan) { return plan.skip == 0 && plan.count == 0; });
}

}  // namespace

// ---------------------------------------------------------------- faults

bool Faults::failNext(uint32_t code) {
    bool fail = false;
    for (Plan &plan : failing) {
        // advance stands before the `||` on purpose: the other way round, a plan would not count
        // this control once an earlier plan had failed it.
        if (plan.code == 0 || plan.code == code) fail = advance(plan) || fail;
    }
    dropFinished(failing);
    return fail;
}

std::optional<uint32_t> Faults::nextReadLimit() {
    std::optional<uint32_t> limit;
    for (Plan &plan : shortReads) {
        // When several plans strike the same read, the smallest limit wins.
        if (advance(plan)) limit = std::min(limit.value_or(plan.bytes), plan.bytes);
    }
    dropFinished(shortReads);
    return limit;
}

// ---------------------------------------------------------------- commands

// The simulator decodes the wire on its own: this command table, the link
// mode patterns above and the tables of timing.cpp, front_end.h and
// memory.cpp are written from the instrument's behaviour, not taken from
// scopelink's tables or common/instrument.h, and must stay so. A wrong
// entry in scopelink then makes the end-to-end tests disagree with the
// simulator instead of being copied into it.
struct Unit::Command {
    uint8_t code;
    uint8_t length;
    uint8_t byte1;
    const char *name;
    bool (Unit::*handle)(std::span<const uint8_t>);
};

// The table is static, so the returned pointer stays valid; an unknown code gives null.
const Unit::Command *Unit::findCommand(uint8_t code) {
    static constexpr Command kCommands[] = {
        {0, 8, 0x0F, "filters", &Unit::onFilters},
        {1, 12, 0, "trigger and sample rate", &Unit::onCombined},
        {2, 2, 0, "force trigger", &Unit::onForce},
        {3, 2, 0, "capture start", &Unit::onStart},
        {4, 2, 0, "trigger enable", &Unit::onEnable},
        {5, 2, 0, "channel data", &Unit::onChannelData},
        {6, 2, 0, "capture state", &Unit::onCaptureState},
        {7, 8, 0x0F, "range step", &Unit::onRangeStep},
        {8, 8, 0x0F, "logic data", &Unit::onLogicData},
        {11, 4, 0x0F, "channel input", &Unit::onChannelInput},
        {12, 8, 0x0F, "trigger input", &Unit::onTriggerInput},
        {13, 4, 0x0F, "record length", &Unit::onRecordLength},
        {14, 10, 0, "sample rate", &Unit::onSampleRate},
        {15, 12, 0, "trigger length", &Unit::onTriggerLength},
        {18, 8, 0x0F, "offsets", &Unit::onOffsets},
        {19, 2, 0, "calibration trigger state", &Unit::onCalTrigState},
        {20, 2, 0, "FPGA version", &Unit::onFpgaVersion},
    };
    for (const Command &command : kCommands) {
        if (command.code == code) return &command;
    }
    return nullptr;
}

Unit::Unit(uint8_t index, Environment &environment)
    : memory(index), index_(index), environment_(environment) {}

void Unit::note(const std::string &text) const {
    environment_.log.add(format("unit %u: %s", index_, text.c_str()));
}

void Unit::plug(bool in) {
    // Plugging in twice must not raise the generation, since that would cut off handles that are
    // still good.
    if (in == plugged) return;
    plugged = in;
    if (in) {
        // Handles opened earlier stop working from here on. The settings sent over the wire, the
        // capture, the flash counter and any unread answer start afresh, while memory, signals and
        // fault plans are kept.
        ++generation;
        wire_ = WireSettings{};
        capture_ = Capture{};
        flashCounter_ = FlashCounter{};
        pending_ = Pending{};
    }
    note(in ? "plugged in" : "unplugged");
}

bool Unit::bulkWrite(std::span<const uint8_t> packet) {
    // Must run before the handler changes anything, so that the capture's past is worked out with
    // the old settings.
    settle();
    // A new command discards whatever the last one left unread, even if the new one is not
    // understood.
    pending_ = Pending{};
    const Command *command = packet.empty() ? nullptr : findCommand(packet[0]);
    // An empty packet has no command, so the test stops before reading packet[1]; every row's
    // length is at least 2, which makes that byte present afterwards.
    if (!command || packet.size() != command->length || packet[1] != command->byte1) {
        note(format("command %02X of %zu bytes not understood", packet.empty() ? 0 : packet[0],
                    packet.size()));
        wire_.sampleRateWasLast = false;
        return false;
    }
    // Cleared ahead of the handler because the sample-rate command sets it again. The mark thus
    // means that no other bulk write has come since.
    wire_.sampleRateWasLast = false;
    const bool understood = (this->*command->handle)(packet);
    if (!understood) note(format("command %02X %s not understood", command->code, command->name));
    capture_.rearmSearch();
    return understood;
}

bool Unit::onFilters(std::span<const uint8_t> packet) {
    wire_.frontEnd.filterBits = packet[2] & 7;
    note(format("command 00 filters %u %u %u", packet[2] & 1, packet[2] >> 1 & 1,
                packet[2] >> 2 & 1));
    return true;
}

bool Unit::onCombined(std::span<const uint8_t> packet) {
    // The address has 19 bits: the low 16 in bytes 6 and 7, the top three in byte 10.
    const uint32_t address = unsigned16(packet, 6) | (packet[10] & 7u) << 16;
    const auto decoded = decodeCombined(packet[2], packet[3], signed16(packet, 4), address);
    // Leaves before any setting is touched, so a packet that can't be decoded changes none of
    // them.
    if (!decoded) return false;
    wire_.triggerCode = triggerCodeFromCombined(packet[2] & 3);
    wire_.falling = (packet[3] & 0x08) != 0;
    wire_.channelInput = channelInputOf(packet[3]);
    // The slow rows carry no record length, so the previous one stays in force.
    if (decoded->longRecord) wire_.longRecord = *decoded->longRecord;
    // From now on this packet decides timebase and trigger position, until command 14 or 15 clears
    // it.
    wire_.combined = decoded;
    note(format("command 01 trigger and sample rate: timebase %u, %s, trigger %s %s at %u%%",
                decoded->timebase, wire_.longRecord ? "long" : "short",
                triggerCodeName(wire_.triggerCode), wire_.falling ? "falling" : "rising",
                decoded->position));
    return true;
}

bool Unit::onForce(std::span<const uint8_t>) {
    capture_.force(environment_.now, currentSetup());
    note("command 02 force trigger");
    return true;
}

bool Unit::onStart(std::span<const uint8_t>) {
    capture_.start(environment_.now);
    const Timing timing = currentSetup().timing;
    note(format("command 03 capture start: timebase %u, %g S/s, %u pairs%s, trigger at %u%%",
                timing.timebase, timing.sampleRate(), timing.pairs,
                timing.interleaved ? " interleaved" : "", timing.position));
    return true;
}

bool Unit::onEnable(std::span<const uint8_t>) {
    capture_.enableTrigger(environment_.now);
    note("command 04 trigger enable");
    return true;
}

bool Unit::onChannelData(std::span<const uint8_t>) {
    // Read before streamRecord is called, so the log tells the state in which the command found
    // the capture.
    const bool complete = capture_.phase() == Capture::Phase::Complete;
    pending_.kind = Pending::Kind::Stream;
    // The record is held with the pending reply, and later reads walk through it with a cursor.
    pending_.record = capture_.streamRecord(environment_.now, currentSetup());
    pending_.what = "record";
    note(format("command 05 channel data: %s, %u pairs", complete ? "record" : "live samples",
                pending_.record->timing.pairs));
    return true;
}

bool Unit::onCaptureState(std::span<const uint8_t>) {
    // Each poll costs simulated time, so a caller that polls in a loop without sleeping still sees
    // the capture move on.
    environment_.advanceClock(kPollStep);
    // A stopped clock lets no time pass for the capture, so the poll finishes
    // what the capture has left as though all the time it needs had gone by.
    capture_.settle(environment_.clockStopped() ? kBeyondClockLimit : environment_.now,
                    currentSetup());
    const uint16_t address = capture_.addressWord();
    // Four bytes: the state, a zero and the address with its low byte first, so address 1234 is
    // sent as 34 12.
    answer({capture_.stateByte(), 0, static_cast<uint8_t>(address),
            static_cast<uint8_t>(address >> 8)});
    pending_.what = "capture state";
    note(format("command 06 capture state: %u, address %04X", capture_.stateByte(), address));
    return true;
}

bool Unit::onRangeStep(std::span<const uint8_t> packet) {
    wire_.frontEnd.rangeSteps = packet[2];
    note(format("command 07 range step: CH1 %u, CH2 %u", packet[2] & 3, packet[2] >> 2 & 3));
    return true;
}

bool Unit::onLogicData(std::span<const uint8_t> packet) {
    wire_.logicData = packet[2];
    note(format("command 08 logic data %02X", packet[2]));
    return true;
}

bool Unit::onChannelInput(std::span<const uint8_t> packet) {
    wire_.channelInput = channelInputOf(packet[2]);
    note(format("command 0B channel input %s", channelInputName(wire_.channelInput)));
    return true;
}

bool Unit::onTriggerInput(std::span<const uint8_t> packet) {
    // Bits 0 and 1 hold the source, bit 2 the slope, bit 3 the filter and the upper half the
    // flags. 16 hex means CH1, falling, no filter, flags 1.
    const uint8_t byte = packet[2];
    wire_.triggerCode = byte & 3;
    wire_.falling = (byte & 0x04) != 0;
    wire_.triggerFilter = (byte & 0x08) != 0;
    wire_.triggerFlags = byte >> 4;
    wire_.triggerWord = uint32_t{packet[4]} | uint32_t{packet[5]} << 8 | uint32_t{packet[6]} << 16 |
                        uint32_t{packet[7]} << 24;
    note(format("command 0C trigger input: %s, %s, filter %u, flags %X, word %u",
                triggerCodeName(wire_.triggerCode), wire_.falling ? "falling" : "rising",
                wire_.triggerFilter ? 1 : 0, wire_.triggerFlags, wire_.triggerWord));
    return true;
}

bool Unit::onRecordLength(std::span<const uint8_t> packet) {
    // Only 1 for short and 2 for long exist; other values leave the setting as it was.
    if (packet[2] != 1 && packet[2] != 2) return false;
    wire_.longRecord = packet[2] == 2;
    note(format("command 0D record length %s", wire_.longRecord ? "long" : "short"));
    return true;
}

bool Unit::onSampleRate(std::span<const uint8_t> packet) {
    // Starts out as not slow; onLinkMode sets the mark if link mode 4 follows.
    SampleRateFields fields{packet[2], signed16(packet, 4), signed16(packet, 8), false};
    // Record length and slow mark may arrive after this packet, so it is accepted if it fits a
    // short, a long or a slow row. Which one applies is settled later, in currentTimebase.
    const bool known =
        timebaseFromSampleRate(fields, false, ChannelInput::Both) ||
        timebaseFromSampleRate(fields, true, ChannelInput::Both) ||
        timebaseFromSampleRate({fields.flags, fields.p, fields.q, true}, false, ChannelInput::Both);
    if (!known) return false;
    wire_.sampleRate = fields;
    // Hands timebase and position back to the separate packets; the position then comes from the
    // last trigger length received.
    wire_.combined.reset();
    wire_.sampleRateWasLast = true;
    note(format("command 0E sample rate: flags %02X P %d Q %d", fields.flags, fields.p, fields.q));
    return true;
}

bool Unit::onTriggerLength(std::span<const uint8_t> packet) {
    wire_.triggerLength = {field19(packet, 2), field19(packet, 6)};
    // This also brings back the timebase of the last sample-rate packet, since the combined one
    // supplied both.
    wire_.combined.reset();
    note(format("command 0F trigger length: pre %u post %u", wire_.triggerLength.preTrigger,
                wire_.triggerLength.postTrigger));
    return true;
}

bool Unit::onOffsets(std::span<const uint8_t> packet) {
    // Once set, the words replace the centre position of 128 that is assumed until the first
    // offsets arrive.
    wire_.frontEnd.offsetWords = {unsigned16(packet, 2), unsigned16(packet, 4),
                                  unsigned16(packet, 6)};
    note(format("command 12 offsets: CH1 %u, CH2 %u, trigger %u", unsigned16(packet, 2),
                unsigned16(packet, 4), unsigned16(packet, 6)));
    return true;
}

bool Unit::onCalTrigState(std::span<const uint8_t>) {
    answer({calTrigState});
    pending_.what = "calibration trigger state";
    note(format("command 13 calibration trigger state: %u", calTrigState));
    return true;
}

bool Unit::onFpgaVersion(std::span<const uint8_t>) {
    answer({fpgaVersion[0], fpgaVersion[1]});
    pending_.what = "FPGA version";
    note(format("command 14 FPGA version: %u %u", fpgaVersion[0], fpgaVersion[1]));
    return true;
}

// Leaves pending_.what alone; the caller sets the name that bulkRead later logs.
void Unit::answer(std::vector<uint8_t> bytes) {
    pending_.kind = Pending::Kind::Answer;
    pending_.answer = std::move(bytes);
}

// ---------------------------------------------------------------- reads

bool Unit::bulkRead(std::span<uint8_t> out, std::optional<uint32_t> limit, uint32_t &returned) {
    const uint32_t packetSize = highSpeed ? 512 : 64;
    std::size_t count = out.size();
    if (limit) count = std::min<std::size_t>(count, *limit);
    switch (pending_.kind) {
    case Pending::Kind::None: note(format("read %zu: nothing to send", out.size())); return false;
    case Pending::Kind::Answer: {
        // An answer fits in a single packet and is padded with zeros. Reading 512 bytes of a
        // 4-byte answer at high speed returns those 4 and 508 zeros.
        count = std::min<std::size_t>(count, packetSize);
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = i < pending_.answer.size() ? pending_.answer[i] : 0;
        }
        note(format("read %zu: %s answer, %zu bytes", out.size(), pending_.what, count));
        // One read uses the answer up, even if a short-read plan cut it down; the next read finds
        // nothing to send.
        pending_ = Pending{};
        break;
    }
    case Pending::Kind::Stream: {
        const Record &record = *pending_.record;
        // Stops at the end of the record, so the last read may return fewer bytes than asked for.
        // A record can be fetched in pieces of varying size.
        count = std::min<std::size_t>(count, record.size() - pending_.cursor);
        for (std::size_t i = 0; i < count; ++i) out[i] = record.byteAt(pending_.cursor++);
        note(format("read %zu: %zu bytes of the %s", out.size(), count, pending_.what));
        if (pending_.cursor == record.size()) pending_ = Pending{};
        break;
    }
    }
    returned = static_cast<uint32_t>(count);
    return true;
}

// ---------------------------------------------------------------- vendor requests

bool Unit::vendorRequest(std::span<const uint8_t> block, std::span<uint8_t> data,
                         uint32_t &returned) {
    settle();
    // The block has ten bytes: direction in byte 0 (1 reads), the request in byte 4 and the value
    // in bytes 6 and 7, low byte first. Bytes 1, 2, 8 and 9 must hold the fixed values tested
    // here.
    if (block.size() != 10 || block[0] > 1 || block[1] != 2 || block[2] != 0 || block[8] != 0 ||
        block[9] != 0) {
        note("vendor request block not understood");
        return false;
    }
    const bool read = block[0] == 1;
    const uint8_t request = block[4];
    const uint16_t value = static_cast<uint16_t>(block[6] | block[7] << 8);
    bool ok = false;
    switch (request) {
    case 0xA2: ok = onMemory(read, value, data); break;
    // Direction and value are tested ahead of the handler in these rows, so a request with the
    // wrong ones changes no setting.
    case 0xB2: ok = read && value == 0 && onTransferSize(data); break;
    case 0xB3: ok = !read && value == 0 && onLinkMode(data); break;
    case 0xE4: ok = !read && value == 0 && onRelay(data); break;
    case 0xF0: ok = !read && onFlash(false, value, data); break;
    case 0xF1: ok = read && onFlash(true, value, data); break;
    default: break;
    }
    if (!ok) {
        note(format("vendor %s %02X value %04X, %zu bytes not understood", read ? "in" : "out",
                    request, value, data.size()));
        return false;
    }
    capture_.rearmSearch();
    // A request that succeeds reports the whole buffer as transferred, in either direction.
    returned = static_cast<uint32_t>(data.size());
    return true;
}

bool Unit::onMemory(bool read, uint16_t value, std::span<uint8_t> data) {
    const bool ok = read ? memory.read(value, data) : memory.write(value, data);
    if (ok)
        note(format("%s %s, %zu bytes", read ? "read" : "write", memoryName(value), data.size()));
    return ok;
}

bool Unit::onTransferSize(std::span<uint8_t> data) {
    if (data.empty()) return false;
    std::fill(data.begin(), data.end(), 0);
    data[0] = highSpeed ? 1 : 0;
    note(format("transfer size: %u", highSpeed ? 512 : 64));
    return true;
}

bool Unit::onLinkMode(std::span<const uint8_t> data) {
    // The block is a lead byte and then one pattern byte sent three times; further bytes are
    // ignored.
    if (data.size() < kLinkPatternSize || data[0] != kLinkPatternLead) return false;
    if (data[1] != data[2] || data[1] != data[3]) return false;
    const auto *found = std::find(kLinkModePattern.begin(), kLinkModePattern.end(), data[1]);
    if (found == kLinkModePattern.end()) return false;
    wire_.linkMode = static_cast<uint8_t>(found - kLinkModePattern.begin() + 1);
    // Only a sample rate that was the latest bulk write gets the slow mark. This is what tells
    // timebase 25 from 24 with a long record.
    if (wire_.linkMode == kSlowLinkMode && wire_.sampleRateWasLast) wire_.sampleRate.slow = true;
    note(format("link mode %u", wire_.linkMode));
    return true;
}

bool Unit::onRelay(std::span<const uint8_t> data) {
    if (data.size() != 1) return false;
    const auto relay = decodeRelayByte(data[0]);
    if (!relay) return false;
    // The closing byte names no slot and leaves the relays as they are.
    if (relay->kind == RelayWrite::Kind::Closing) {
        note("relays: closing byte");
        return true;
    }
    wire_.frontEnd.relays[relay->slot] = relay->state;
    note(format("relay %s %s", kRelayNames[relay->slot], relay->state ? "on" : "off"));
    return true;
}

bool Unit::onFlash(bool read, uint16_t value, std::span<uint8_t> data) {
    // The counter moves before the value is checked, so a refused chunk takes up its turn too.
    const uint32_t at = flashCounter_.take(read);
    if (value != kFlashValue) return false;
    const bool ok = read ? memory.readChunk(at, data) : memory.writeChunk(at, data);
    if (ok) note(format("flash %s, %zu bytes", read ? "read" : "write", data.size()));
    return ok;
}

// ---------------------------------------------------------------- model

void Unit::settle() { capture_.settle(environment_.now, currentSetup()); }

uint8_t Unit::currentTimebase() const {
    if (wire_.combined) return wire_.combined->timebase;
    const auto exact =
        timebaseFromSampleRate(wire_.sampleRate, wire_.longRecord, wire_.channelInput);
    if (exact) return *exact;
    // Sample rate and record length come in separate commands and can disagree for a while. Flags
    // 07, P -1 and Q -1 exist only for a long record, so with a short one still set this second
    // search finds timebase 12. If neither fits, 0 is used.
    return timebaseFromSampleRate(wire_.sampleRate, !wire_.longRecord, wire_.channelInput)
        .value_or(0);
}

uint32_t Unit::currentPosition() const {
    if (wire_.combined) return wire_.combined->position;
    return positionFromTriggerLength(wire_.triggerLength, wire_.longRecord);
}

int Unit::triggerSourceNumber() const {
    switch (wire_.triggerCode) {
    case 2: return 0;
    case 0: return 1;
    // External triggers split into two numbers by the trigger path relay; number 2 is not produced
    // here.
    default: return wire_.frontEnd.triggerPathRelay() ? 3 : 4;
    }
}

double Unit::channelPosition(int channel) const {
    const auto &words = wire_.frontEnd.offsetWords;
    if (!words) return 128.0;
    const LevelTable table = memory.levelTable();
    // The unit's own level table and the factory one both go in, so the position depends on how
    // the stored table differs from the factory's as well as on the word.
    return positionFromWord((*words)[static_cast<std::size_t>(channel)], table, factoryLevelTable(),
                            channelLevelPair(channel, wire_.frontEnd.voltIndex(channel)));
}

double Unit::triggerLevelPosition() const {
    const auto &words = wire_.frontEnd.offsetWords;
    if (!words) return 128.0;
    const LevelTable table = memory.levelTable();
    // Word 2 belongs to the trigger; words 0 and 1 are the channels'.
    return positionFromWord((*words)[2], table, factoryLevelTable(),
                            triggerLevelPair(triggerSourceNumber()));
}

CaptureConditions Unit::currentSetup() const {
    CaptureConditions setup;
    setup.timing =
        resolveTiming(currentTimebase(), wire_.channelInput, wire_.longRecord, currentPosition());
    setup.analog.signals = signals;
    for (int channel = 0; channel < kChannels; ++channel) {
        const auto c = static_cast<std::size_t>(channel);
        setup.analog.voltsPerDivision[c] =
            kVoltsPerDivision[static_cast<std::size_t>(wire_.frontEnd.voltIndex(channel))];
        setup.analog.acCoupled[c] = wire_.frontEnd.acCoupled(channel);
        setup.analog.position[c] = channelPosition(channel);
    }
    setup.trigger.source = triggerInputOf(wire_.triggerCode);
    // Position and sample level run in opposite directions on the scale of 0 to 255, so the centre
    // position 128 becomes level 127.
    setup.trigger.level = 255.0 - triggerLevelPosition();
    setup.trigger.falling = wire_.falling;
    return setup;
}

ScopeSimStatus Unit::status() {
    // Brings the capture up to date so that the state reported is that of the present clock, which
    // is why this method isn't const.
    settle();
    const CaptureConditions setup = currentSetup();
    ScopeSimStatus status{};
    status.plugged = plugged;
    status.highSpeed = highSpeed;
    for (int channel = 0; channel < kChannels; ++channel) {
        const auto c = static_cast<std::size_t>(channel);
        status.voltIndex[c] = static_cast<uint32_t>(wire_.frontEnd.voltIndex(channel));
        status.acCoupled[c] = setup.analog.acCoupled[c];
        status.position[c] = setup.analog.position[c];
    }
    // Reported as a position, not as the flipped level that the capture works with.
    status.triggerLevel = triggerLevelPosition();
    status.triggerSource = static_cast<uint32_t>(triggerSourceNumber());
    status.fallingSlope = wire_.falling;
    status.channelInput = static_cast<uint32_t>(wire_.channelInput);
    status.longRecord = wire_.longRecord;
    // Timebases that share a row are reported as the first of them, so a sample rate sent for
    // timebase 5 shows as 0.
    status.timebase = setup.timing.timebase;
    status.sampleRate = setup.timing.sampleRate();
    status.triggerPosition = setup.timing.position;
    status.captureState = capture_.stateByte();
    status.filterBits = wire_.frontEnd.filterBits;
    status.logicData = wire_.logicData;
    status.linkMode = wire_.linkMode;
    status.calTrigState = calTrigState;
    return status;
}

}  // namespace scope::sim
