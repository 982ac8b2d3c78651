// Reading a capture back: trigger address, the slow, two-channel and
// single-channel readouts, the converter correction and the vertical expansion.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scope/scopelink.h"
#include "scopelink/link/driver_seam.h"
#include "scopelink/readout/channel_readout.h"
#include "tests/kit/recording_driver.h"
#include "tests/kit/silent_calls.h"
#include "tests/kit/wire_trace.h"

namespace scope::test {
namespace {

// Pairs in a short and in a long record, which is also the number of samples each channel buffer
// holds. A pair is two bytes, so a short record is 20480 bytes on the wire and a long one 65536.
constexpr uint32_t kShort = 10240;
constexpr uint32_t kLong = 32768;
constexpr uint32_t kGuard = 16;
constexpr uint16_t kGuardValue = 0xA5A5;
// The two positions differ, so an expansion that used the other channel's position would give
// different numbers.
constexpr uint16_t kCh1Position = 100;
constexpr uint16_t kCh2Position = 150;

// The inverse of the decoder under test: 2 becomes 3, 3 becomes 2, and 10240 (0x2800) becomes
// 0x3C00. Tests pass gray(n) where they want the trigger address to be pair n.
uint32_t gray(uint32_t binary) { return binary ^ (binary >> 1); }

// Pair n of the test stream. Both bytes change from one pair to the next and no
// two pairs of a record are alike, so a misplaced pair shows.
uint8_t evenByte(uint32_t n) { return static_cast<uint8_t>(n % 251); }
// The two bytes repeat with periods 251 and 256, which share no factor, so a pair comes back only
// after 64256 pairs. That is more than the 32768 of a long record.
uint8_t oddByte(uint32_t n) { return static_cast<uint8_t>((7 * n + 100) % 256); }

// Puts the even byte first in each pair. The two-channel and slow readouts are expected to file
// the even byte under CH2 and the odd byte under CH1.
std::vector<uint8_t> pairStream(uint32_t pairs) {
    std::vector<uint8_t> bytes;
    for (uint32_t n = 0; n < pairs; ++n) {
        bytes.push_back(evenByte(n));
        bytes.push_back(oddByte(n));
    }
    return bytes;
}

// The expansion about position r; VerticalExpansion checks it on worked values.
uint16_t expanded(uint16_t sample, uint16_t r) {
    // The sample is taken as signed, so a word that wrapped below zero stretches downwards: 65281
    // counts as -255. The division truncates toward zero: sample 0 about 128 gives -8192 / 60 =
    // -136, then -8, stored as 0xFFF8.
    const int s = static_cast<int16_t>(sample);
    return static_cast<uint16_t>((s - r) * 64 / 60 + r);
}

// Setup fields in record order: source, channel mode, timebase, position,
// record length, alternate trigger.
CaptureSetup setupOf(uint16_t source, uint16_t mode, uint16_t timebase, uint16_t position,
                     bool longRecord, uint16_t alternate) {
    return {source, mode, timebase, position, static_cast<uint16_t>(longRecord ? 3 : 0), alternate};
}

// Two channel buffers of one record with a guard tail that no readout may touch.
struct Capture {
    RecordingDriver driver;
    CaptureSetup setup{};
    // Only the first two entries matter to these tests: CH1 is expanded about the first and CH2
    // about the second.
    ChannelPositions positions{kCh1Position, kCh2Position, 0, 0, 0};
    uint32_t samples;
    std::vector<uint16_t> ch1;
    std::vector<uint16_t> ch2;

    explicit Capture(const CaptureSetup &s, bool highSpeed = true)
        : setup(s), samples(s.recordLength ? kLong : kShort) {
        driver.setHighSpeed(highSpeed);
        fill(kCh1Position, kCh2Position);
    }

    // Each value equal to its channel's position survives the expansion.
    void fill(uint16_t ch1Value, uint16_t ch2Value) {
        // The assign cuts each buffer back to the record before the resize appends fresh guard
        // words, so fill may be called again on a buffer that already has its tail.
        ch1.assign(samples, ch1Value);
        ch2.assign(samples, ch2Value);
        ch1.resize(samples + kGuard, kGuardValue);
        ch2.resize(samples + kGuard, kGuardValue);
    }

    // Runs the exported function on this capture and checks both guard tails after each call,
    // whatever the status, so tests need not check for overruns themselves. The unit comes last
    // because nearly all callers use unit 0.
    uint16_t read(uint32_t address, uint32_t ch1Cal = 0, uint32_t ch2Cal = 0, uint32_t unit = 0) {
        const uint16_t status = dsoGetChannelData(unit, ch1.data(), ch2.data(), &setup, &positions,
                                                  address, ch1Cal, ch2Cal);
        for (uint32_t k = samples; k < samples + kGuard; ++k) {
            EXPECT_EQ(ch1[k], kGuardValue) << "CH1 written beyond the record at " << k;
            EXPECT_EQ(ch2[k], kGuardValue) << "CH2 written beyond the record at " << k;
        }
        return status;
    }

    // A whole record of zero bytes: enough for every read of any readout.
    void streamZeros() { driver.appendBulkStream(std::vector<uint8_t>(2 * samples, 0)); }

