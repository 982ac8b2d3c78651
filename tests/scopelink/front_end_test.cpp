// Range steps, relays and their cache, filters and offsets of the front end.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "scope/scopelink.h"
#include "scopelink/acquisition/front_end.h"
#include "tests/kit/recording_driver.h"
#include "tests/kit/silent_calls.h"
#include "tests/kit/wire_trace.h"

namespace scope::test {
namespace {

using acquisition::relayCache;

// InitLevelRange returns this value and fills a unit's cache with it. It equals neither relay
// state, 0 or 1, so the next update finds each slot it handles changed and writes it.
constexpr uint32_t kResend = 0xFFFFFFFF;

// One relay byte as the full trace shows it: its own handle, then its pause.
Lines relayByte(unsigned unit, unsigned byte) {
    Lines lines = memoryRecordShape(unit, {"vendor out E4 0000: " + hexLittleEndian(byte, 1)});
    // This pause belongs to the opened handle: it is still there when the request itself fails,
    // but not when the unit cannot be opened.
    lines.push_back("sleep 50");
    return lines;
}

// The full trace of a relay update: each slot's byte with its further pause,
// then the closing byte when one is expected.
Lines relayUpdate(unsigned unit, std::vector<unsigned> slotBytes, bool closing) {
    Lines lines;
    for (unsigned byte : slotBytes) {
        const Lines one = relayByte(unit, byte);
        lines.insert(lines.end(), one.begin(), one.end());
        // The further pause comes once per slot, even when the unit could not be opened. The
        // closing byte has none, so n slots and a closing byte sleep 100 * n + 50 in total.
        lines.push_back("sleep 50");
    }
    if (closing) {
        const Lines close = relayByte(unit, 0);
        lines.insert(lines.end(), close.begin(), close.end());
    }
    return lines;
}

// The fields are 32 bits wide so that cases can fill the upper halves, which the calls are
// expected to ignore.
struct Setting {
    uint32_t ch1Volt, ch2Volt, ch1Coupling, ch2Coupling, source;
};

uint16_t second(uint32_t unit, const Setting &s) {
    return dsoSetVoltageAndCouplingSecond(unit, s.ch1Volt, s.ch2Volt, s.ch1Coupling, s.ch2Coupling,
                                          s.source);
}

class FrontEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The relay cache outlives a single test, so it is put back to its load state, all zeros,
        // before and after each one. Otherwise the bytes a test expects would depend on which
        // tests ran earlier.
        acquisition::resetRelayCacheForTesting();
        driver.setHighSpeed(true);
    }
    void TearDown() override { acquisition::resetRelayCacheForTesting(); }

    RecordingDriver driver;
};

// ---------------------------------------------------------------- relays

constexpr Setting kBaseline{0, 0, 1, 1, 0};

TEST_F(FrontEnd, AfterInitLevelRangeEverySlotAndTheClosingByteAreWritten) {
    // Marking the cache causes no traffic by itself; the writes come with the next relay update.
    EXPECT_EQ(InitLevelRange(0), kResend);
    EXPECT_TRUE(driver.events().empty());

    EXPECT_EQ(second(0, kBaseline), 1);
    // A slot's number is its bit number. State 0 is sent as the bit alone and state 1 as its
    // complement: slot 0 at 1 gives 0xFE, slot 2 at 0 gives 0x04. Bytes go out in rising slot
    // order, with no byte for slot 4.
    EXPECT_EQ(driver.trace(), relayUpdate(0, {0xFE, 0xFD, 0x04, 0x08, 0xDF, 0xBF, 0x80}, true));
    // Seven slots at 50 + 50 and the closing byte at 50 make 750.
    EXPECT_EQ(driver.totalSleep(), 750u);
    const auto requests = driver.vendorRequests();
    ASSERT_EQ(requests.size(), 8u);
    for (const Event &e : requests) {
        EXPECT_EQ(e.request(), 0xE4);
        EXPECT_EQ(e.direction(), 0);
        EXPECT_EQ(e.value(), 0);
        EXPECT_EQ(e.output.size(), 1u);
    }
    EXPECT_EQ(driver.openHandles(), 0u);
    // No setting drives slot 4, so it keeps the mark. The repeated call below still writes
    // nothing, which shows that the leftover mark does not trigger an update.
    EXPECT_EQ(relayCache(0), (std::array<uint32_t, 8>{1, 1, 0, 0, kResend, 1, 1, 0}));

    driver.clearEvents();
    EXPECT_EQ(second(0, kBaseline), 1);
    EXPECT_TRUE(driver.events().empty());
}

