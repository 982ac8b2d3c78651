// Timebase, trigger, channel and record-length programming on the wire.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/instrument.h"
#include "scope/scopelink.h"
#include "tests/kit/recording_driver.h"
#include "tests/kit/silent_calls.h"
#include "tests/kit/wire_trace.h"

namespace scope::test {
namespace {

// Calls the exported setting functions against a recording driver and compares the packets, the
// surrounding trace and the return values with literal bytes. The split path sends five packets,
// whose first bytes are 0c, 0b, 0d, 0e and 0f, while the combined path sends a single packet
// starting with 01. Printed tables give the expected rates and dividers, and a coverage check
// makes sure that they name every timebase once per record kind. The closing tests separate three
// outcomes: settings refused before the driver sees anything, units that cannot be opened, and
// failed writes that still give 1.
CaptureSetup setupOf(uint16_t source, uint16_t mode, uint16_t timebase, uint16_t position,
                     uint16_t record) {
    return CaptureSetup{source, mode, timebase, position, record, 0};
}

// The three bytes of a 19-bit trigger-length field as they go out.
std::string lengthField(int32_t value) {
    // The mask keeps a negative value to 19 bits: -2 becomes 0x7FFFE and goes out as "fe ff 07",
    // where 32766 gives "fe 7f 00".
    return hexLittleEndian(static_cast<uint32_t>(value) & 0x7FFFF, 3);
}

// ---------------------------------------------------------------- split path

// The five settings of the split path: trigger input, channel input, record
// length, sample rate, trigger length; the last two select link mode 4 from
// timebase 25 on.
struct SplitCase {
    const char *name;
    // Just the low 16 bits select the unit, so 0x10000 below addresses unit 0.
    uint32_t unit;
    // Second argument of the split call, ahead of the setup; dsoSetTrigIn takes it after the
    // filter instead.
    uint32_t slope;
    CaptureSetup setup;
    uint32_t filter, flag7, flag4, bits56, trailing;
    // In the order they are sent. The test relies on positions 3 and 4 being the sample rate and
    // the trigger length.
    std::vector<std::string> packets;
};

// Packets several cases share: the sample rate at timebase 12 and at the slow
// timebases, and the trigger length of a short record at position 50.
const std::string kRateAt12 = "0e 00 02 00 fd ff 00 00 ff ff";
// Holds from timebase 26 to 37. Timebase 25 is slow too, but its first divider is c8 af, so this
// string does not fit a case there.
const std::string kSlowRate = "0e 00 02 00 ed ff 00 00 cc d8";
const std::string kShortLengthAt50 = "0f 00 fe 6b 00 00 fe 6b 00 00 00 00";

// In the case with record and trailing values, byte 2 of the first packet adds up from 0x80
// (flag7), 0x60 (bits56 = 3), 0x10 (flag4), 0x08 (filter), 0x04 (slope) and source code 1, giving
// 0xfd. Its rate and length come from the long-record rows for timebase 20 and position 1, so a
// step that ignored the setup would show.
const SplitCase kSplitCases[] = {
    {"timebase 12",
     0,
     1,
     setupOf(0, 2, 12, 50, 0),
     0,
     0,
     0,
     0,
     2,
     {"0c 0f 06 00 02 00 00 00", "0b 0f 02 00", "0d 0f 01 00", kRateAt12, kShortLengthAt50}},
    {"slow timebase 30",
     0,
     1,
     setupOf(0, 2, 30, 50, 0),
     0,
     0,
     0,
     0,
     2,
     {"0c 0f 06 00 02 00 00 00", "0b 0f 02 00", "0d 0f 01 00", kSlowRate, kShortLengthAt50}},
    {"record and trailing values reach each step",
     0x10000,
     1,
     setupOf(3, 3, 20, 1, 3),
     1,
     1,
     1,
     3,
     0xA1B2C3D4,
     {"0c 0f fd 00 d4 c3 b2 a1", "0b 0f 01 00", "0d 0f 02 00", "0e 00 02 00 1a fc 00 00 0d fe",
      "0f 00 " + lengthField(32438) + " 00 " + lengthField(325) + " 00 00 00"}},
    // Above source 4 the fifth argument's two low bits are the source code.
    {"source 7",
     0,
     0,
     setupOf(7, 0, 12, 50, 0),
     0,
     3,
     0,
     0,
     0,
     {"0c 0f 83 00 00 00 00 00", "0b 0f 00 00", "0d 0f 01 00", kRateAt12, kShortLengthAt50}},
    // Only the low two bits of the channel mode count.
    {"channel mode 7",
     0,
     0,
     setupOf(0, 7, 12, 50, 0),
     0,
     0,
     0,
     0,
     0,
     {"0c 0f 02 00 00 00 00 00", "0b 0f 01 00", "0d 0f 01 00", kRateAt12, kShortLengthAt50}},
    {"last timebase, full position",
     0,
     0,
     setupOf(0, 2, 37, 100, 3),
     0,
     0,
     0,
     0,
     0,
     {"0c 0f 02 00 00 00 00 00", "0b 0f 02 00", "0d 0f 02 00", kSlowRate,
      "0f 00 fe 7f 00 00 00 00 00 00 00 00"}},
};

TEST(SplitSetting, SendsTheFiveSettingsInOrder) {
    for (const SplitCase &c : kSplitCases) {
        RecordingDriver driver;
        // The tests that compare a whole trace set high speed first; those that look at packet
        // bytes alone mostly leave it out.
        driver.setHighSpeed(true);
        EXPECT_EQ(dsoSetTriggerAndSampleRateNew(c.unit, c.slope, &c.setup, c.filter, c.flag7,
                                                c.flag4, c.bits56, c.trailing),
                  1)
            << c.name;
        // One list for all five steps, so the comparison also fails when packets are swapped or
        // something goes out between them.
        Lines expected;
        for (std::size_t step = 0; step < c.packets.size(); ++step) {
            // Trigger input, channel input and record length take no timebase, so the slow shape
            // is expected for the last two packets and not for the first three.
            const bool rateOrLength = step >= 3;
            const bool slow = c.setup.timebase >= instrument::kFirstSlowTimebase;
            const Lines shape =
                settingShape(c.unit & 0xFFFF, c.packets[step], rateOrLength && slow);
            expected.insert(expected.end(), shape.begin(), shape.end());
        }
        EXPECT_EQ(driver.trace(), expected) << c.name;
        EXPECT_EQ(driver.openHandles(), 0u) << c.name;
    }
}

// ---------------------------------------------------------------- trigger input

TEST(TriggerInput, ByteTwoTakesBitZeroOfEachFlagAndTwoBitsOfTheField) {
    // Filter lands in bit 3, slope in bit 2, flag7 in bit 7, flag4 in bit 4 and bits56 in bits 5
    // and 6. The row of twos with bits56 = 4 gives 0x00 because the bits that count are all clear.
    // The last row gives 0x80 + 0x60 + 0x10 + 0x08 + 0x04 = 0xFC.
    struct Case {
        uint32_t filter, slope, flag7, flag4, bits56;
        uint8_t byte2;  // with source 1 (code 0)
    };
    for (const Case &c :
         {Case{1, 0, 0, 0, 0, 0x08}, Case{0, 1, 0, 0, 0, 0x04}, Case{0, 0, 1, 0, 0, 0x80},
          Case{0, 0, 0, 1, 0, 0x10}, Case{0, 0, 0, 0, 1, 0x20}, Case{0, 0, 0, 0, 2, 0x40},
          Case{0, 0, 0, 0, 7, 0x60}, Case{2, 2, 2, 2, 4, 0x00},
          Case{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFD, 0xFFFFFFFF, 3, 0xFC}}) {
        RecordingDriver driver;
        // Source 1 has code 0 and leaves the two low bits of byte 2 clear, so what remains comes
        // from the flags. The last argument goes out little-endian in bytes 4 to 7.
        EXPECT_EQ(dsoSetTrigIn(0, 1, c.filter, c.slope, c.flag7, c.flag4, c.bits56, 0x12345678), 1);
        EXPECT_EQ(hexBytes(onlyWrite(driver)),
                  "0c 0f " + hexLittleEndian(c.byte2, 1) + " 00 78 56 34 12")
            << "filter " << c.filter << " slope " << c.slope << " flag7 " << c.flag7 << " flag4 "
            << c.flag4 << " bits56 " << c.bits56;
    }
}

// The source codes of both paths.
struct SourceCodeCase {
    // Each code is the two low bits of byte 2 in its packet, but the two paths map the same source
    // differently.
    uint16_t source;
    uint8_t triggerInputCode;
    uint8_t combinedCode;
};
// Sources 0 and 2 give 2 on both paths. Source 1 gives 0 or 3, and sources 3 and 4 give 1 or 0, so
// one mapping cannot serve both.
constexpr SourceCodeCase kSourceCodeCases[] = {
    {0, 2, 2}, {1, 0, 3}, {2, 2, 2}, {3, 1, 0}, {4, 1, 0},
};

TEST(TriggerSourceCodes, DifferOnTheTwoPaths) {
    for (const auto &c : kSourceCodeCases) {
        RecordingDriver driver;
        dsoSetTrigIn(0, c.source, 0, 0, 0, 0, 0, 0);
        const CaptureSetup setup = setupOf(c.source, 0, 12, 50, 0);
        dsoSetTriggerAndSampleRate(0, 0, &setup);
        const auto writes = driver.bulkWrites();
        // Both calls share one driver, so write 0 is the trigger input and write 1 the combined
        // packet. The check on the count guards the indexing below.
        ASSERT_EQ(writes.size(), 2u) << "source " << c.source;
        EXPECT_EQ(writes[0][2] & 3, c.triggerInputCode) << "source " << c.source;
        EXPECT_EQ(writes[1][2] & 3, c.combinedCode) << "source " << c.source;
    }
}

TEST(TriggerSourceCodes, TriggerInputAboveSource4TakesTheFifthArgument) {
    struct Case {
        uint32_t source, flag7;
        const char *byte2;
    };
    // Above source 4 the argument is used twice: its two low bits become the source code and its
    // bit 0 still sets bit 7. So 3 gives 0x83, while 2 gives 0x02 without bit 7. With 0x10001 the
    // low half is source 1, whose code 0 replaces the argument's low bits and leaves 0x80.
    for (const Case &c : {Case{5, 2, "02"}, Case{5, 3, "83"}, Case{0xFFFF, 1, "81"},
                          Case{5, 0, "00"}, Case{0x10001, 3, "80"} /* low half: source 1 */}) {
        RecordingDriver driver;
        dsoSetTrigIn(0, c.source, 0, 0, c.flag7, 0, 0, 0);
        EXPECT_EQ(hexBytes(onlyWrite(driver)), std::string("0c 0f ") + c.byte2 + " 00 00 00 00 00")
            << "source " << c.source << " flag7 " << c.flag7;
    }
}

// ---------------------------------------------------------------- channel and record length

TEST(ChannelInput, ModeThreeGoesOutAsOneHereButAsThreeInTheCombinedPacket) {
    struct Case {
        uint32_t mode;
        const char *packet;
    };
    // The mode is cut to two bits before 3 is turned into 1: 6 becomes 2, and 0x10003 becomes 3
    // and then 1.
    for (const Case &c :
         {Case{0, "0b 0f 00 00"}, Case{1, "0b 0f 01 00"}, Case{2, "0b 0f 02 00"},
          Case{3, "0b 0f 01 00"}, Case{6, "0b 0f 02 00"}, Case{0x10003, "0b 0f 01 00"}}) {
        RecordingDriver driver;
        EXPECT_EQ(dsoSetChIn(0, c.mode), 1);
        EXPECT_EQ(hexBytes(onlyWrite(driver)), c.packet) << "mode " << c.mode;
    }
    RecordingDriver driver;
    const CaptureSetup setup = setupOf(0, 3, 12, 50, 0);
    EXPECT_EQ(dsoSetTriggerAndSampleRate(0, 0, &setup), 1);
    // The two low bits of byte 3 carry the channel mode in the combined packet, and there 3 is
    // left as it is.
    EXPECT_EQ(onlyWrite(driver)[3] & 3, 3);
}

TEST(RamLength, ZeroIsTheShortRecord) {
    struct Case {
        uint32_t record;
        const char *packet;
    };
    // The low 16 bits decide: 0 sends 1 and any of the other values sends 2, so 0x10000 counts as
    // the short record.
    for (const Case &c : {Case{0, "0d 0f 01 00"}, Case{3, "0d 0f 02 00"}, Case{10, "0d 0f 02 00"},
                          Case{0x10000, "0d 0f 01 00"}}) {
        RecordingDriver driver;
        EXPECT_EQ(dsoSetRamLength(0, c.record), 1);
        EXPECT_EQ(hexBytes(onlyWrite(driver)), c.packet) << "record " << c.record;
    }
}

// ---------------------------------------------------------------- sample rate

enum RecordKind { Either, Short, Long };

// The sample-rate table as printed, decimal and hexadecimal alike.
struct RateRow {
    // Both ends are included, so a row for one timebase repeats the number.
    uint16_t first, last;
    RecordKind record;
    // Byte 2 of the packet. p follows in bytes 4 and 5 and q in bytes 8 and 9, both little-endian.
    uint8_t flag;
    int p;
    // The same value as p in 16-bit two's complement, -3 as 0xFFFD for instance. The test compares
    // the two forms before it uses the row.
    uint16_t pHex;
    int q;
    uint16_t qHex;
};
// The steps do not follow one formula, so a row cannot be derived from its neighbours: at timebase
// 24 the short record has +32000 beside -10036, and at 23 the long record repeats one value. After
// an edit, each timebase from 0 to 37 must still match one row for the short record and one for
// the long.
constexpr RateRow kPrintedRates[] = {
    {0, 9, Either, 0x05, 0, 0x0000, 0, 0x0000},
    {10, 11, Either, 0x06, -1, 0xFFFF, +1, 0x0001},  // 10 without both channels
    {12, 12, Short, 0x02, -3, 0xFFFD, -1, 0xFFFF},
    {12, 12, Long, 0x07, -1, 0xFFFF, -1, 0xFFFF},
    {13, 13, Short, 0x02, -9, 0xFFF7, -4, 0xFFFC},
    {13, 13, Long, 0x02, -3, 0xFFFD, -1, 0xFFFF},
    {14, 14, Short, 0x06, -19, 0xFFED, -9, 0xFFF7},
    {14, 14, Long, 0x06, -9, 0xFFF7, -4, 0xFFFC},
    {15, 15, Short, 0x02, -39, 0xFFD9, -19, 0xFFED},
    {15, 15, Long, 0x02, -19, 0xFFED, -9, 0xFFF7},
    {16, 16, Short, 0x02, -99, 0xFF9D, -49, 0xFFCF},
    {16, 16, Long, 0x02, -39, 0xFFD9, -19, 0xFFED},
    {17, 17, Short, 0x02, -199, 0xFF39, -99, 0xFF9D},
    {17, 17, Long, 0x02, -99, 0xFF9D, -49, 0xFFCF},
    {18, 18, Short, 0x02, -399, 0xFE71, -199, 0xFF39},
    {18, 18, Long, 0x02, -199, 0xFF39, -99, 0xFF9D},
    {19, 19, Short, 0x02, -999, 0xFC19, -499, 0xFE0D},
    {19, 19, Long, 0x02, -399, 0xFE71, -199, 0xFF39},
    {20, 20, Short, 0x02, -1986, 0xF83E, -999, 0xFC19},
    {20, 20, Long, 0x02, -998, 0xFC1A, -499, 0xFE0D},
    {21, 21, Short, 0x02, -3986, 0xF06E, -1986, 0xF83E},
    {21, 21, Long, 0x02, -1986, 0xF83E, -998, 0xFC1A},
    {22, 22, Short, 0x02, -10036, 0xD8CC, -4998, 0xEC7A},
    {22, 22, Long, 0x02, -3986, 0xF06E, -1986, 0xF83E},
    {23, 23, Short, 0x02, -20536, 0xAFC8, -10036, 0xD8CC},
    {23, 23, Long, 0x02, -10036, 0xD8CC, -10036, 0xD8CC},
    {24, 24, Short, 0x02, +32000, 0x7D00, -10036, 0xD8CC},
    {24, 24, Long, 0x02, -20536, 0xAFC8, -10036, 0xD8CC},
    {25, 25, Either, 0x02, -20536, 0xAFC8, -10036, 0xD8CC},
    {26, 37, Either, 0x02, -19, 0xFFED, -10036, 0xD8CC},
};

bool covers(RecordKind row, uint16_t record) {
    // Record 0 is short and any other value long. For a Long row and record 10 both comparisons
    // are false, so they are equal and the row applies.
    return row == Either || (row == Short) == (record == 0);
}

// Every timebase with both records is named by exactly one printed row.
template <class Rows>
void expectEveryTimebaseCoveredOnce(const Rows &rows) {
    // Works for both tables, as their rows share first, last and record. Records 0 and 3 stand for
    // the short and the long kind.
    for (uint16_t timebase = 0; timebase <= 37; ++timebase)
        for (uint16_t record : std::to_array<uint16_t>({0, 3})) {
            int hits = 0;
            for (const auto &row : rows)
                if (timebase >= row.first && timebase <= row.last && covers(row.record, record))
                    ++hits;
            // 0 hits would leave a timebase untested without notice, since the tests walk the
            // rows; 2 hits would demand two packets for one setting.
            EXPECT_EQ(hits, 1) << "timebase " << timebase << " record " << record;
        }
}

TEST(SampleRate, EveryTimebaseAndRecordSendsItsPrintedRow) {
    // Runs before the rows are walked, because that loop cannot notice a timebase that no row
    // names.
    expectEveryTimebaseCoveredOnce(kPrintedRates);
    for (const RateRow &row : kPrintedRates) {
        // A slip in the table stops the test here, marked as test data, before it can look like a
        // wrong packet.
        ASSERT_EQ(static_cast<uint16_t>(row.p), row.pHex) << "test data, timebase " << row.first;
        ASSERT_EQ(static_cast<uint16_t>(row.q), row.qHex) << "test data, timebase " << row.first;
        // Source 0 with mode 0 is used throughout, which keeps timebase 10 on its printed row; the
        // exception for both channels has its own test. Record 10 beside 3 shows that the long
        // rows hold for other nonzero values.
        for (uint16_t timebase = row.first; timebase <= row.last; ++timebase)
            for (uint16_t record : std::to_array<uint16_t>({0, 3, 10})) {
                if (!covers(row.record, record)) continue;
                RecordingDriver driver;
                driver.setHighSpeed(true);
                // Position 255 shows the sample rate never looks at it.
                const CaptureSetup setup = setupOf(0, 0, timebase, 255, record);
                EXPECT_EQ(dsoSetSampleRate(0, &setup), 1);
                const std::string packet = "0e 00 " + hexLittleEndian(row.flag, 1) + " 00 " +
                                           hexLittleEndian(row.pHex, 2) + " 00 00 " +
                                           hexLittleEndian(row.qHex, 2);
                EXPECT_EQ(driver.trace(), settingShape(0, packet, timebase >= 25))
                    << "timebase " << timebase << " record " << record;
            }
    }
}

TEST(SampleRate, Timebase10TakesFlag7OnlyWithBothChannelsAndSourceOtherThan2) {
    struct Case {
        uint16_t source, mode;
        const char *packet;
    };
    const char *both = "0e 00 07 00 00 00 00 00 00 00";
    const char *other = "0e 00 06 00 ff ff 00 00 01 00";
    // Mode 2 alone is not enough: source 2 with mode 2 still gets the row printed for timebases 10
    // and 11. Sources 0, 1, 3 and 4 with mode 2 get flag 7 and two zero dividers, whatever the
    // record.
    for (const Case &c :
         {Case{0, 2, both}, Case{1, 2, both}, Case{3, 2, both}, Case{4, 2, both}, Case{2, 2, other},
          Case{0, 0, other}, Case{1, 1, other}, Case{1, 3, other}}) {
        for (uint16_t record : std::to_array<uint16_t>({0, 3})) {
            RecordingDriver driver;
            const CaptureSetup setup = setupOf(c.source, c.mode, 10, 50, record);
            EXPECT_EQ(dsoSetSampleRate(0, &setup), 1);
            EXPECT_EQ(hexBytes(onlyWrite(driver)), c.packet)
                << "source " << c.source << " mode " << c.mode << " record " << record;
        }
    }
    // The condition belongs to timebase 10 alone.
    RecordingDriver driver;
    const CaptureSetup setup = setupOf(0, 2, 11, 50, 0);
    dsoSetSampleRate(0, &setup);
    EXPECT_EQ(hexBytes(onlyWrite(driver)), other);
}

// ---------------------------------------------------------------- trigger length

struct LengthCase {
    uint16_t position;
    // Signed values before the cut to 19 bits; pre goes out in bytes 2 to 4 and post in bytes 6 to
    // 8.
    int32_t pre, post;
};

// Timebase 12 is a fast one, and a new driver per case keeps the packet the single write that
// onlyWrite expects.
void expectTriggerLengths(uint32_t record, std::initializer_list<LengthCase> cases) {
    for (const LengthCase &c : cases) {
        RecordingDriver driver;
        EXPECT_EQ(dsoSetTriggerLength(0, record, c.position, 12), 1);
        EXPECT_EQ(hexBytes(onlyWrite(driver)),
                  "0f 00 " + lengthField(c.pre) + " 00 " + lengthField(c.post) + " 00 00 00")
            << "record " << record << " p " << c.position;
    }
}

TEST(TriggerLength, ShortRecordFieldsWithExchangedValuesAtFullPosition) {
    // Up to position 99 the values fit 32766 - 10240 x p / 100 and 22526 + 10240 x p / 100,
    // truncated: position 1 gives 32663.6 and 22628.4. At 100 the same sums would give 22526 and
    // 32766, but the fields go out exchanged, equal to those of position 0.
    const auto cases = {LengthCase{0, 32766, 22526}, LengthCase{1, 32663, 22628},
                        LengthCase{50, 27646, 27646}, LengthCase{99, 22628, 32663},
                        LengthCase{100, 32766, 22526}};
    expectTriggerLengths(0, cases);
    // The low half of 0x10000 is 0, so the short-record values are expected again.
    expectTriggerLengths(0x10000, cases);
}

TEST(TriggerLength, LongRecordFieldsUseTwoMultipliers) {
    // Up to position 99 the first field fits 32766 - 32767 x p / 100 and the second -2 + 32768 x p
    // / 100. One multiplier would not do: at 99 the first gives 326.67 and so 326, where 32768
    // would give 325. Position 100 has its own pair, 32766 and 0.
    const auto cases = {LengthCase{0, 32766, -2}, LengthCase{1, 32438, 325},
                        LengthCase{50, 16382, 16382}, LengthCase{99, 326, 32438},
                        LengthCase{100, 32766, 0}};
    expectTriggerLengths(3, cases);
    expectTriggerLengths(1, cases);
}

TEST(TriggerLength, NegativePostTriggerFieldGoesOutAsNineteenBits) {
    RecordingDriver driver;
    // Position 0 of the long record gives -2, sent as 0x7FFFE in bytes 6 to 8. Without the mask
    // the top byte would be ff instead of 07.
    dsoSetTriggerLength(0, 3, 0, 0);
    EXPECT_EQ(hexBytes(onlyWrite(driver)), "0f 00 fe 7f 00 00 fe ff 07 00 00 00");
}

// ---------------------------------------------------------------- slow timebases

TEST(LinkMode4, FollowsRateLengthAndCombinedPacketsFromTimebase25On) {
    // Wraps the three calls as functions of the timebase alone, because the length takes it as an
    // argument and the other two read it from the setup. Timebases 24 and 25 below sit on either
    // side of the switch.
    const std::vector<std::pair<const char *, std::function<uint16_t(uint16_t)>>> calls = {
        {"rate",
         [](uint16_t tb) {
             const CaptureSetup setup = setupOf(0, 0, tb, 50, 0);
             return dsoSetSampleRate(0, &setup);
         }},
        {"length", [](uint16_t tb) { return dsoSetTriggerLength(0, 0, 50, tb); }},
        {"combined", [](uint16_t tb) {
             const CaptureSetup setup = setupOf(0, 0, tb, 50, 0);
             return dsoSetTriggerAndSampleRate(0, 0, &setup);
         }}};
    for (const auto &[name, call] : calls)
        for (uint16_t timebase : std::to_array<uint16_t>({0, 24, 25, 30, 37})) {
            RecordingDriver driver;
            driver.setHighSpeed(true);
            EXPECT_EQ(call(timebase), 1);
            // The packet is taken from the driver itself, so this test judges what surrounds the
            // packet and leaves its bytes to the table tests.
            const std::string packet = hexBytes(onlyWrite(driver));
            EXPECT_EQ(driver.trace(), settingShape(0, packet, timebase >= 25))
                << name << " timebase " << timebase;
            EXPECT_EQ(driver.openHandles(), 0u);
        }
}

TEST(LinkMode4, NotSelectedBySettingsWithoutATimebase) {
    RecordingDriver driver;
    driver.setHighSpeed(true);
    // The value 30 would be a slow timebase if one of these calls took its argument for one; here
    // it is the trailing value, the channel mode and the record.
    dsoSetTrigIn(0, 0, 0, 0, 0, 0, 0, 30);
    dsoSetChIn(0, 30);
    dsoSetRamLength(0, 30);
    for (const auto &line : driver.trace()) EXPECT_NE(line, linkModeLine(4));
}

// ---------------------------------------------------------------- combined packet

TEST(CombinedPacket, ShortRecordExample) {
    RecordingDriver driver;
    driver.setHighSpeed(true);
    const CaptureSetup setup = setupOf(1, 2, 16, 50, 0);
    EXPECT_EQ(dsoSetTriggerAndSampleRate(0, 1, &setup), 1);
    // Byte 2 is 0x80 + 0x40 (F6) + 0x04 (record mode 1) + 3 (source 1) = 0xc7, and byte 3 is 8
    // (slope) + 4 (G) + 2 (mode) = 0x0e. The divider -99 is 9d ff. The address 519167 is 0x7EBFF,
    // split into ff eb and 07 in byte 10.
    EXPECT_EQ(driver.trace(), settingShape(0, "01 00 c7 0e 9d ff ff eb 00 00 07 00", false));
}

TEST(CombinedPacket, SlowTimebaseSendsTheSlopeArgumentAsAddress) {
    RecordingDriver driver;
    driver.setHighSpeed(true);
    const CaptureSetup setup = setupOf(0, 2, 30, 50, 0);
    EXPECT_EQ(dsoSetTriggerAndSampleRate(0, 0x12345, &setup), 1);
    // Byte 2: bit 7 clear, F6 set, record mode 0, code 2; byte 3: slope bit, G, mode 2.
    EXPECT_EQ(driver.trace(), settingShape(0, "01 00 42 0e ed ff 45 23 00 00 01 00", true));

    RecordingDriver wide;
    // Cut to 19 bits, 0xFFF92344 becomes 0x12344. Its bit 0 is clear, so the slope bit drops out
    // and byte 3 is 06 instead of 0e.
    EXPECT_EQ(dsoSetTriggerAndSampleRate(0, 0xFFF92344, &setup), 1);
    EXPECT_EQ(hexBytes(onlyWrite(wide)), "01 00 42 06 ed ff 44 23 00 00 01 00");
}

TEST(CombinedPacket, TriggerAddressByRecordAndPosition) {
    struct Case {
        uint16_t record, position;
        uint32_t address;
    };
    // Below 100 the addresses fit 514047 + 10240 x p / 100 for the short record and 5242.88 x p -
    // 1 for the long one, truncated, with -1 raised to 0. At position 100 either sum would give
    // 0x7FFFF, but 0x7FFFE is sent.
    for (const Case &c :
         {Case{0, 0, 514047}, Case{0, 50, 519167}, Case{0, 99, 524184}, Case{0, 100, 0x7FFFE},
          Case{3, 0, 0} /* formula gives -1 */, Case{3, 1, 5241}, Case{3, 50, 262143},
          Case{3, 99, 519044}, Case{3, 100, 0x7FFFE}}) {
        RecordingDriver driver;
        // Timebase 20 is a fast one; from 25 on these bytes would carry the slope argument and the
        // position would not matter.
        const CaptureSetup setup = setupOf(0, 0, 20, c.position, c.record);
        EXPECT_EQ(dsoSetTriggerAndSampleRate(0, 0, &setup), 1);
        const auto packet = onlyWrite(driver);
        ASSERT_EQ(packet.size(), 12u);
        // The address is not contiguous: its low 16 bits are in bytes 6 and 7 and its top three in
        // byte 10.
        const uint32_t sent =
            uint32_t{packet[6]} | uint32_t{packet[7]} << 8 | uint32_t{packet[10]} << 16;
        EXPECT_EQ(sent, c.address) << "record " << c.record << " p " << c.position;
        EXPECT_EQ(packet[10] & 0xF8, 0);
        // Bits 2 to 4 of byte 2 hold the record mode, 1 for the short and 2 for the long record on
        // fast timebases.
        EXPECT_EQ((packet[2] >> 2) & 7, c.record == 0 ? 1 : 2);
    }
}

// The combined-packet table as printed.
enum G { G0, G1, GBoth };
struct CombinedRowCase {
    uint16_t first, last;
    RecordKind record;
    // Bits 6 and 5 of byte 2, as 0 or 1.
    int f6, f5;
    // Bit 2 of byte 3. GBoth leaves the bit to the channel setting, so the test works it out for
    // each case.
    G g;
    int divider;
    uint16_t dividerHex;
};
// These dividers cannot be swapped with those of the sample-rate table: timebase 19 with a short
// record has -998 here and -999 there. Timebases 25 to 37 share one row here, where the other
// table sets 25 apart.
constexpr CombinedRowCase kPrintedCombined[] = {
    {0, 9, Either, 0, 1, GBoth, 0, 0x0000}, {10, 10, Either, 0, 0, G1, 0, 0x0000},
    {11, 11, Either, 1, 0, G1, -1, 0xFFFF}, {12, 12, Either, 1, 0, G1, -3, 0xFFFD},
    {13, 13, Either, 1, 0, G1, -9, 0xFFF7}, {14, 14, Short, 1, 0, G1, -19, 0xFFED},
    {14, 14, Long, 0, 1, G0, 0, 0x0000},    {15, 15, Short, 1, 0, G1, -39, 0xFFD9},
    {15, 15, Long, 0, 1, G1, 0, 0x0000},    {16, 16, Short, 1, 0, G1, -99, 0xFF9D},
    {16, 16, Long, 1, 0, G1, -1, 0xFFFF},   {17, 17, Short, 1, 0, G1, -199, 0xFF39},
    {17, 17, Long, 1, 0, G1, -3, 0xFFFD},   {18, 18, Short, 1, 0, G1, -399, 0xFE71},
    {18, 18, Long, 1, 0, G1, -7, 0xFFF9},   {19, 19, Short, 1, 0, G1, -998, 0xFC1A},
    {19, 19, Long, 1, 0, G1, -19, 0xFFED},  {20, 20, Short, 1, 0, G1, -1986, 0xF83E},
    {20, 20, Long, 1, 0, G1, -39, 0xFFD9},  {21, 21, Short, 1, 0, G1, -3986, 0xF06E},
    {21, 21, Long, 1, 0, G1, -79, 0xFFB1},  {22, 22, Short, 1, 0, G1, -10036, 0xD8CC},
    {22, 22, Long, 1, 0, G1, -199, 0xFF39}, {23, 23, Short, 1, 0, G1, -20536, 0xAFC8},
    {23, 23, Long, 1, 0, G1, -399, 0xFE71}, {24, 24, Short, 1, 0, G1, +32000, 0x7D00},
    {24, 24, Long, 1, 0, G1, -899, 0xFC7D}, {25, 37, Either, 1, 0, G1, -19, 0xFFED},
};

TEST(CombinedPacket, EveryTimebaseAndRecordSendsItsPrintedRow) {
    expectEveryTimebaseCoveredOnce(kPrintedCombined);
    struct Channels {
        uint16_t source, mode;
        bool both;  // G of timebases 0 to 9
    };
    // Source 2 with mode 2 does not count as both channels, the same exception as at timebase 10
    // of the sample rate.
    const Channels channelCases[] = {{0, 2, true}, {2, 2, false}, {3, 0, false}};
    for (const CombinedRowCase &row : kPrintedCombined) {
        ASSERT_EQ(static_cast<uint16_t>(row.divider), row.dividerHex)
            << "test data, timebase " << row.first;
        for (uint16_t timebase = row.first; timebase <= row.last; ++timebase)
            for (uint16_t record : std::to_array<uint16_t>({0, 3}))
                for (const Channels &ch : channelCases) {
                    if (!covers(row.record, record)) continue;
                    RecordingDriver driver;
                    const CaptureSetup setup = setupOf(ch.source, ch.mode, timebase, 50, record);
                    EXPECT_EQ(dsoSetTriggerAndSampleRate(0, 0, &setup), 1);
                    const auto packet = onlyWrite(driver);
                    ASSERT_EQ(packet.size(), 12u);
                    const bool slow = timebase >= 25;
                    const int g = row.g == GBoth ? (ch.both ? 1 : 0) : row.g == G1 ? 1 : 0;
                    // Slow timebases send record mode 0 for either record and also clear bit 7 of
                    // byte 2.
                    const int recordMode = slow ? 0 : record == 0 ? 1 : 2;
                    const int code = ch.source == 0 || ch.source == 2 ? 2 : 0;
                    // At timebase 0 with a short record and source 0 this is 0x80 + 0x20 + 0x04 +
                    // 2 = 0xA6; at timebase 25 it is 0x40 + 2 = 0x42.
                    const int byte2 =
                        (slow ? 0 : 0x80) | row.f6 << 6 | row.f5 << 5 | recordMode << 2 | code;
                    const std::string where = "timebase " + std::to_string(timebase) + " record " +
                                              std::to_string(record) + " source " +
                                              std::to_string(ch.source);
                    EXPECT_EQ(packet[0], 0x01) << where;
                    EXPECT_EQ(packet[1], 0) << where;
                    EXPECT_EQ(packet[2], byte2) << where;
                    // The slope argument is 0 here, so bit 3 stays clear.
                    EXPECT_EQ(packet[3], g << 2 | ch.mode) << where;
                    EXPECT_EQ(packet[4] | packet[5] << 8, row.dividerHex) << where;
                    // Byte 10 is left out because it holds the top of the trigger address, which
                    // the address test checks along with bytes 6 and 7.
                    EXPECT_EQ(packet[8] | packet[9] | packet[11], 0) << where;
                }
    }
}

// ---------------------------------------------------------------- out-of-range settings

TEST(OutOfRange, TimebaseAbove37SendsNothing) {
    for (uint16_t timebase : std::to_array<uint16_t>({38, 100, 0xFFFF})) {
        RecordingDriver driver;
        const CaptureSetup setup = setupOf(0, 2, timebase, 50, 0);
        EXPECT_EQ(dsoSetSampleRate(0, &setup), 0) << timebase;
        EXPECT_EQ(dsoSetTriggerLength(0, 0, 50, timebase), 0) << timebase;
        EXPECT_EQ(dsoSetTriggerAndSampleRate(0, 0, &setup), 0) << timebase;
        // The event list covers all three calls, so a refused timebase must not leave a trace even
        // of opening the unit.
        EXPECT_TRUE(driver.events().empty()) << timebase;
    }
}

TEST(OutOfRange, PositionAbove100StopsLengthAndFastCombinedOnly) {
    for (uint16_t position : std::to_array<uint16_t>({101, 255, 0xFFFF})) {
        RecordingDriver driver;
        EXPECT_EQ(dsoSetTriggerLength(0, 0, position, 12), 0);
        // The length step refuses the position at slow timebases as well, unlike the combined
        // packet.
        EXPECT_EQ(dsoSetTriggerLength(0, 3, position, 30), 0);
        const CaptureSetup fast = setupOf(0, 2, 24, position, 0);
        EXPECT_EQ(dsoSetTriggerAndSampleRate(0, 0, &fast), 0);
        // Has to come before the slow call, which writes to this same driver.
        EXPECT_TRUE(driver.events().empty()) << position;

        // Above timebase 24 the combined packet carries the slope argument instead.
        const CaptureSetup slow = setupOf(0, 2, 25, position, 0);
        EXPECT_EQ(dsoSetTriggerAndSampleRate(0, 7, &slow), 1);
        // The slope argument 7 appears twice: its bit 0 makes byte 3 0e, and the whole value is
        // the address in byte 6.
        EXPECT_EQ(hexBytes(onlyWrite(driver)), "01 00 42 0e ed ff 07 00 00 00 00 00");
    }
}

TEST(OutOfRange, CombinedPacketRefusesSourceAbove4) {
    for (uint16_t source : std::to_array<uint16_t>({5, 0xFFFF})) {
        RecordingDriver driver;
        const CaptureSetup setup = setupOf(source, 0, 12, 50, 0);
        // Trigger input accepts these sources through its fifth argument; the combined packet
        // refuses them though timebase and position are in range.
        EXPECT_EQ(dsoSetTriggerAndSampleRate(0, 0, &setup), 0);
        EXPECT_TRUE(driver.events().empty()) << source;
    }
}

TEST(OutOfRange, SplitSettingThatAStepWouldRefuseSendsNothingAndGivesZero) {
    struct Case {
        const char *name;
        CaptureSetup setup;
        uint32_t unit;
    };
    // The whole setup is checked before the first packet, so a bad position, which concerns the
    // last step, does not leave the first four settings sent. The last two rows pair a bad setup
    // with an unplugged unit and with unit 4, and the empty event list shows that the setup is
    // judged first.
    const Case cases[] = {
        {"timebase 38", setupOf(0, 0, 38, 50, 0), 0},
        {"timebase 40", setupOf(0, 2, 40, 50, 3), 0},
        {"timebase 0xFFFF", setupOf(1, 1, 0xFFFF, 0, 0), 0},
        {"position 101", setupOf(0, 0, 12, 101, 0), 0},
        {"position 101, slow timebase", setupOf(0, 2, 30, 101, 3), 0},
        {"position 0xFFFF", setupOf(2, 2, 0, 0xFFFF, 0), 0},
        {"both out of range", setupOf(0, 0, 38, 101, 0), 0},
        {"refused before the unit is tried", setupOf(0, 0, 38, 50, 0), 1},
        {"refused before the unit index is looked at", setupOf(0, 0, 12, 200, 0), 4},
    };
    for (const Case &c : cases) {
        RecordingDriver driver;
        driver.unplugUnit(1);
        // A refused setup gives 0, whereas a valid setup on a unit that cannot be opened gives 1.
        EXPECT_EQ(dsoSetTriggerAndSampleRateNew(c.unit, 1, &c.setup, 1, 1, 1, 3, 2), 0) << c.name;
        EXPECT_TRUE(driver.events().empty()) << c.name;
    }
}

TEST(OutOfRange, MissingRecordSendsNothing) {
    RecordingDriver driver;
    // Each entry holds a name, a call and the result it must give; the lambdas widen the 16-bit
    // results to one common type.
    const SilentCall calls[] = {
        {"sample rate", [] { return uint32_t{dsoSetSampleRate(0, nullptr)}; }, 0},
        {"trigger and sample rate",
         [] { return uint32_t{dsoSetTriggerAndSampleRate(0, 0, nullptr)}; }, 0},
        {"split setting",
         [] { return uint32_t{dsoSetTriggerAndSampleRateNew(0, 0, nullptr, 0, 0, 0, 0, 0)}; }, 0},
    };
    expectSilent(driver, calls);
}

// ---------------------------------------------------------------- unopenable units

TEST(UnopenableUnit, SettingsGiveZeroAndTheSplitSettingOne) {
    // Unit 1 is unplugged below, while 4 and 0xFFFF fail without that.
    for (uint32_t unit : {1u, 4u, 0xFFFFu}) {
        RecordingDriver driver;
        driver.unplugUnit(1);
        const CaptureSetup setup = setupOf(0, 2, 30, 50, 0);
        EXPECT_EQ(dsoSetTrigIn(unit, 0, 0, 0, 0, 0, 0, 0), 0);
        EXPECT_EQ(dsoSetChIn(unit, 2), 0);
        EXPECT_EQ(dsoSetRamLength(unit, 0), 0);
        EXPECT_EQ(dsoSetSampleRate(unit, &setup), 0);
        EXPECT_EQ(dsoSetTriggerLength(unit, 0, 50, 30), 0);
        EXPECT_EQ(dsoSetTriggerAndSampleRate(unit, 0, &setup), 0);
        // The split setting does not pass on the failure of its steps: the setup is in range, so
        // it gives 1 although nothing was sent.
        EXPECT_EQ(dsoSetTriggerAndSampleRateNew(unit, 0, &setup, 0, 0, 0, 0, 0), 1);
        // Looks at the controls and not at all events, so an attempt to open the unit is not ruled
        // out.
        EXPECT_TRUE(driver.controls().empty()) << "unit " << unit;
        EXPECT_EQ(driver.openHandles(), 0u);
    }
}

TEST(WriteFailure, IsNotNoticed) {
    RecordingDriver driver;
    // Fails the bulk writes and no other control, so the unit still opens and each call gets as
    // far as its packet. The results of 1 below therefore do not tell a caller that the device
    // took the setting.
    driver.failControlsWhere([](const Event &e) { return e.isBulkWrite(); });
    const CaptureSetup setup = setupOf(0, 2, 30, 50, 0);
    EXPECT_EQ(dsoSetTrigIn(0, 0, 0, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(dsoSetChIn(0, 2), 1);
    EXPECT_EQ(dsoSetRamLength(0, 0), 1);
    EXPECT_EQ(dsoSetSampleRate(0, &setup), 1);
    EXPECT_EQ(dsoSetTriggerLength(0, 0, 50, 30), 1);
    EXPECT_EQ(dsoSetTriggerAndSampleRate(0, 0, &setup), 1);
}

}  // namespace
}  // namespace scope::test