    // Looks at the record only; the guard words behind it hold another value and are checked in
    // read.
    bool untouched(const std::vector<uint16_t> &buffer, uint16_t value) const {
        for (uint32_t k = 0; k < samples; ++k)
            if (buffer[k] != value) return false;
        return true;
    }
};

// The channel data request, then the record in `reads` blocks of `size` bytes.
Lines requestAndReads(unsigned unit, bool highSpeed, uint32_t reads, uint32_t size) {
    return queryShape(unit, "05 00", reads, size, sizeAnswer(highSpeed));
}

// --- trigger address

TEST(GrayAddress, DecodesEveryBit) {
    EXPECT_EQ(readout::decodeGray(0x0003), 2u);
    EXPECT_EQ(readout::decodeGray(0x0002), 3u);
    EXPECT_EQ(readout::decodeGray(0x3C00), 0x2800u);
    // Round trips over the full 32 bits. The code of 0xFFFFFFFF is 0x80000000, so decoding it has
    // to carry the top bit down into each lower one.
    for (uint32_t binary : {0u, 1u, 10239u, 32767u, 0x12345678u, 0x7FFFFFFFu, 0xFFFFFFFFu})
        EXPECT_EQ(readout::decodeGray(gray(binary)), binary) << binary;
}

// Sends the numbered pair stream through the two-channel readout (mode 2, timebase 15) and looks
// at index 0, where the pair named by the trigger address must land. Address 0x3C00 names pair
// 10240, which exists only in a long record.
TEST(GrayAddress, NamesThePairThatComesFirst) {
    struct Case {
        uint32_t address;
        bool longRecord;
        uint32_t firstPair;
    };
    for (const Case c : {Case{0x0003, false, 2}, Case{0x0002, false, 3}, Case{0x3C00, true, 10240},
                         Case{gray(10239), false, 10239}}) {
        Capture capture(setupOf(0, 2, 15, 50, c.longRecord, 0));
        capture.driver.appendBulkStream(pairStream(capture.samples));
        ASSERT_EQ(capture.read(c.address), 1) << c.address;
        EXPECT_EQ(capture.ch1[0], expanded(oddByte(c.firstPair), kCh1Position)) << c.address;
        EXPECT_EQ(capture.ch2[0], expanded(evenByte(c.firstPair), kCh2Position)) << c.address;
    }
}

TEST(GrayAddress, OutsideTheRecordIsRefusedBeforeAnythingIsSent) {
    struct Case {
        uint32_t address;
        bool longRecord;
    };
    // The first three decode to exactly one past the last pair: 10240 for a short record, 32768
    // for a long one. The last decodes to 0xFFFFFFFA, although its low bits alone would give the
    // valid pair 5, so the high bits must take part in the range check.
    for (const Case c :
         {Case{0x3C00, false}, Case{gray(10240), false}, Case{gray(32768), true},
          Case{0x80000000u, true}, Case{0xFFFFFFFFu, true}, Case{0x80000000u | gray(5), false}}) {
        // With channel mode 0 these timebases select the single-channel, two-channel and slow
        // readout in turn, so the refusal is checked ahead of all three.
        for (uint16_t timebase : std::to_array<uint16_t>({5, 15, 30})) {
            Capture capture(setupOf(0, 0, timebase, 50, c.longRecord, 0));
            // 1 and 2 are not the channel positions, so even an expansion run over otherwise
            // unwritten buffers would change them: 1 about 100 becomes -5.
            capture.fill(1, 2);
            EXPECT_EQ(capture.read(c.address), 0) << c.address;
            EXPECT_TRUE(capture.driver.events().empty()) << c.address;
            EXPECT_TRUE(capture.untouched(capture.ch1, 1));
            EXPECT_TRUE(capture.untouched(capture.ch2, 2));
        }
    }
}

// --- the transfers

// Readouts of every kind at both transfer sizes, with the number of bulk
// reads each takes.
struct Readout {
    const char *name;
    CaptureSetup setup;
    bool highSpeed;
    uint32_t reads;
    uint32_t size;
};

// The read counts follow from the bytes needed. A whole record takes 20480 / 512 = 40 or 20480 /
// 64 = 320 reads when short, and 128 or 1024 when long. The slow readout takes 512 bytes whatever
// the record length: one read of 512 or eight of 64.
const Readout kReadouts[] = {
    {"slow 512", setupOf(0, 2, 25, 50, false, 0), true, 1, 512},
    {"slow 64", setupOf(0, 2, 37, 50, true, 0), false, 8, 64},
    {"slow 64, alternate", setupOf(0, 2, 30, 50, true, 1), false, 8, 64},
    {"two-channel 512", setupOf(0, 2, 24, 50, false, 0), true, 40, 512},
    {"two-channel 512, timebase 15", setupOf(0, 2, 15, 50, false, 0), true, 40, 512},
    {"two-channel 64", setupOf(0, 0, 11, 50, false, 0), false, 320, 64},
    {"two-channel long 512", setupOf(0, 2, 10, 50, true, 0), true, 128, 512},
    {"two-channel long 64", setupOf(0, 2, 20, 50, true, 0), false, 1024, 64},
    {"two-channel long 64, alternate", setupOf(1, 2, 20, 50, true, 1), false, 1024, 64},
    {"single 512", setupOf(0, 0, 10, 50, false, 0), true, 40, 512},
    {"single 512, position 0", setupOf(0, 0, 5, 0, false, 0), true, 40, 512},
    {"single 64", setupOf(1, 2, 0, 50, false, 1), false, 320, 64},
    {"single long 512", setupOf(0, 1, 3, 50, true, 0), true, 128, 512},
    {"single long 512, position 100", setupOf(1, 2, 3, 100, true, 1), true, 128, 512},
    {"single long 64", setupOf(0, 3, 3, 50, true, 0), false, 1024, 64},
};

TEST(ChannelDataTransfers, RequestThenTheRecordInBlocksOfTheTransferSize) {
    for (const Readout &c : kReadouts) {
        Capture capture(c.setup, c.highSpeed);
        capture.streamZeros();
        // Unit 0x30003 must show up in the trace as unit 3, so the high bits of the unit argument
        // are dropped.
        EXPECT_EQ(capture.read(gray(7), 0, 0, 0x30003), 1) << c.name;
        EXPECT_EQ(capture.driver.trace(), requestAndReads(3, c.highSpeed, c.reads, c.size))
            << c.name;
        EXPECT_EQ(capture.driver.openHandles(), 0u) << c.name;
    }
}

TEST(ChannelDataTransfers, UnitThatCannotBeOpenedGivesZeroAndLeavesTheBuffers) {
    struct Case {
        const char *name;
        // Counts opens from 1. Failing the second leaves only the link mode and size query lines
        // in the transfer trace; failing the fourth leaves the written request and a second size
        // query as well.
        std::size_t failingOpen;  // 0: unplugged
        std::vector<std::string> transfers;
    };
    const Lines selectOnly{linkModeLine(1), sizeQueryLine()};
    const Lines requestSent = joined({selectOnly, {"write 05 00", sizeQueryLine()}});
    const Case cases[] = {
        {"unplugged", 0, {}},
        {"request open", 2, selectOnly},
        {"read open", 4, requestSent},
    };
    for (const Case &c : cases) {
        for (uint16_t timebase : std::to_array<uint16_t>({5, 15, 30})) {
            Capture capture(setupOf(0, 0, timebase, 50, false, 0));
            capture.fill(1, 2);
            // Good data is waiting, so a zero status can come only from the failed open and not
            // from an empty stream.
            capture.driver.appendBulkStream(pairStream(kShort));
            if (c.failingOpen)
                capture.driver.failOpenNumber(c.failingOpen);
            else
                capture.driver.unplugUnit(0);
            EXPECT_EQ(capture.read(gray(100)), 0) << c.name;
            EXPECT_EQ(capture.driver.transferTrace(), c.transfers) << c.name;
            EXPECT_TRUE(capture.untouched(capture.ch1, 1)) << c.name;
            EXPECT_TRUE(capture.untouched(capture.ch2, 2)) << c.name;
            EXPECT_EQ(capture.driver.openHandles(), 0u) << c.name;
        }
    }
    // Unit 4 is refused with no control issued, although nothing was unplugged and no open was
    // told to fail.
    Capture capture(setupOf(0, 2, 15, 50, false, 0));
    EXPECT_EQ(capture.read(0, 0, 0, 4), 0);
    EXPECT_TRUE(capture.driver.controls().empty());
}

TEST(ChannelDataTransfers, NullPointersGiveZeroAndSendNothing) {
    RecordingDriver driver;
    std::vector<uint16_t> ch1(kShort), ch2(kShort);
    const CaptureSetup setup = setupOf(0, 2, 15, 50, false, 0);
    const ChannelPositions positions{};
    const auto read = [](uint16_t *c1, uint16_t *c2, const CaptureSetup *s,
                         const ChannelPositions *p) {
        return uint32_t{dsoGetChannelData(0, c1, c2, s, p, 0, 0, 0)};
    };
    // Each call passes one null pointer and three good ones, so every one of the four checks has
    // to work without help from the others.
    const SilentCall calls[] = {
        {"CH1 buffer", [&] { return read(nullptr, ch2.data(), &setup, &positions); }, 0},
        {"CH2 buffer", [&] { return read(ch1.data(), nullptr, &setup, &positions); }, 0},
        {"setup", [&] { return read(ch1.data(), ch2.data(), nullptr, &positions); }, 0},
        {"positions", [&] { return read(ch1.data(), ch2.data(), &setup, nullptr); }, 0},
    };
    expectSilent(driver, calls);
}

// A read that reports success but moves fewer bytes than the transfer size is
// a failed read: the bytes it left out would become samples.
TEST(ChannelDataTransfers, AShortOrEmptyReadFailsLikeAFailedOne) {
    struct Case {
        const char *name;
        bool last;  // the short read comes last, else first
        // Bytes the short read delivers out of the 512 asked for; 511 and 1 are the two ends of a
        // partly filled block.
        std::size_t bytes;
    };
    const Case cases[] = {
        {"first read empty", false, 0},
        {"first read one byte short", false, 511},
        {"last read half full", true, 256},
        {"last read one byte", true, 1},
    };
    const Readout readouts[] = {
        {"two-channel", setupOf(0, 2, 15, 50, false, 0), true, 40, 512},
        {"single-channel", setupOf(0, 0, 5, 50, false, 0), true, 40, 512},
        {"slow", setupOf(0, 2, 30, 50, false, 0), true, 1, 512},
    };
    const std::vector<uint8_t> stream = pairStream(kShort);
    for (const Readout &r : readouts) {
        for (const Case &c : cases) {
            Capture capture(r.setup);
            capture.fill(1, 2);
            // With 40 reads a short last read is preceded by 39 full ones. The slow readout has a
            // single read, so there the count is 0 and the last read is also the first.
            const std::size_t fullReads = c.last ? r.reads - 1 : 0;
            for (std::size_t k = 0; k < fullReads; ++k) {
                const auto from = stream.begin() + static_cast<std::ptrdiff_t>(r.size * k);
                capture.driver.queueBulkRead({from, from + r.size});
            }
            capture.driver.queueBulkRead(std::vector<uint8_t>(c.bytes, 0x80));
            // Supplies the reads that come after a short first one, so the readout can go on to
            // the end of the record and the failure is due to the short read alone.
            capture.driver.appendBulkStream(stream);
            EXPECT_EQ(capture.read(gray(9)), 0) << r.name << ", " << c.name;
            EXPECT_TRUE(capture.untouched(capture.ch1, 1)) << r.name << ", " << c.name;
            EXPECT_TRUE(capture.untouched(capture.ch2, 2)) << r.name << ", " << c.name;
            // The record is still read to its end: the transfers of a good record.
            EXPECT_EQ(capture.driver.trace(), requestAndReads(0, true, r.reads, r.size))
                << r.name << ", " << c.name;
        }
    }
}

// Bulk reads of one readout that fail: from `first` (1-based) on, `count` of them.
struct ReadFault {
    const char *name;
    uint32_t first;
    uint32_t count;
};

// Makes a run of bulk reads fail by their number within the readout. Install it before the read
// call, because counting starts at the first bulk read the driver sees afterwards.
void failReads(RecordingDriver &driver, ReadFault fault) {
    // The predicate is used after this function has returned, so its counter lives on the heap.
    // Sharing it also keeps one count if the predicate is copied.
    auto reads = std::make_shared<uint32_t>(0);
    driver.failControlsWhere([reads, fault](const Event &e) {
        // Other controls pass without advancing the count, so the number refers to data reads and
        // not to the request or the size queries.
        if (!e.isBulkRead()) return false;
        const uint32_t number = ++*reads;
        // The first comparison keeps the unsigned subtraction from wrapping for reads ahead of the
        // fault. With first 2 and count 40, reads 2 to 41 fail, which covers the rest of a 40-read
        // record.
        return number >= fault.first && number - fault.first < fault.count;
    });
}

TEST(ChannelDataTransfers, AFailedReadGivesZeroAndLeavesTheBuffersAfterReadingToTheEnd) {
    for (const Readout &c : kReadouts) {
        const uint32_t last = c.reads;
        // For 40 reads the middle fault hits read 20 and the half-way one starts at read 21. For
        // the one-read slow readout both fall on read 1. A count equal to the total always reaches
        // past the last read.
        const ReadFault faults[] = {
            {"first read fails", 1, 1},
            {"last read fails", last, 1},
            {"one read in the middle fails", (last + 1) / 2, 1},
            {"unplugged after the first read", 2, last},
            {"unplugged half-way", last / 2 + 1, last},
            {"every read fails", 1, last},
        };
        for (const ReadFault &fault : faults) {
            if (fault.first > last) continue;  // a one-read readout has no second read
            Capture capture(c.setup, c.highSpeed);
            capture.fill(1, 2);
            capture.driver.appendBulkStream(pairStream(capture.samples));
            failReads(capture.driver, fault);
            // The calibration values are non-zero, so a correction applied in place to the
            // caller's buffers would also show as a change.
            EXPECT_EQ(capture.read(gray(7), 3, 14, 0x30003), 0) << c.name << ", " << fault.name;
            EXPECT_TRUE(capture.untouched(capture.ch1, 1)) << c.name << ", " << fault.name;
            EXPECT_TRUE(capture.untouched(capture.ch2, 2)) << c.name << ", " << fault.name;
            // The trace must equal that of a good record: after a failure the remaining reads are
            // still issued, and only the status and the untouched buffers tell of it.
            EXPECT_EQ(capture.driver.trace(), requestAndReads(3, c.highSpeed, c.reads, c.size))
                << c.name << ", " << fault.name;
            EXPECT_EQ(capture.driver.openHandles(), 0u) << c.name << ", " << fault.name;
        }
    }
}

// --- slow readout

TEST(SlowReadout, FirstTwoHundredFiftySixPairsInArrivalOrderAtEitherTransferSize) {
    // Runs each record length at both transfer sizes. The 256 pairs make 512 bytes, so they arrive
    // as one block or as eight, and the result must not depend on which.
    for (bool longRecord : {false, true}) {
        std::vector<uint16_t> first;
        for (bool highSpeed : {true, false}) {
            Capture capture(setupOf(0, 2, 30, 50, longRecord, 0), highSpeed);
            // Twice the data the slow readout takes, so reading on past 256 pairs would put
            // recognisable values into the entries that must stay as they were.
            capture.driver.appendBulkStream(pairStream(512));
            // The address is valid for its record but must not rotate anything: pair 0 is expected
            // at index 0 even with trigger address 5000 or 20000.
            ASSERT_EQ(capture.read(gray(longRecord ? 20000 : 5000)), 1);
            for (uint32_t n = 0; n < 256; ++n) {
                EXPECT_EQ(capture.ch1[n], expanded(oddByte(n), kCh1Position)) << n;
                EXPECT_EQ(capture.ch2[n], expanded(evenByte(n), kCh2Position)) << n;
            }
            // The rest of the buffer is not filled from the stream. It was preset to the channel's
            // position, which the expansion maps to itself, so it reads the same whether or not
            // the expansion runs over it.
            for (uint32_t n = 256; n < capture.samples; ++n) {
                EXPECT_EQ(capture.ch1[n], kCh1Position) << n;
                EXPECT_EQ(capture.ch2[n], kCh2Position) << n;
            }
            // The high-speed pass is kept and the 64-byte pass compared with it, guard words
            // included.
            if (first.empty())
                first = capture.ch1;
            else
                EXPECT_EQ(capture.ch1, first);
        }
    }
}

// --- two-channel readout

TEST(TwoChannelReadout, PlacesEachPairRelativeToTheTriggerAddress) {
    // One expected placement: which buffers receive samples, how far the record is shifted, and
    // which buffers go through the expansion. Writing and expanding are separate flags because
    // alternate source 2 fills both buffers and expands neither.
    struct Case {
        const char *name;
        CaptureSetup setup;
        uint32_t start;
        bool writesCh1;
        bool writesCh2;
        uint32_t lag;  // pairs after the trigger address at index 0
        bool expandsCh1;
        bool expandsCh2;
    };
    // With alternateTrigger 1, source 0 fills only CH2 and source 1 only CH1, and index 0 then
    // holds the pair after the trigger address. Any other source fills both buffers without that
    // shift.
    const Case cases[] = {
        {"L 0", setupOf(0, 2, 15, 50, false, 0), 0, true, true, 0, true, true},
        {"L 10239", setupOf(1, 2, 24, 50, false, 0), 10239, true, true, 0, true, true},
        {"interleaved timebase, both channels", setupOf(0, 2, 5, 50, false, 0), 4321, true, true, 0,
         true, true},
        {"timebase 11, one channel", setupOf(0, 0, 11, 0, false, 0), 77, true, true, 0, true, true},
        {"alternate source 0", setupOf(0, 2, 15, 50, false, 1), 10239, false, true, 1, false, true},
        {"alternate source 1", setupOf(1, 2, 15, 50, false, 1), 10239, true, false, 1, true, false},
        {"alternate source 1, L 0", setupOf(1, 2, 15, 50, false, 1), 0, true, false, 1, true,
         false},
        {"alternate source 2", setupOf(2, 2, 15, 50, false, 1), 10239, true, true, 0, false, false},
        {"long L 32767", setupOf(0, 2, 15, 50, true, 0), 32767, true, true, 0, true, true},
        {"long alternate source 0", setupOf(0, 2, 20, 50, true, 1), 12345, false, true, 1, false,
         true},
        // Only alternateTrigger 1 moves the placement; any non-zero value limits the expansion.
        {"alternate 2, source 0", setupOf(0, 2, 15, 50, false, 2), 500, true, true, 0, false, true},
    };
    // 0x7777 lies far above any byte, stretched or not (255 about 100 gives 265), so an entry
    // still holding it was not written.
    constexpr uint16_t kUnwritten = 0x7777;
    for (const Case &c : cases) {
        Capture capture(c.setup);
        capture.fill(kUnwritten, kUnwritten);
        const uint32_t n = capture.samples;
        capture.driver.appendBulkStream(pairStream(n));
        // Calibrations 3 and 14 are passed, yet the expected values below are uncorrected: the
        // two-channel readout takes no notice of them.
        ASSERT_EQ(capture.read(gray(c.start), 3, 14), 1) << c.name;
        // Misplaced entries are counted and reported once per channel, since a wrong rotation
        // could otherwise print a failure for each of up to 32768 pairs.
        uint32_t misplaced1 = 0, misplaced2 = 0;
        for (uint32_t pair = 0; pair < n; ++pair) {
            // Adding 2 * n keeps the unsigned subtraction from going below zero. With n 10240 and
            // start 10239, pair 10239 lands at 0 and pair 0 at 1; with a lag of 1, pair 0 lands at
            // 0 and pair 10239 at 10239.
            const uint32_t at = (pair + 2 * n - c.start - c.lag) % n;
            const uint16_t ch1 =
                c.expandsCh1 ? expanded(oddByte(pair), kCh1Position) : oddByte(pair);
            const uint16_t ch2 =
                c.expandsCh2 ? expanded(evenByte(pair), kCh2Position) : evenByte(pair);
            if (c.writesCh1 && capture.ch1[at] != ch1) ++misplaced1;
            if (c.writesCh2 && capture.ch2[at] != ch2) ++misplaced2;
        }
        EXPECT_EQ(misplaced1, 0u) << c.name;
        EXPECT_EQ(misplaced2, 0u) << c.name;
        if (!c.writesCh1) {
            EXPECT_TRUE(capture.untouched(capture.ch1, kUnwritten)) << c.name;
        }
        if (!c.writesCh2) {
            EXPECT_TRUE(capture.untouched(capture.ch2, kUnwritten)) << c.name;
        }
    }
}

TEST(TwoChannelReadout, LastAddressWrapsAround) {
    {
        Capture capture(setupOf(0, 2, 15, 50, false, 0));
        capture.driver.appendBulkStream(pairStream(kShort));
        ASSERT_EQ(capture.read(gray(10239)), 1);
        EXPECT_EQ(capture.ch1[0], expanded(oddByte(10239), kCh1Position));
        EXPECT_EQ(capture.ch1[1], expanded(oddByte(0), kCh1Position));
        EXPECT_EQ(capture.ch2[0], expanded(evenByte(10239), kCh2Position));
        EXPECT_EQ(capture.ch2[1], expanded(evenByte(0), kCh2Position));
    }
    {
        // In alternate mode the record starts one pair after the trigger address, so the pair at
        // the address itself ends up in the last entry.
        Capture capture(setupOf(1, 2, 15, 50, false, 1));
        capture.driver.appendBulkStream(pairStream(kShort));
        ASSERT_EQ(capture.read(gray(10239)), 1);
        EXPECT_EQ(capture.ch1[0], expanded(oddByte(0), kCh1Position));
        EXPECT_EQ(capture.ch1[10239], expanded(oddByte(10239), kCh1Position));
    }
}

// --- single-channel readout

struct Route {
    // One way the single-channel readout can choose its destination buffer, and whether that
    // buffer is then expanded.
    const char *name;
    uint16_t alternate;
    uint16_t channelMode;
    uint16_t source;
    bool toCh1;
    bool expanded;  // whether the destination goes through the expansion
};

// Without alternate trigger, mode 0 goes to CH1 and modes 1 and 3 to CH2. With alternateTrigger 1,
// mode 0 goes to CH2 and the other modes to CH1. The source has no say in the destination; it
// decides only which channel is left out of the expansion.
const Route kRoutes[] = {
    {"CH1 alone", 0, 0, 0, true, true},
    {"CH2 alone", 0, 1, 1, false, true},
    {"CH2 alone, mode 3", 0, 3, 0, false, true},
    {"alternate mode 0", 1, 0, 0, false, true},
    {"alternate mode 3", 1, 3, 1, true, true},
    {"alternate mode 2", 1, 2, 1, true, true},
    {"alternate mode 1, source 2", 1, 1, 2, true, false},
    {"alternate 2 files like 0, mode 0", 2, 0, 1, true, true},
    {"alternate 2 files like 0, mode 1", 2, 1, 0, false, true},
};

// The sample sequence before the correction: the rotated stream with the odd
// byte of each pair first.
uint16_t sequenceSample(const std::vector<uint8_t> &stream, uint32_t start, uint32_t m) {
    const auto length = static_cast<uint32_t>(stream.size());
    // The XOR swaps the bytes within a pair and the modulus wraps the rotation. In a short record
    // with start 10239, entry 0 is byte 20479, the odd byte of the last pair, and entry 2 wraps
    // round to byte 1.
    return stream[((m ^ 1u) + 2 * start) % length];
}

// Reads one record at timebase 5 and checks that the destination holds consecutive entries of the
// sequence from index first on, expanded where the route says so. Both calibrations stay 0, which
// leaves byte values as they are.
void expectWindow(const Route &route, bool longRecord, uint16_t position, uint32_t first,
                  uint32_t start) {
    Capture capture(
        setupOf(route.source, route.channelMode, 5, position, longRecord, route.alternate));
    const std::vector<uint8_t> stream = pairStream(capture.samples);
    capture.driver.appendBulkStream(stream);
    // A failed assertion leaves only this helper, so the calling test still goes on to its
    // remaining windows.
    ASSERT_EQ(capture.read(gray(start)), 1) << route.name << " p " << position;
    const auto &destination = route.toCh1 ? capture.ch1 : capture.ch2;
    const uint16_t r = route.toCh1 ? kCh1Position : kCh2Position;
    uint32_t wrong = 0;
    // At position 0 the first two entries are computed from their neighbours instead of read from
    // the stream; a test of their own covers them.
    for (uint32_t i = position == 0 ? 2 : 0; i < capture.samples; ++i) {
        const uint16_t x = sequenceSample(stream, start, first + i);
        if (destination[i] != (route.expanded ? expanded(x, r) : x)) ++wrong;
    }
    EXPECT_EQ(wrong, 0u) << route.name << " p " << position;
    // The buffer that gets no samples may still be expanded, but it holds its own position value
    // and so has to come out unchanged.
    const auto &other = route.toCh1 ? capture.ch2 : capture.ch1;
    EXPECT_TRUE(capture.untouched(other, route.toCh1 ? kCh2Position : kCh1Position))
        << route.name << " p " << position;
}

struct WindowCase {
    uint16_t position;
    uint32_t first;  // index into the sequence of the first output sample
};

TEST(SingleChannelReadout, ShortRecordWindowPutsTheTriggerPointAtItsPosition) {
    // The first index is the position's percentage of 10240, rounded to nearest: position 3 gives
    // 307.2, so 307, and 99 gives 10137.6, so 10138. At 100 the window ends exactly at the end of
    // the sequence, 10240 + 10240 = 20480.
    const WindowCase cases[] = {{0, 0}, {1, 102}, {3, 307}, {50, 5120}, {99, 10138}, {100, 10240}};
    for (const Route &route : kRoutes)
        for (const WindowCase &c : cases) expectWindow(route, false, c.position, c.first, 1234);
}

TEST(SingleChannelReadout, LongRecordWindowOverTheDoubleRecord) {
    // The same rule on 32768: position 1 gives 327.68, so 328, and 99 gives 32440.32, so 32440.
    const WindowCase cases[] = {{0, 0}, {1, 328}, {3, 983}, {50, 16384}, {99, 32440}, {100, 32768}};
    for (const Route &route : {kRoutes[0], kRoutes[3]})
        for (const WindowCase &c : cases) expectWindow(route, true, c.position, c.first, 30000);
    expectWindow(kRoutes[1], true, 25, 8192, 0);
    // Starting at the last pair, everything from sequence entry 2 on lies past the wrap, so this
    // whole window is read from the wrapped part of the stream.
    expectWindow(kRoutes[4], true, 100, 32768, 32767);
}

TEST(SingleChannelReadout, AtPositionZeroTheFirstTwoWordsAreExtrapolatedInSixteenBits) {
    struct Case {
        const Route &route;
        uint8_t w2, w3;
        uint32_t ch1Cal;
        uint16_t entries[4];  // the destination's first four entries
    };
    // Neither of these two routes goes through the expansion; the first
    // corrects the even byte of each pair, the second the odd one.
    const Route toCh1{"CH1, no expansion", 1, 1, 2, true, false};
    const Route toCh2{"CH2, no expansion", 1, 0, 2, false, false};
    // Entry 0 is 2 * w2 - w3 and entry 1 is 3 * w2 - 2 * w3, so 100 and 110 give 90 and 80. The
    // correction comes afterwards: calibration 3 turns 80 into 77 but leaves 90 alone. A wrapped
    // word that does get corrected saturates, which is why 65026 appears as 255 on the CH1 route.
    const Case cases[] = {
        {toCh1, 100, 110, 0, {90, 80, 110, 100}},
        {toCh1, 100, 110, 3, {90, 77, 110, 97}},
        {toCh1, 0, 255, 0, {65281, 255, 255, 0}},  // 2 x 0 - 255 and 3 x 0 - 510 in 16 bits
        {toCh2, 0, 255, 0, {255, 65026, 255, 0}},
        // Through the expansion about 100 the extrapolated word counts as -255.
        {kRoutes[0], 0, 255, 0, {static_cast<uint16_t>(-278), 265, 265, static_cast<uint16_t>(-6)}},
    };
    constexpr uint32_t kStart = 7;
    for (bool longRecord : {false, true}) {
        for (const Case &c : cases) {
            Capture capture(
                setupOf(c.route.source, c.route.channelMode, 5, 0, longRecord, c.route.alternate));
            // The pair at the trigger address keeps the value 50, so a readout that passed its own
            // two bytes through instead of extrapolating would show 50 in the first two entries.
            std::vector<uint8_t> stream(2 * capture.samples, 50);
            stream[2 * kStart + 2] = c.w2;
            stream[2 * kStart + 3] = c.w3;
            capture.driver.appendBulkStream(stream);
            ASSERT_EQ(capture.read(gray(kStart), c.ch1Cal, 0), 1);
            const auto &destination = c.route.toCh1 ? capture.ch1 : capture.ch2;
            for (std::size_t i = 0; i < 4; ++i)
                EXPECT_EQ(destination[i], c.entries[i])
                    << c.route.name << (longRecord ? " long" : " short") << " entry " << i;
        }
    }
}

TEST(ReadoutChoice, ByTimebaseChannelModeAndAlternateTrigger) {
    enum class Kind { Slow, TwoChannel, SingleChannel };
    // Static, so the lambda can write it without a capture. It is cleared before each case, and a
    // value still 0 afterwards means no scratch was requested.
    static std::size_t scratchWords;
    const readout::ScratchSource counting = [](std::size_t words) {
        scratchWords = words;
        return readout::heapScratch(words);
    };
    struct Case {
        uint16_t timebase, channelMode, alternate;
        Kind kind;
    };
    // Timebases 0 to 10 use the single-channel readout unless the mode is 2, and mode 2 joins it
    // only when alternateTrigger is exactly 1. From 11 to 24 it is the two-channel readout and
    // from 25 on the slow one, whatever the mode.
    const Case cases[] = {
        {0, 0, 0, Kind::SingleChannel},  {10, 1, 0, Kind::SingleChannel},
        {10, 3, 0, Kind::SingleChannel}, {10, 2, 0, Kind::TwoChannel},
        {0, 2, 0, Kind::TwoChannel},     {10, 2, 1, Kind::SingleChannel},
        {10, 2, 2, Kind::TwoChannel},    {5, 0, 2, Kind::SingleChannel},
        {11, 0, 0, Kind::TwoChannel},    {11, 3, 1, Kind::TwoChannel},
        {24, 1, 1, Kind::TwoChannel},    {25, 0, 0, Kind::Slow},
        {25, 2, 1, Kind::Slow},          {37, 3, 0, Kind::Slow},
    };
    for (const Case &c : cases) {
        scratchWords = 0;
        Capture capture(setupOf(0, c.channelMode, c.timebase, 50, false, c.alternate));
        capture.streamZeros();
        const link::DriverUse asAnExport;  // the readout runs inside its export's use
        // Calls the inner function and not the export, because only here can the test supply its
        // own scratch source.
        ASSERT_EQ(
            readout::readChannelData(0, {capture.ch1.data(), capture.ch2.data()}, capture.setup,
                                     capture.positions, gray(9), {0, 0}, counting),
            1);
        std::size_t reads = 0;
        for (const Event &e : capture.driver.controls()) reads += e.isBulkRead();
        // The kind is inferred from what the readout does: a single bulk read means slow, and the
        // other two, which both take 40 reads, differ only in asking for 20480 or 10240 scratch
        // words.
        const Kind kind = reads == 1                   ? Kind::Slow
                          : scratchWords == 2 * kShort ? Kind::SingleChannel
                                                       : Kind::TwoChannel;
        EXPECT_EQ(kind, c.kind) << "timebase " << c.timebase << " mode " << c.channelMode
                                << " alternate " << c.alternate;
        EXPECT_EQ(reads, c.kind == Kind::Slow ? 1u : 40u);
        EXPECT_EQ(scratchWords, c.kind == Kind::Slow         ? 0u
                                : c.kind == Kind::TwoChannel ? std::size_t{kShort}
                                                             : std::size_t{2 * kShort});
    }
}

TEST(SingleChannelReadout, TriggerPositionAboveOneHundredIsRefused) {
    // 101 is the first value past the range and 0xFFFF the largest the field can hold. Both are
    // refused before the driver sees any event.
    for (uint16_t position : std::to_array<uint16_t>({101, 0xFFFF})) {
        Capture capture(setupOf(0, 0, 5, position, false, 0));
        capture.fill(1, 2);
        EXPECT_EQ(capture.read(0), 0);
        EXPECT_TRUE(capture.driver.events().empty());
        EXPECT_TRUE(capture.untouched(capture.ch1, 1));
        EXPECT_TRUE(capture.untouched(capture.ch2, 2));
    }
    for (uint16_t timebase : std::to_array<uint16_t>({15, 30})) {
        Capture capture(setupOf(0, 0, timebase, 101, false, 0));
        capture.streamZeros();
        EXPECT_EQ(capture.read(0), 1) << "the position is not read at timebase " << timebase;
    }
}

TEST(SingleChannelReadout, ScratchThatCannotBeHadLeavesEverything) {
    static std::size_t asked;
    const readout::ScratchSource none = [](std::size_t words) -> std::unique_ptr<uint16_t[]> {
        asked = words;
        return nullptr;
    };
    struct Case {
        CaptureSetup setup;
        uint16_t status;
        std::size_t words;  // 0: no scratch asked for
    };
    // The whole-record readouts stage in scratch: the single-channel one a
    // word per stream byte, the two-channel one a word per pair. The slow
    // readout's 256 pairs need none.
    const Case cases[] = {
        {setupOf(0, 0, 5, 50, false, 0), 0, 20480}, {setupOf(1, 3, 10, 50, true, 1), 0, 65536},
        {setupOf(0, 2, 5, 50, false, 0), 0, 10240}, {setupOf(0, 0, 15, 50, true, 0), 0, 32768},
        {setupOf(0, 0, 30, 50, false, 0), 1, 0},    {setupOf(0, 0, 30, 50, true, 1), 1, 0},
    };
    for (const Case &c : cases) {
        asked = 0;
        Capture capture(c.setup);
        capture.streamZeros();
        capture.fill(1, 2);
        const link::DriverUse asAnExport;  // the readout runs inside its export's use
        const uint16_t status =
            readout::readChannelData(0, {capture.ch1.data(), capture.ch2.data()}, capture.setup,
                                     capture.positions, 0, {0, 0}, none);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(asked, c.words);
        // Scratch is requested before the first driver event, so running out of memory leaves no
        // request behind on the unit. The slow cases do write their buffers and are not checked
        // here.
        if (c.status == 0) {
            EXPECT_TRUE(capture.driver.events().empty());
            EXPECT_TRUE(capture.untouched(capture.ch1, 1));
            EXPECT_TRUE(capture.untouched(capture.ch2, 2));
        }
    }
}

// --- converter correction

TEST(ConverterCorrection, LowersUpToTenAndRaisesAboveWithSaturation) {
    struct Case {
        uint16_t calibration;
        uint16_t sample;
        uint16_t corrected;
    };
    // Up to 10 the calibration is subtracted with a floor of 0, but 255 stays 255: with 3, 254
    // becomes 251. Above 10, the excess over 10 is added with a ceiling of 255, and samples
    // smaller than that excess become 0: with 14, 3 gives 0 and 4 gives 8. Input above 255 comes
    // out as 255 even at calibration 0.
    const Case cases[] = {
        {0, 0, 0},     {0, 1, 1},      {0, 200, 200},  {0, 255, 255},  {0, 65281, 255},
        {3, 0, 0},     {3, 1, 0},      {3, 2, 0},      {3, 3, 0},      {3, 4, 1},
        {3, 200, 197}, {3, 254, 251},  {3, 255, 255},  {10, 9, 0},     {10, 11, 1},
        {11, 0, 0},    {11, 1, 2},     {11, 254, 255}, {14, 0, 0},     {14, 3, 0},
        {14, 4, 8},    {14, 250, 254}, {14, 251, 255}, {14, 255, 255}, {20, 9, 0},
        {20, 10, 20},  {20, 244, 254}, {20, 245, 255},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readout::correctSample(c.sample, c.calibration), c.corrected)
            << "v " << c.calibration << " x " << c.sample;
}

TEST(ConverterCorrection, SingleChannelCorrectsTheOtherConvertersByteWithItsChannelsValue) {
    // Every pair is (200, 100). Even entries of the sequence are odd stream
    // bytes (100), odd entries even ones (200). The window starts at an even
    // entry for p = 50 (X[5120]) and at an odd one for p = 3 (X[307]). Only the
    // low half of each calibration slot counts.
    std::vector<uint8_t> stream;
    for (uint32_t n = 0; n < kShort; ++n) stream.insert(stream.end(), {200, 100});
    for (const Route &route : kRoutes) {
        for (const WindowCase window : {WindowCase{50, 5120}, WindowCase{3, 307}}) {
            Capture capture(setupOf(route.source, route.channelMode, 5, window.position, false,
                                    route.alternate));
            capture.driver.appendBulkStream(stream);
            ASSERT_EQ(capture.read(gray(11), 0x10000 | 3, 0x10000 | 14), 1);
            // CH1 lowers the even byte by 3; CH2 raises the odd byte by 14 - 10.
            const uint16_t sequenceEven = route.toCh1 ? 100 : 104;
            const uint16_t sequenceOdd = route.toCh1 ? 197 : 200;
            const auto &destination = route.toCh1 ? capture.ch1 : capture.ch2;
            const uint16_t r = route.toCh1 ? kCh1Position : kCh2Position;
            for (uint32_t i = 0; i < 4; ++i) {
                // The parity is that of the sequence index, not of the buffer index. With position
                // 3 the window starts at 307, so on a CH1 route entry 0 is the lowered 197 and
                // entry 1 is 100.
                const uint16_t x = (window.first + i) % 2 ? sequenceOdd : sequenceEven;
                EXPECT_EQ(destination[i], route.expanded ? expanded(x, r) : x)
                    << route.name << " p " << window.position << " entry " << i;
            }
        }
    }
}

// --- vertical expansion

TEST(VerticalExpansion, StretchesAboutThePositionWithoutClamping) {
    Capture capture(setupOf(0, 2, 15, 50, false, 0));
    // CH1 is stretched about 128 and CH2 about 0, so the same samples give two different sets of
    // results in one read.
    capture.positions = {128, 0, 0, 0, 0};
    const std::vector<uint8_t> samples{128, 143, 113, 255, 0};
    std::vector<uint8_t> stream(2 * kShort, 128);
    // Both bytes of a pair carry the same value, and trigger address 0 keeps pair i at index i, so
    // both buffers start from the same five samples.
    for (std::size_t i = 0; i < samples.size(); ++i) stream[2 * i] = stream[2 * i + 1] = samples[i];
    capture.driver.appendBulkStream(stream);
    ASSERT_EQ(capture.read(0), 1);
    // 143 lies 15 above 128 and 15 * 64 / 60 is 16, so it becomes 144. 255 passes the byte range
    // at 263 and 0 falls to -8, neither of them clamped.
    const int16_t ch1[] = {128, 144, 112, 263, -8};
    const int16_t ch2[] = {136, 152, 120, 272, 0};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(static_cast<int16_t>(capture.ch1[i]), ch1[i]) << i;
        EXPECT_EQ(static_cast<int16_t>(capture.ch2[i]), ch2[i]) << i;
    }
}

TEST(VerticalExpansion, OnlyTheChannelThatAlternateModeNames) {
    struct Case {
        const char *name;
        CaptureSetup setup;
        bool ch1;
        bool ch2;
    };
    // Without alternate trigger both buffers are expanded whatever the source. Any non-zero
    // alternateTrigger leaves out the source's own channel, and a source other than 0 or 1 leaves
    // out both.
    const Case cases[] = {
        {"slow", setupOf(0, 2, 30, 50, false, 0), true, true},
        {"slow, source 3", setupOf(3, 2, 30, 50, false, 0), true, true},
        {"slow alternate source 0", setupOf(0, 2, 30, 50, false, 1), false, true},
        {"slow alternate source 1", setupOf(1, 2, 30, 50, false, 1), true, false},
        {"slow alternate source 4", setupOf(4, 2, 30, 50, false, 1), false, false},
        {"slow alternate 2, source 0", setupOf(0, 2, 30, 50, false, 2), false, true},
        {"two-channel alternate source 2", setupOf(2, 2, 15, 50, false, 1), false, false},
        {"single-channel, other buffer too", setupOf(0, 0, 5, 50, true, 0), true, true},
        {"single-channel alternate source 0", setupOf(0, 0, 5, 50, false, 1), false, true},
    };
    // A stream of zeros, so every entry is 0 before the expansion.
    for (const Case &c : cases) {
        Capture capture(c.setup);
        capture.streamZeros();
        // With position 128 an expanded 0 becomes -8, that is 0xFFF8, while an entry left alone
        // stays 0, so one value tells whether a whole buffer was expanded.
        capture.positions = {128, 128, 0, 0, 0};
        // Clears the entries that the readout does not fill, such as those past the 256th in the
        // slow one, so they too must read 0xFFF8 wherever the expansion covers the whole buffer.
        capture.fill(0, 0);
        ASSERT_EQ(capture.read(gray(3)), 1) << c.name;
        EXPECT_TRUE(capture.untouched(capture.ch1, c.ch1 ? 0xFFF8 : 0)) << c.name;
        EXPECT_TRUE(capture.untouched(capture.ch2, c.ch2 ? 0xFFF8 : 0)) << c.name;
    }
}

}  // namespace
}  // namespace scope::test