// The bytes are listed in rising slot order. The closing byte is expected when a slot other than
// 2, the trigger path, changes.
struct SingleChange {
    const char *name;
    Setting setting;
    std::vector<unsigned> bytes;
    bool closing;
};

// Each starting from the baseline settings already written.
const SingleChange kSingleChanges[] = {
    {"trigger source 3", {0, 0, 1, 1, 3}, {0xFB}, false},
    {"CH2 coupling 0", {0, 0, 1, 0, 0}, {0x7F}, true},
    {"CH1 coupling 2", {0, 0, 2, 1, 0}, {0xF7}, true},
    {"CH1 index 5", {5, 0, 1, 1, 0}, {0x40}, true},
    {"CH1 index 6", {6, 0, 1, 1, 0}, {0x01, 0x40}, true},
    {"CH2 index 3", {0, 3, 1, 1, 0}, {0x20}, true},
    {"CH2 index 8", {0, 8, 1, 1, 0}, {0x02, 0x20}, true},
    {"trigger source 4 (no relay)", {0, 0, 1, 1, 4}, {}, false},
    {"upper halves ignored", {0x10000, 0x20000, 0x30001, 0x40001, 0x50000}, {}, false},
};

TEST_F(FrontEnd, SingleChangesWriteOnlyTheirSlots) {
    for (const auto &c : kSingleChanges) {
        // Marking the cache and writing the baseline anew makes each case independent of the one
        // before. The events of both calls are then dropped, leaving just the bytes of the change.
        InitLevelRange(0);
        second(0, kBaseline);
        driver.clearEvents();
        EXPECT_EQ(second(0, c.setting), 1) << c.name;
        EXPECT_EQ(driver.trace(), relayUpdate(0, c.bytes, c.closing)) << c.name;
    }
}

TEST_F(FrontEnd, TriggerPathBackAndForthNeedsNoClosingByte) {
    InitLevelRange(0);
    second(0, {0, 0, 1, 1, 3});
    driver.clearEvents();
    second(0, kBaseline);
    // Going from source 3 back to 0 turns slot 2 from 1 to 0, so the plain bit 0x04 is sent where
    // 0xFB was sent before.
    EXPECT_EQ(driver.trace(), relayUpdate(0, {0x04}, false));
}

TEST_F(FrontEnd, FirstUpdateAfterLoadWritesOnlyTheSlotsThatAreOn) {
    EXPECT_EQ(second(0, kBaseline), 1);
    // The cache holds zeros after load, so slots whose wanted state is 0 already match and are
    // skipped. Slots 0, 1, 5 and 6 remain: 4 * 100 + 50 = 450.
    EXPECT_EQ(driver.trace(), relayUpdate(0, {0xFE, 0xFD, 0xDF, 0xBF}, true));
    EXPECT_EQ(driver.totalSleep(), 450u);

    // From the load state on another unit, the trigger path alone.
    driver.clearEvents();
    // Index 8 on both channels and coupling 1 want state 0 in all the channel slots, which matches
    // the load state. Just slot 2 differs.
    second(3, {8, 8, 1, 1, 3});
    EXPECT_EQ(driver.trace(), relayUpdate(3, {0xFB}, false));
}

TEST_F(FrontEnd, UnpluggedUnitStillUpdatesTheCacheAndPausesPerSlot) {
    driver.unplugUnit(1);
    InitLevelRange(1);
    EXPECT_EQ(second(1, kBaseline), 1);
    EXPECT_TRUE(driver.controls().empty());
    // Only the further pause of each slot: the failed writes, the closing byte
    // included, do not pause.
    EXPECT_EQ(driver.sleeps(), std::vector<uint32_t>(7, 50));
    EXPECT_EQ(relayCache(1), (std::array<uint32_t, 8>{1, 1, 0, 0, kResend, 1, 1, 0}));

    driver.replugAll();
    driver.clearEvents();
    // The cache already holds these settings although no byte reached the unit, so plugging it
    // back in does not cause a resend. It takes InitLevelRange to have the slots written again.
    second(1, kBaseline);
    EXPECT_TRUE(driver.events().empty());
}

