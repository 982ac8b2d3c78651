// Capture start, trigger enable and force, capture state and the status values.
#include <gtest/gtest.h>

#include <functional>

#include "scope/scopelink.h"
#include "tests/kit/recording_driver.h"
#include "tests/kit/wire_trace.h"

namespace scope::test {
namespace {

struct CommandCase {
    const char *name;
    // The link functions differ in their return types, so each is wrapped to give uint32_t and one
    // loop can check them all.
    std::function<uint32_t(uint32_t)> call;
    const char *packet;
};

// The logic case passes 0x1FF and expects ff in the packet, so only the low eight bits of the
// value are sent.
const CommandCase kCommands[] = {
    {"start", [](uint32_t u) { return uint32_t{dsoCaptureStart(u)}; }, "03 00"},
    {"enable", [](uint32_t u) { return dsoTriggerEnabled(u); }, "04 00"},
    {"force", [](uint32_t u) { return dsoForceTrigger(u); }, "02 00"},
    {"logic", [](uint32_t u) { return uint32_t{dsoSetLogicData(u, 0x1FF)}; },
     "08 0f ff 00 00 00 00 00"},
};

TEST(CaptureCommands, SendTheirPacketInTheCommandShape) {
    for (const auto &c : kCommands) {
        RecordingDriver driver;
        driver.setHighSpeed(true);
        // The unit is the low half of the argument: 0x20002 has to reach unit 2, with the high
        // half ignored.
        EXPECT_EQ(c.call(0x20002), 1u) << c.name;
        EXPECT_EQ(driver.trace(), commandShape(2, c.packet)) << c.name;
    }
}

TEST(CaptureCommands, FailedWriteIsReportedExceptByCaptureStart) {
    for (const auto &c : kCommands) {
        RecordingDriver driver;
        driver.failControlsWhere([](const Event &e) { return e.isBulkWrite(); });
        // Capture start gives 1 even when its packet could not be written, so its result says only
        // that the unit could be opened. The other three commands turn a failed write into 0.
        const uint32_t expected = std::string(c.name) == "start" ? 1u : 0u;
        EXPECT_EQ(c.call(0), expected) << c.name;
    }
}

TEST(CaptureCommands, UnopenableUnitGivesZeroAndSendsNothing) {
    for (const auto &c : kCommands) {
        // Unit 1 is refused because the driver unplugs it, 4 and 0xFFFF without any such help. The
        // test looks at the controls and not at all events, so an attempt to open is allowed.
        for (uint32_t unit : {1u, 4u, 0xFFFFu}) {
            RecordingDriver driver;
            driver.unplugUnit(1);
            EXPECT_EQ(c.call(unit), 0u) << c.name << " unit " << unit;
            EXPECT_TRUE(driver.controls().empty()) << c.name;
        }
    }
}

TEST(CaptureState, DecodesStateAndTriggerAddressInTheQueryShape) {
    struct Case {
        bool highSpeed;
        std::vector<uint8_t> answer;
        uint16_t state;
        uint32_t address;
    };
    for (const Case &c :
         {Case{true, {2, 9, 0x34, 0x12}, 2, 0x1234}, Case{false, {1, 0, 0xFF, 0xFF}, 1, 0xFFFF}}) {
        RecordingDriver driver;
        driver.setHighSpeed(c.highSpeed);
        driver.queueBulkRead(c.answer);
        uint32_t address = 0xFFFFFFFF;
        const uint32_t readSize = c.highSpeed ? 512 : 64;
        EXPECT_EQ(dsoGetCaptureState(0, &address), c.state) << readSize;
        EXPECT_EQ(address, c.address) << readSize;
        EXPECT_EQ(driver.trace(), queryShape(0, "06 00", 1, readSize, sizeAnswer(c.highSpeed)));
    }
}

TEST(CaptureState, EmptyOrFailedReadReadsAsZero) {
    RecordingDriver driver;
    uint32_t address = 55;
    EXPECT_EQ(dsoGetCaptureState(0, &address), 0);  // nothing answered
    EXPECT_EQ(address, 0u);
    // The queued answer is a valid one with state 3 and address 1, so the zeros expected below can
    // only come from the failed read being noticed.
    driver.queueBulkRead({3, 0, 1, 0});
    driver.failControlsWhere([](const Event &e) { return e.isBulkRead(); });
    address = 55;
    EXPECT_EQ(dsoGetCaptureState(0, &address), 0);
    EXPECT_EQ(address, 0u);
}

TEST(CaptureState, UnopenableUnitLeavesTheAddress) {
    // A query opens the device four times. When one of these opens fails the caller's address
    // keeps its value, unlike after an empty or failed read, which sets it to 0.
    for (std::size_t failingOpen : {2u, 4u}) {  // the request's or the answer's open
        RecordingDriver driver;
        driver.queueBulkRead({2, 0, 1, 0});
        driver.failOpenNumber(failingOpen);
        uint32_t address = 77;
        EXPECT_EQ(dsoGetCaptureState(0, &address), 0);
        EXPECT_EQ(address, 77u);
        EXPECT_EQ(driver.openHandles(), 0u);
    }
}

// The version is byte 1 times 1000 plus byte 0, kept to 16 bits: {5, 2} gives 2005, and {0, 66}
// gives 66000 - 65536 = 464. The calibration trigger state is byte 0 alone.
TEST(StatusValues, FpgaVersionAndCalibrationTriggerState) {
    struct Case {
        std::vector<uint8_t> answer;
        uint32_t version;
        uint32_t calTrig;
    };
    for (const Case &c : {Case{{5, 2}, 2005, 5}, Case{{255, 255}, 58647, 255}, Case{{}, 0, 0},
                          Case{{0, 65}, 65000, 0}, Case{{0, 66}, 464, 0}}) {
        RecordingDriver driver;
        // The answer is queued twice because each of the two queries uses up one.
        driver.queueBulkRead(c.answer);
        driver.queueBulkRead(c.answer);
        EXPECT_EQ(dsoGetFPGAVersion(0), c.version);
        EXPECT_EQ(dsoGetCalTrigState(0), c.calTrig);
        EXPECT_EQ(writtenPackets(driver), (std::vector<std::string>{"14 00", "13 00"}));
    }
}

TEST(StatusValues, EveryOpenNamesTheUnitOfTheLowHalf) {
    const std::function<uint32_t()> queries[] = {
        [] { return dsoGetFPGAVersion(0x70001); },
        [] { return dsoGetCalTrigState(0x70001); },
        [] {
            uint32_t address = 0;
            return uint32_t{dsoGetCaptureState(0x70001, &address)};
        },
    };
    for (const auto &query : queries) {
        RecordingDriver driver;
        driver.queueBulkRead({3, 0, 0, 0});
        EXPECT_NE(query(), 0u);
        std::size_t opens = 0;
        for (const Event &e : driver.events()) {
            if (e.kind != Event::Kind::Open) continue;
            ++opens;
            EXPECT_EQ(e.path, devicePath(1));
        }
        EXPECT_EQ(opens, 4u);
    }
}

// Each query uses only the first bytes of its answer: the capture state four,
// the FPGA version two, the calibration trigger state one. An answer shorter
// than that is a failed read and reads as zeros, whatever bytes it did bring.
TEST(StatusValues, AnswerShorterThanTheBytesAQueryUsesReadsAsZero) {
    struct Case {
        std::vector<uint8_t> answer;
        uint16_t state;
        uint32_t address;
        uint32_t version;
        uint32_t calTrig;
    };
    const Case cases[] = {
        {{2, 9, 0x34, 0x12}, 2, 0x1234, 9002, 2},
        {{2, 9, 0x34}, 0, 0, 9002, 2},
        {{5}, 0, 0, 0, 5},
        {{}, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        RecordingDriver driver;
        driver.setHighSpeed(true);
        for (int query = 0; query < 3; ++query) driver.queueBulkRead(c.answer);
        const std::string name = hexBytes(c.answer);
        uint32_t address = 55;
        EXPECT_EQ(dsoGetCaptureState(0, &address), c.state) << name;
        EXPECT_EQ(address, c.address) << name;
        EXPECT_EQ(dsoGetFPGAVersion(0), c.version) << name;
        EXPECT_EQ(dsoGetCalTrigState(0), c.calTrig) << name;
    }
}

TEST(StatusValues, UnopenableUnitGivesZero) {
    RecordingDriver driver;
    // Had this answer been read, the results would be 2005 and 5, so the zeros show that the
    // refusal came first.
    driver.queueBulkRead({5, 2});
    driver.unplugUnit(0);
    EXPECT_EQ(dsoGetFPGAVersion(0), 0u);
    EXPECT_EQ(dsoGetCalTrigState(0), 0u);
    EXPECT_TRUE(driver.controls().empty());
}

TEST(LogicData, FixedAnswerWithoutAnyTransfer) {
    RecordingDriver driver;
    EXPECT_EQ(dsoGetLogicData(0), 1);
    EXPECT_EQ(dsoGetLogicData(9), 1);
    // Here even the list of events is empty, so the device is not opened at all; unit 9 gets the
    // same 1 as unit 0.
    EXPECT_TRUE(driver.events().empty());
}

}  // namespace
}  // namespace scope::test
