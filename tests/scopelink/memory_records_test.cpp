// Level table, calibration bytes, device address and flash image.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>

#include "scope/scopelink.h"
#include "tests/kit/recording_driver.h"
#include "tests/kit/wire_trace.h"

namespace scope::test {
namespace {

// The answer counts up from 170 and wraps after 255, so the last two of its 88 bytes are 0 and 1.
// The 90 words start as 0xBEEF, and words[88] must still hold that afterwards, which catches a
// read that writes past its count.
TEST(ChannelLevel, ReadsOneByteIntoEachWord) {
    RecordingDriver driver;
    std::vector<uint8_t> table(88);
    std::iota(table.begin(), table.end(), uint8_t{170});
    driver.setVendorAnswer(0xA2, table);
    std::vector<uint16_t> words(90, 0xBEEF);
    EXPECT_EQ(dsoGetChannelLevel(0, words.data(), 88), 1);
    for (std::size_t i = 0; i < 88; ++i) EXPECT_EQ(words[i], table[i]) << i;
    EXPECT_EQ(words[88], 0xBEEF);
    const auto requests = driver.vendorRequests();
    ASSERT_EQ(requests.size(), 1u);
    // The address goes out in bytes 6 and 7, low byte first, so 08 00 is address 0x0008. The count
    // is not in this header; it shows up as the output size of 88.
    EXPECT_EQ(hexBytes(requests[0].input), "01 02 00 00 a2 00 08 00 00 00");
    EXPECT_EQ(requests[0].outputSize, 88u);
    EXPECT_EQ(driver.trace().front(), openLine(0));  // no link-mode select
    // Three entries are the open, the one request and the close.
    EXPECT_EQ(driver.trace().size(), 3u);
}

// The high byte of a word is dropped without an error: 0x1234 goes out as 34, 0x00FF as ff and
// 0xAB01 as 01. The unit argument 0x30001 is cut in the same way to its low half, unit 1.
TEST(ChannelLevel, WritesTheLowByteOfEachWord) {
    RecordingDriver driver;
    const uint16_t words[] = {0x1234, 0x00FF, 0xAB01};
    EXPECT_EQ(dsoSetChannelLevel(0x30001, words, 3), 1);
    EXPECT_EQ(driver.trace(), memoryRecordShape(1, {"vendor out A2 0008: 34 ff 01"}));
}

// A count of zero is not short-cut: the unit is still opened and one request with no data is sent.
// The call succeeds and leaves the caller's word as it was.
TEST(ChannelLevel, CountZeroSendsAnEmptyRequest) {
    RecordingDriver driver;
    uint16_t word = 7;
    EXPECT_EQ(dsoGetChannelLevel(0, &word, 0), 1);
    EXPECT_EQ(word, 7);
    ASSERT_EQ(driver.vendorRequests().size(), 1u);
    EXPECT_EQ(driver.vendorRequests()[0].outputSize, 0u);
}

// The limit is checked before the unit is opened, so a count of 8193 leaves no event at all in the
// driver, not even an open and close.
TEST(ChannelLevel, RejectsCountsBeyondTheStagingBuffer) {
    RecordingDriver driver;
    std::vector<uint16_t> words(8193, 5);
    EXPECT_EQ(dsoGetChannelLevel(0, words.data(), 8193), 0);
    EXPECT_EQ(dsoSetChannelLevel(0, words.data(), 8193), 0);
    EXPECT_TRUE(driver.events().empty());
    EXPECT_EQ(words[0], 5);
    driver.setVendorAnswer(0xA2, std::vector<uint8_t>(8192, 6));
    EXPECT_EQ(dsoGetChannelLevel(0, words.data(), 8192), 1);  // the largest count fits
}

// Covers three ways to fail: a unit that cannot be opened, a request the driver refuses, and unit
// number 4, which is out of range. The queued answer {1, 2} differs from the starting 9, so a
// stray write to words[0] would show. The final handle count shows that the failed requests still
// closed what they had opened.
TEST(ChannelLevel, FailuresReportZeroAndWriteNothing) {
    RecordingDriver driver;
    driver.setVendorAnswer(0xA2, {1, 2});
    uint16_t words[2] = {9, 9};
    driver.unplugUnit(0);
    EXPECT_EQ(dsoGetChannelLevel(0, words, 2), 0);
    EXPECT_EQ(dsoSetChannelLevel(0, words, 2), 0);
    EXPECT_TRUE(driver.controls().empty());
    driver.replugAll();
    driver.failVendorRequest(0xA2);
    EXPECT_EQ(dsoGetChannelLevel(0, words, 2), 0);
    EXPECT_EQ(dsoSetChannelLevel(0, words, 2), 0);
    EXPECT_EQ(words[0], 9);
    EXPECT_EQ(dsoGetChannelLevel(4, words, 2), 0);
    EXPECT_EQ(driver.openHandles(), 0u);
}

// The two values travel as one two-byte record at 0x0060, which is 96, first value first. On a
// write just the low bytes go out, so 0x1203 and 0x0114 become 03 and 14. On a read a byte is
// widened unchanged, and 255 gets no special treatment.
TEST(CalibrationData, ReadsAndWritesTwoBytesAtAddress96) {
    RecordingDriver driver;
    driver.setVendorAnswer(0xA2, {255, 7});
    uint16_t first = 0, second = 0;
    EXPECT_EQ(dsoGetCalData(2, &first, &second), 1);
    EXPECT_EQ(first, 255);  // passed on as it stands
    EXPECT_EQ(second, 7);
    EXPECT_EQ(dsoSetCalData(2, 0x1203, 0x0114), 1);
    EXPECT_EQ(driver.transferTrace(),
              (std::vector<std::string>{"vendor in A2 0060: ff 07", "vendor out A2 0060: 03 14"}));
}

// The outputs start at different values, 1 and 2, so a failed read that cleared, swapped or
// overwrote them would be seen. The last call repeats the failure with a unit that cannot be
// opened.
TEST(CalibrationData, FailureLeavesTheOutputs) {
    RecordingDriver driver;
    driver.failVendorRequest(0xA2);
    uint16_t first = 1, second = 2;
    EXPECT_EQ(dsoGetCalData(0, &first, &second), 0);
    EXPECT_EQ(dsoSetCalData(0, 1, 2), 0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    driver.unplugUnit(3);
    EXPECT_EQ(dsoGetCalData(3, &first, &second), 0);
}

// Both pairs of calls move the same single byte at 0x000A, so setting the ID also replaces the
// address and the other way round. The address setter takes a pointer and the ID setter a value,
// yet 0x1234 goes out as 34 from both.
TEST(DeviceAddress, AddressAndIdShareAddress10) {
    RecordingDriver driver;
    driver.setVendorAnswer(0xA2, {0x5A});
    uint16_t address = 0, id = 0;
    EXPECT_EQ(dsoGetDeviceAddress(0, &address), 1);
    EXPECT_EQ(dsoGetDeviceID(0, &id), 1u);
    EXPECT_EQ(address, 0x5A);
    EXPECT_EQ(id, 0x5A);
    const uint16_t newAddress = 0x1234;
    EXPECT_EQ(dsoSetDeviceAddress(0, &newAddress), 1);
    EXPECT_EQ(dsoSetDeviceID(0, 0x1234), 1u);
    EXPECT_EQ(driver.transferTrace(),
              (std::vector<std::string>{"vendor in A2 000A: 5a", "vendor in A2 000A: 5a",
                                        "vendor out A2 000A: 34", "vendor out A2 000A: 34"}));
}

TEST(DeviceAddress, FailedReadLeavesTheOutput) {
    RecordingDriver driver;
    driver.failVendorRequest(0xA2);
    uint16_t address = 77, id = 88;
    EXPECT_EQ(dsoGetDeviceAddress(0, &address), 0);
    EXPECT_EQ(dsoGetDeviceID(0, &id), 0u);
    EXPECT_EQ(dsoSetDeviceID(0, 1), 0u);
    EXPECT_EQ(dsoSetDeviceAddress(0, &address), 0);
    EXPECT_EQ(address, 77);
    EXPECT_EQ(id, 88);
    driver.unplugUnit(0);
    EXPECT_EQ(dsoSetDeviceID(0, 1), 0u);
    EXPECT_EQ(dsoGetDeviceID(0, &id), 0u);
}

// The count is cut to 16 bits before the limit is applied. 0x10058 becomes 0x0058, or 88, and
// 0x20003 becomes 3, while 0x12001 becomes 0x2001, or 8193, and is refused.
TEST(ChannelLevel, CountIsTheLowHalfOfItsSlot) {
    RecordingDriver driver;
    driver.setVendorAnswer(0xA2, std::vector<uint8_t>(88, 6));
    std::vector<uint16_t> words(8193, 5);
    EXPECT_EQ(dsoGetChannelLevel(0, words.data(), 0x10058), 1);
    EXPECT_EQ(dsoSetChannelLevel(0, words.data(), 0x20003), 1);
    const auto requests = driver.vendorRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].outputSize, 88u);
    EXPECT_EQ(requests[1].outputSize, 3u);
    // Without this the earlier two calls would still be in the log and the check for no events
    // would fail.
    driver.clearEvents();
    EXPECT_EQ(dsoGetChannelLevel(0, words.data(), 0x12001), 0);  // 8193 bytes
    EXPECT_TRUE(driver.events().empty());
}

// Every memory-record export, called with a unit slot and outputs that start at 0xEEEE.
struct RecordCall {
    const char *name;
    // Getters write through out, setLevel and setAddress read their data from it, and the
    // remaining setters ignore it. Results are widened to uint32_t so that one loop can compare
    // them all.
    std::function<uint32_t(uint32_t unit, uint16_t *out)> call;
};

// One shared block of 0xEE bytes, 8192 chunks of 64. It is the source for the flash write and also
// the pattern an untouched read buffer is compared with, so its fill must match the one in the
// readFlash entry.
const std::vector<uint8_t> &flashBuffer() {
    static std::vector<uint8_t> buffer(524288, 0xEE);
    return buffer;
}

const RecordCall kRecordCalls[] = {
    {"getLevel", [](uint32_t u, uint16_t *out) { return uint32_t{dsoGetChannelLevel(u, out, 2)}; }},
    {"setLevel", [](uint32_t u, uint16_t *out) { return uint32_t{dsoSetChannelLevel(u, out, 2)}; }},
    {"getCal", [](uint32_t u, uint16_t *out) { return uint32_t{dsoGetCalData(u, out, out + 1)}; }},
    {"setCal", [](uint32_t u, uint16_t *) { return uint32_t{dsoSetCalData(u, 1, 2)}; }},
    {"getAddress", [](uint32_t u, uint16_t *out) { return uint32_t{dsoGetDeviceAddress(u, out)}; }},
    {"setAddress", [](uint32_t u, uint16_t *out) { return uint32_t{dsoSetDeviceAddress(u, out)}; }},
    {"getId", [](uint32_t u, uint16_t *out) { return dsoGetDeviceID(u, out); }},
    {"setId", [](uint32_t u, uint16_t *) { return dsoSetDeviceID(u, 3); }},
    {"writeFlash", [](uint32_t u, uint16_t *) { return dsoWriteFlash(u, flashBuffer().data()); }},
    {"readFlash",
     [](uint32_t u, uint16_t *out) {
         std::vector<uint8_t> buffer(524288, 0xEE);
         const uint32_t result = dsoReadFlash(u, buffer.data());
         // A flash buffer does not fit in out, so a change to it is passed on by clearing out[0],
         // which the caller then finds different from 0xEEEE.
         if (buffer != flashBuffer()) out[0] = 0;  // report a touched buffer
         return result;
     }},
};

TEST(MemoryRecords, UnopenableUnitsGiveZeroSendAndWriteNothing) {
    for (const auto &c : kRecordCalls) {
        // Unit 1 is unplugged below and 4 is the first number out of range. 0x10004 has 4 in its
        // low half, so it must fail too, whereas 0xFFFF is out of range as it stands.
        for (uint32_t unit : {1u, 4u, 0xFFFFu, 0x10004u}) {
            RecordingDriver driver;
            driver.setVendorAnswer(0xA2, {1, 2});
            driver.unplugUnit(1);
            uint16_t out[2] = {0xEEEE, 0xEEEE};
            EXPECT_EQ(c.call(unit, out), 0u) << c.name << " unit " << unit;
            EXPECT_TRUE(driver.controls().empty()) << c.name << " unit " << unit;
            EXPECT_EQ(out[0], 0xEEEE) << c.name << " unit " << unit;
            EXPECT_EQ(out[1], 0xEEEE) << c.name << " unit " << unit;
        }
    }
}

// 0x50003 must open unit 3. Each call has to open once, close last, and send neither request 0xB3
// nor any bulk data in between.
TEST(MemoryRecords, UnitIsTheLowHalfOfItsSlotAndNoLinkModeIsSelected) {
    for (const auto &c : kRecordCalls) {
        RecordingDriver driver;
        driver.setVendorAnswer(0xA2, {1, 2});
        uint16_t out[2] = {0, 0};
        EXPECT_EQ(c.call(0x50003, out), 1u) << c.name;
        const auto trace = driver.trace();
        EXPECT_EQ(trace.front(), openLine(3)) << c.name;
        EXPECT_EQ(trace.back(), "close") << c.name;
        EXPECT_EQ(driver.openCount(), 1u) << c.name;
        for (const auto &request : driver.vendorRequests())
            EXPECT_NE(request.request(), 0xB3) << c.name;
        EXPECT_TRUE(driver.bulkWrites().empty()) << c.name;
    }
}

// A memory read that brings fewer bytes than it asks for is a failed read: 0,
// and nothing written through the pointers. The level table and calibration
// reads here ask for two bytes, the address and ID reads for one.
TEST(MemoryRecords, AReadAnsweredShortFailsAndWritesNothing) {
    struct Reader {
        const char *name;
        // Bytes the call requests with the arguments used in kRecordCalls. It must follow any
        // change there, such as another count for getLevel.
        std::size_t asked;
    };
    const Reader readers[] = {{"getLevel", 2}, {"getCal", 2}, {"getAddress", 1}, {"getId", 1}};
    for (const Reader &reader : readers) {
        const auto c =
            std::find_if(std::begin(kRecordCalls), std::end(kRecordCalls),
                         [&](const RecordCall &r) { return r.name == std::string(reader.name); });
        ASSERT_NE(c, std::end(kRecordCalls));
        for (std::size_t answered : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
            RecordingDriver driver;
            driver.setVendorAnswer(0xA2, std::vector<uint8_t>(answered, 0x11));
            uint16_t out[2] = {0xEEEE, 0xEEEE};
            // An answer longer than the request still counts as whole. With one byte answered,
            // getCal fails and must hold back even the byte that came, while getId succeeds; with
            // two bytes answered all four succeed.
            const bool whole = answered >= reader.asked;
            EXPECT_EQ(c->call(0, out), whole ? 1u : 0u) << reader.name << " answered " << answered;
            if (!whole) {
                EXPECT_EQ(out[0], 0xEEEE) << reader.name << " answered " << answered;
                EXPECT_EQ(out[1], 0xEEEE) << reader.name << " answered " << answered;
            }
            EXPECT_EQ(driver.openHandles(), 0u);
        }
    }
    // The whole level table, one byte short.
    RecordingDriver driver;
    // 87 of the 88 bytes arrive, and none of them may reach the caller.
    driver.setVendorAnswer(0xA2, std::vector<uint8_t>(87, 0x11));
    std::vector<uint16_t> words(88, 0xEEEE);
    EXPECT_EQ(dsoGetChannelLevel(0, words.data(), 88), 0);
    EXPECT_EQ(words, std::vector<uint16_t>(88, 0xEEEE));
}

// Gives each flash test its own driver and a full image of 524288 bytes, which is 8192 chunks of
// 64.
class FlashImage : public ::testing::Test {
protected:
    RecordingDriver driver;
    std::vector<uint8_t> image = std::vector<uint8_t>(524288);
    void SetUp() override {
        // The i / 64 term makes neighbouring chunks differ. With i * 7 alone the bytes would
        // repeat every 256, so every fourth chunk would be equal and a misplaced one could pass;
        // with the term a chunk pattern returns after 256 chunks.
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<uint8_t>(i * 7 + i / 64);
    }
};

TEST_F(FlashImage, WriteSendsEveryChunkInOrderOnOneHandle) {
    EXPECT_EQ(dsoWriteFlash(0, image.data()), 1u);
    EXPECT_EQ(driver.openCount(), 1u);
    EXPECT_EQ(driver.openHandles(), 0u);
    const auto requests = driver.vendorRequests();
    ASSERT_EQ(requests.size(), 8192u);
    // The value stays 0x1E00 for all chunks, so it does not tell where a chunk belongs; the order
    // of the requests is compared with the image instead. ASSERT stops at the first bad chunk and
    // avoids thousands of messages.
    for (std::size_t j = 0; j < requests.size(); ++j) {
        const auto &r = requests[j];
        ASSERT_EQ(r.direction(), 0);
        ASSERT_EQ(r.request(), 0xF0);
        ASSERT_EQ(r.value(), 0x1E00);
        ASSERT_TRUE(std::equal(r.output.begin(), r.output.end(),
                               image.begin() + static_cast<std::ptrdiff_t>(64 * j)))
            << "chunk " << j;
        // The comparison above covers just as many bytes as the request holds, so a short chunk
        // would pass it. The size has to be checked separately.
        ASSERT_EQ(r.output.size(), 64u);
    }
}

// There is one control request per chunk, so number 8192 is the last one and its failure makes the
// result 0. A failure at number 1 leaves the result at 1. Both writes still send all their chunks,
// 16384 requests together.
TEST_F(FlashImage, WriteReportsOnlyTheLastChunk) {
    driver.failControlNumber(8192);
    EXPECT_EQ(dsoWriteFlash(0, image.data()), 0u);
    driver.failControlNumber(1);
    EXPECT_EQ(dsoWriteFlash(0, image.data()), 1u);
    EXPECT_EQ(driver.vendorRequests().size(), 2u * 8192u);
}

TEST_F(FlashImage, ReadFillsChunksInOrderAndReportsTheOpen) {
    // Answers are queued one per chunk and handed out in request order, so the buffer equals the
    // image only if chunk j is stored at offset 64 * j.
    for (std::size_t j = 0; j < 8192; ++j)
        driver.queueVendorAnswer(
            0xF1, std::vector<uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(64 * j),
                                       image.begin() + static_cast<std::ptrdiff_t>(64 * (j + 1))));
    std::vector<uint8_t> buffer(524288, 0);
    EXPECT_EQ(dsoReadFlash(1, buffer.data()), 1u);
    EXPECT_EQ(buffer, image);
    EXPECT_EQ(driver.openCount(), 1u);
    const auto requests = driver.vendorRequests();
    ASSERT_EQ(requests.size(), 8192u);
    EXPECT_EQ(hexBytes(requests[0].input), "01 02 00 00 f1 00 00 1e 00 00");
}