TEST_F(FrontEnd, FailedRelayWritesAreNeitherReportedNorRetried) {
    driver.failVendorRequest(0xE4);
    InitLevelRange(2);
    EXPECT_EQ(second(2, kBaseline), 1);
    EXPECT_EQ(driver.vendorRequests().size(), 8u);
    // The same total as for a successful update: the handle opens, so the pause after each request
    // is kept even though the request fails.
    EXPECT_EQ(driver.totalSleep(), 750u);

    driver.clearEvents();
    second(2, kBaseline);
    EXPECT_TRUE(driver.events().empty());
}

TEST_F(FrontEnd, InitLevelRangeMarksOnlyItsOwnUnit) {
    second(0, kBaseline);
    second(2, kBaseline);
    const auto unit0 = relayCache(0);
    // The unit is taken from the low 16 bits, so 0x10002 means unit 2. All eight slots get the
    // mark, slot 4 included.
    EXPECT_EQ(InitLevelRange(0x10002), kResend);
    EXPECT_EQ(relayCache(2), (std::array<uint32_t, 8>{kResend, kResend, kResend, kResend, kResend,
                                                      kResend, kResend, kResend}));
    EXPECT_EQ(relayCache(0), unit0);
}

TEST_F(FrontEnd, UnitWithoutRelayStatesIsLeftAlone) {
    // Relay states exist for units 0 to 3, so 4 is the first one outside and 0xFFFF the last. The
    // loop at the end checks that neither spilled into the cache of a real unit.
    for (uint32_t unit : {4u, 0xFFFFu}) {
        EXPECT_EQ(InitLevelRange(unit), kResend);
        EXPECT_EQ(second(unit, kBaseline), 1);
        EXPECT_EQ(dsoSetVoltageAndCoupling(unit, 0, 0, 1, 1, 0), 1);
    }
    EXPECT_TRUE(driver.events().empty());
    for (uint16_t unit = 0; unit < 4; ++unit)
        EXPECT_EQ(relayCache(unit), (std::array<uint32_t, 8>{})) << unit;
}

TEST_F(FrontEnd, VoltIndexAbove8SetsNoRelayOfItsChannel) {
    InitLevelRange(0);
    EXPECT_EQ(second(0, {9, 0xFFFF, 1, 1, 0}), 1);
    // Slots 0 and 6 for CH1 and 1 and 5 for CH2 all go to state 0, the same as for index 8. The
    // bytes appear here because the cache was marked first.
    EXPECT_EQ(driver.trace(), relayUpdate(0, {0x01, 0x02, 0x04, 0x08, 0x20, 0x40, 0x80}, true));
}

// ---------------------------------------------------------------- range step

TEST_F(FrontEnd, RangeStepPacketCarriesBothSteps) {
    struct Case {
        uint32_t ch1, ch2;
        const char *stepByte;
    };
    // The step byte is 0x30 plus CH1's index modulo 3 in bits 0 and 1 and CH2's in bits 2 and 3.
    // For 4 and 8 the remainders are 1 and 2, giving 0x30 + 1 + 8 = 0x39. The last case has the
    // same low halves and so the same byte.
    const Case cases[] = {{4, 8, "39"},
                          {0, 0, "30"},
                          {5, 6, "32"},
                          {6, 5, "38"},
                          {2, 7, "36"},
                          {3, 1, "34"},
                          {0x10004, 0x20008, "39"}};
    for (const auto &c : cases) {
        driver.clearEvents();
        // The arguments 7 and 9 are arbitrary; they must leave no trace in the packet.
        EXPECT_EQ(dsoSetVoltageAndCouplingFirst(1, c.ch1, c.ch2, 7, 9), 1) << c.ch1 << "/" << c.ch2;
        EXPECT_EQ(driver.trace(),
                  commandShape(1, std::string("07 0f ") + c.stepByte + " 00 00 00 00 00"))
            << c.ch1 << "/" << c.ch2;
    }
}