// A chunk that arrives short or empty is a failed one: its bytes of the
// buffer keep what they held, the chunks around it land, and the read still
// reports the open.
TEST_F(FlashImage, ReadLeavesAChunkThatArrivesShort) {
    // Chunk 5 covers bytes 320 to 383 and chunk 9 covers 576 to 639. The short one brings 63 of
    // its 64 bytes, and even those must not be stored.
    const std::size_t shortChunk = 5, emptyChunk = 9;
    for (std::size_t j = 0; j < 8192; ++j) {
        const auto from = image.begin() + static_cast<std::ptrdiff_t>(64 * j);
        const std::size_t size = j == shortChunk ? 63 : j == emptyChunk ? 0 : 64;
        driver.queueVendorAnswer(
            0xF1, std::vector<uint8_t>(from, from + static_cast<std::ptrdiff_t>(size)));
    }
    std::vector<uint8_t> buffer(524288, 0xC3);
    EXPECT_EQ(dsoReadFlash(0, buffer.data()), 1u);
    std::vector<uint8_t> expected = image;
    for (const std::size_t j : {shortChunk, emptyChunk})
        for (std::size_t i = 64 * j; i < 64 * (j + 1); ++i) expected[i] = 0xC3;
    EXPECT_TRUE(buffer == expected);
    EXPECT_EQ(driver.vendorRequests().size(), 8192u);
}

// The result says that the unit was opened and nothing about the data. A failed chunk does not end
// the loop either, so all 8192 requests are still sent.
TEST_F(FlashImage, ReadReportsSuccessWhenEveryChunkFails) {
    driver.failVendorRequest(0xF1);
    std::vector<uint8_t> buffer(524288, 0);
    EXPECT_EQ(dsoReadFlash(0, buffer.data()), 1u);
    EXPECT_EQ(driver.vendorRequests().size(), 8192u);
}

// Here, unlike with failing chunks, both calls do return 0, since the open itself fails. Unit 5 is
// out of range and is refused without being unplugged.
TEST_F(FlashImage, UnopenableUnitSendsNothing) {
    driver.unplugUnit(0);
    EXPECT_EQ(dsoWriteFlash(0, image.data()), 0u);
    EXPECT_EQ(dsoReadFlash(0, image.data()), 0u);
    EXPECT_EQ(dsoReadFlash(5, image.data()), 0u);
    EXPECT_TRUE(driver.controls().empty());
}

}  // namespace
}  // namespace scope::test