TEST_F(FrontEnd, RangeStepFailures) {
    // Unlike the relay update, the range step reports a failed write as 0.
    driver.failControlsWhere([](const Event &e) { return e.isBulkWrite(); });
    EXPECT_EQ(dsoSetVoltageAndCouplingFirst(0, 4, 8, 1, 1), 0);

    driver.unplugUnit(0);
    driver.clearEvents();
    EXPECT_EQ(dsoSetVoltageAndCouplingFirst(0, 4, 8, 1, 1), 0);
    EXPECT_TRUE(driver.controls().empty());
}

TEST_F(FrontEnd, RangeStepForVoltIndexAbove8SendsNothing) {
    // An index above 8 is refused before the unit is even opened, hence no events at all.
    EXPECT_EQ(dsoSetVoltageAndCouplingFirst(0, 9, 0, 1, 1), 0);
    EXPECT_EQ(dsoSetVoltageAndCouplingFirst(0, 0, 0xFFFF, 1, 1), 0);
    EXPECT_TRUE(driver.events().empty());
}

TEST_F(FrontEnd, VoltageAndCouplingSendsTheStepThenTheRelays) {
    InitLevelRange(0);
    // CH1 index 4 sets slot 0 and clears slot 6, CH2 index 8 clears slots 1 and 5, source 3 sets
    // slot 2, and CH2 coupling 0 sets slot 7. The step byte 0x39 comes from the remainders 1 and
    // 2.
    EXPECT_EQ(dsoSetVoltageAndCoupling(0, 4, 8, 1, 0, 3), 1);
    EXPECT_EQ(driver.trace(),
              joined({commandShape(0, "07 0f 39 00 00 00 00 00"),
                      relayUpdate(0, {0xFE, 0x02, 0xFB, 0x08, 0x20, 0x40, 0x7F}, true)}));
}

TEST_F(FrontEnd, VoltageAndCouplingGivesTheRelayResultWhenTheStepFails) {
    driver.unplugUnit(0);
    // The range step alone would give 0 in both calls, for the missing unit and for index 9. The
    // combined call returns the relay update's 1 instead.
    EXPECT_EQ(dsoSetVoltageAndCoupling(0, 4, 8, 1, 1, 0), 1);
    EXPECT_EQ(dsoSetVoltageAndCoupling(0, 9, 9, 1, 1, 0), 1);
    EXPECT_TRUE(driver.controls().empty());
}

// ---------------------------------------------------------------- filters

TEST_F(FrontEnd, FilterBitsComeFromBit0OfEachFlag) {
    struct Case {
        uint32_t first, second, third;
        const char *bits;
    };
    // The flags land in bits 0, 1 and 2 in argument order. For 1, 0, 3 the low bits are 1, 0, 1,
    // giving 0x05, while a flag of 2 has bit 0 clear and counts as off.
    const Case cases[] = {{1, 0, 3, "05"}, {0, 0, 0, "00"}, {1, 1, 1, "07"},
                          {0, 1, 0, "02"}, {2, 2, 2, "00"}, {0xFFFFFFFF, 0, 0, "01"}};
    for (const auto &c : cases) {
        driver.clearEvents();
        EXPECT_EQ(dsoSetFilt(3, c.first, c.second, c.third), 1);
        EXPECT_EQ(driver.trace(),
                  commandShape(3, std::string("00 0f ") + c.bits + " 00 00 00 00 00"));
    }
}

TEST_F(FrontEnd, FilterResultReportsOnlyTheOpen) {
    driver.failControlsWhere([](const Event &e) { return e.isBulkWrite(); });
    // The bulk write fails here and the result is still 1; a unit that cannot be opened gives 0.
    EXPECT_EQ(dsoSetFilt(0, 1, 1, 1), 1);
    driver.unplugUnit(0);
    driver.clearEvents();
    EXPECT_EQ(dsoSetFilt(0, 1, 1, 1), 0);
    EXPECT_TRUE(driver.controls().empty());
}

// ---------------------------------------------------------------- offsets

std::array<uint16_t, 44> distinctLevels() {
    // No two entries are equal, and the largest, 1430, times 16 is 22880, which fits a 16-bit
    // word. A sent word therefore identifies the entry it came from.
    std::array<uint16_t, 44> levels{};
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<uint16_t>(1000 + 10 * i);
    return levels;
}

std::vector<uint8_t> lastPacket(const RecordingDriver &driver) {
    const auto writes = driver.bulkWrites();
    // With no write recorded the packet is empty, and the bounds-checked reads in wordAt then
    // throw instead of reading past the end.
    return writes.empty() ? std::vector<uint8_t>{} : writes.back();
}

int wordAt(const std::vector<uint8_t> &packet, std::size_t at) {
    // Low byte first, and the shift binds tighter than the or: 5c 09 reads as 0x095C = 2396.
    return packet.at(at) | packet.at(at + 1) << 8;
}

TEST_F(FrontEnd, OffsetWordsFollowTheLevelPairsAndPositions) {
    std::array<uint16_t, 44> levels{};
    // Each voltage index has a pair of entries, CH1's starting at 2 * index and CH2's at 18 + 2 *
    // index. Trigger pairs start at 36.
    levels[8] = 100, levels[9] = 200;    // CH1, index 4
    levels[26] = 100, levels[27] = 200;  // CH2, index 4
    levels[36] = 100, levels[37] = 200;  // trigger source 0
    // The first three fields serve CH1, CH2 and the trigger level of source 0. 128 gives 0x095C =
    // 2396, 255 the lower entry 100 * 16 = 0x0640, and 0 the higher entry 200 * 16 = 0x0C80. The
    // two 77s must have no effect.
    const ChannelPositions positions{128, 255, 0, 77, 77};
    EXPECT_EQ(dsoSetOffset(0, &positions, 4, 4, 0, levels.data()), 1);
    EXPECT_EQ(driver.trace(), commandShape(0, "12 0f 5c 09 40 06 80 0c"));
}

TEST_F(FrontEnd, OffsetWordArithmetic) {
    struct Case {
        uint16_t lo, hi, position;
        int word;  // low 16 bits as sent
    };
    // The words follow lo + (hi - lo) * (255 - position) / 255, times 16 and truncated only at the
    // end: 100 + 100 * 127 / 255 = 149.8, times 16 is 2396. In the last case 65535 * -65280 wraps
    // to 16842496, which leads to 1056784, or 0x2010 in the low 16 bits.
    const Case cases[] = {
        {100, 200, 128, 2396},
        {100, 200, 255, 1600},
        {100, 200, 0, 3200},
        // Falling pairs: negative products.
        {200, 100, 128, 2403},
        {200, 100, 0, 1600},
        {200, 100, 255, 3200},
        {1000, 10, 37, 2458},
        // Entries are unsigned: read as signed 16-bit the level would be
        // negative and truncate the other way (0xFB47).
        {40000, 50000, 128, 0xFB46},
        // Beyond the scale: a negative level truncates toward zero (-564), and
        // the product wraps as a 32-bit one.
        {0, 200, 300, 0xFDCC},
        {0, 65535, 65535, 0x2010},
    };
    for (const auto &c : cases) {
        std::array<uint16_t, 44> levels{};
        levels[0] = c.lo, levels[1] = c.hi;
        const ChannelPositions positions{c.position, 0, 0, 0, 0};
        driver.clearEvents();
        dsoSetOffset(0, &positions, 0, 0, 0, levels.data());
        EXPECT_EQ(wordAt(lastPacket(driver), 2), c.word)
            << c.lo << "/" << c.hi << " at " << c.position;
    }
}

TEST_F(FrontEnd, OffsetEntriesFollowVoltIndexAndTriggerSource) {
    const auto levels = distinctLevels();
    // Position 255 gives the lower entry's level, 0 the higher one's, so the
    // word names both the entry pair and the position field used.
    const ChannelPositions positions{255, 0, 255, 0, 255};
    struct Case {
        uint32_t source;
        std::size_t triggerEntry;
    };
    // Sources 0 and 2 upward use a position of 255 and so show the lower entry of their pair,
    // while source 1 uses 0 and shows the higher one, 39. Sources above 2 share the pair at 42,
    // and 0x10001 counts as source 1.
    const Case cases[] = {{0, 36}, {1, 39}, {2, 42}, {3, 42}, {4, 42}, {0xFFFF, 42}, {0x10001, 39}};
    for (const auto &c : cases) {
        driver.clearEvents();
        EXPECT_EQ(dsoSetOffset(0, &positions, 3, 8, c.source, levels.data()), 1);
        const auto packet = lastPacket(driver);
        EXPECT_EQ(wordAt(packet, 2), levels[6] * 16) << c.source;   // CH1 index 3, lower
        EXPECT_EQ(wordAt(packet, 4), levels[35] * 16) << c.source;  // CH2 index 8, higher
        EXPECT_EQ(wordAt(packet, 6), levels[c.triggerEntry] * 16) << c.source;
    }
}

TEST_F(FrontEnd, TriggerOffsetTakesBothEntriesAndThePositionFieldOfItsSource) {
    const auto levels = distinctLevels();
    struct Case {
        uint32_t source;
        // A pointer to member lets one loop move a different position field for each source.
        uint16_t ChannelPositions::*field;
        std::size_t lo, hi;
    };
    const Case cases[] = {{0, &ChannelPositions::ch1TriggerLevel, 36, 37},
                          {1, &ChannelPositions::ch2TriggerLevel, 38, 39},
                          {2, &ChannelPositions::auxTriggerLevel, 42, 43},
                          {3, &ChannelPositions::auxTriggerLevel, 42, 43},
                          {4, &ChannelPositions::auxTriggerLevel, 42, 43}};
    // Only the field in use sits at an end of the scale; any other field would
    // give a word between two entries.
    for (const auto &c : cases)
        for (uint16_t end : std::to_array<uint16_t>({255, 0})) {
            ChannelPositions positions{128, 128, 128, 128, 128};
            positions.*c.field = end;
            driver.clearEvents();
            dsoSetOffset(0, &positions, 0, 0, c.source, levels.data());
            // Position 255 selects the lower entry exactly and 0 the higher one, so the two ends
            // together pin down the whole pair.
            EXPECT_EQ(wordAt(lastPacket(driver), 6), levels[end == 255 ? c.lo : c.hi] * 16)
                << "source " << c.source << " position " << end;
        }
}

TEST_F(FrontEnd, OffsetSendsNothingWithoutADefinedWordAndStillGives1) {
    const auto levels = distinctLevels();
    const ChannelPositions positions{128, 128, 128, 128, 128};
    const auto offset = [&](const ChannelPositions *p, uint32_t ch1Volt, uint32_t ch2Volt,
                            const uint16_t *table) {
        return uint32_t{dsoSetOffset(0, p, ch1Volt, ch2Volt, 0, table)};
    };
    // An index of 9 would run past a channel's nine pairs: CH1's would start at entry 18, which is
    // CH2's first. These calls are dropped before any traffic, yet return the same 1 as a sent
    // packet.
    const SilentCall calls[] = {
        {"CH1 index 9", [&] { return offset(&positions, 9, 0, levels.data()); }, 1},
        {"CH2 index 0xFFFF", [&] { return offset(&positions, 0, 0xFFFF, levels.data()); }, 1},
        {"no positions", [&] { return offset(nullptr, 0, 0, levels.data()); }, 1},
        {"no level table", [&] { return offset(&positions, 0, 0, nullptr); }, 1},
    };
    expectSilent(driver, calls);
}

TEST_F(FrontEnd, OffsetGives1WhateverTheLinkDoes) {
    const auto levels = distinctLevels();
    const ChannelPositions positions{128, 128, 128, 128, 128};
    driver.failControlsWhere([](const Event &e) { return e.isBulkWrite(); });
    // The result is 1 for a failed write and for a missing unit alike, so a caller cannot tell
    // from it whether the offsets arrived.
    EXPECT_EQ(dsoSetOffset(0, &positions, 0, 0, 0, levels.data()), 1);
    driver.unplugUnit(0);
    driver.clearEvents();
    EXPECT_EQ(dsoSetOffset(0, &positions, 0, 0, 0, levels.data()), 1);
    EXPECT_TRUE(driver.controls().empty());
    // A failed write must not leave its handle open.
    EXPECT_EQ(driver.openHandles(), 0u);
}

}  // namespace
}  // namespace scope::test
