// Naming, opening and the transfer-size and link-mode requests.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "scope/scopelink.h"
#include "scopelink/link/call_shapes.h"
#include "scopelink/link/device_link.h"
#include "scopelink/link/driver_seam.h"
#include "tests/kit/recording_driver.h"
#include "tests/kit/wire_trace.h"

namespace scope::test {
namespace {

using link::Direction;
using link::LinkMode;

// The transfers run inside an export's use of the driver table; these tests
// call them directly and hold the use as the export would.

TEST(DeviceName, NamesUnitsZeroToThreeOnly) {
    EXPECT_EQ(link::deviceName(0), "ORVEX-0");
    EXPECT_EQ(link::deviceName(3), "ORVEX-3");
    // Unit 3 is the last one with a name. Callers see the empty string as a unit that cannot be
    // opened, which is what the tests using unit 4 below rely on.
    EXPECT_EQ(link::deviceName(4), "");
    EXPECT_EQ(link::deviceName(0xFFFF), "");
}

TEST(DeviceLink, OpensTheDevicePath) {
    RecordingDriver driver;
    const link::DriverUse asAnExport;
    link::Handle handle = link::openUnit(2);
    ASSERT_NE(handle, nullptr);
    link::closeDevice(handle);
    EXPECT_EQ(driver.trace(), (Lines{openLine(2), "close"}));
}

TEST(DeviceLink, NamelessUnitOpensNothing) {
    RecordingDriver driver;
    const link::DriverUse asAnExport;
    EXPECT_EQ(link::openUnit(4), nullptr);
    link::closeDevice(nullptr);
    // An empty event list covers both calls above: the missing name stops the open before it
    // reaches the driver, and closing a null handle makes no callback either.
    EXPECT_TRUE(driver.events().empty());
}

TEST(DeviceLink, VendorRequestBlockAndData) {
    RecordingDriver driver;
    const link::DriverUse asAnExport;
    driver.setVendorAnswer(0xA2, {0x12, 0x34});
    link::Handle handle = link::openUnit(0);
    uint8_t data[2] = {};
    EXPECT_EQ(link::vendorRequest(handle, 0xA2, 0x0160, Direction::DeviceToHost, data, 2), 1u);
    link::closeDevice(handle);
    const auto requests = driver.vendorRequests();
    ASSERT_EQ(requests.size(), 1u);
    // Byte 0 is the direction, 1 for device to host and 0 for the other way. Byte 4 is the request
    // code, and the value follows from byte 6 with its low byte first, so 0x0160 appears as 60 01.
    // The last two bytes stay 0 although two data bytes move; the length travels only as the
    // output size checked next.
    EXPECT_EQ(hexBytes(requests[0].input), "01 02 00 00 a2 00 60 01 00 00");
    EXPECT_EQ(requests[0].outputSize, 2u);
    EXPECT_EQ(data[0], 0x12);
    EXPECT_EQ(data[1], 0x34);
}

// Linux runs the request on the calling thread; Windows keeps a worker thread
// (tests/windows).
TEST(DeviceLink, VendorRequestRunsOnTheCallingThreadAndReportsFailure) {
    // The callbacks are plain function pointers, so their lambdas cannot capture anything. A
    // static variable is how the control callback hands its thread id back to the test.
    static std::atomic<std::thread::id> seen;
    ScopeDriver table{
        nullptr, [](void *, const char *) -> void * { return reinterpret_cast<void *>(1); },
        [](void *, void *, uint32_t, const void *, uint32_t, void *, uint32_t, uint32_t *) {
            seen = std::this_thread::get_id();
            return 0;
        },
        [](void *, void *) {}, nullptr};
    scopelinkSetDriver(&table);
    {
        // The inner block ends this use before the table is detached below. A swap has to wait
        // until the old table is unused, and the table is a local of this test, so it must be
        // detached before the test returns.
        const link::DriverUse asAnExport;
        uint8_t byte = 0;
        EXPECT_EQ(link::vendorRequest(reinterpret_cast<void *>(1), 0xE4, 0, Direction::HostToDevice,
                                      &byte, 1),
                  0u);
        EXPECT_TRUE(seen.load() == std::this_thread::get_id());
        EXPECT_EQ(link::vendorRequest(nullptr, 0xE4, 0, Direction::HostToDevice, &byte, 1), 0u);
    }
    scopelinkSetDriver(nullptr);
}

TEST(DeviceLink, BulkTransfersNameTheirPipes) {
    RecordingDriver driver;
    const link::DriverUse asAnExport;
    driver.queueBulkRead({7, 8});
    link::Handle handle = link::openUnit(1);
    const uint8_t packet[] = {5, 0};
    EXPECT_EQ(link::bulkWrite(handle, packet), 1u);
    std::vector<uint8_t> answer(64, 0);
    EXPECT_EQ(link::bulkRead(handle, answer, 2), 1u);
    link::closeDevice(handle);
    const auto controls = driver.controls();
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].code, SCOPE_IOCTL_BULK_WRITE);
    // The input of a bulk control is just the pipe number in four bytes, 0 for the write and 1 for
    // the read. The packet itself travels in the output buffer, even though it is being sent to
    // the device.
    EXPECT_EQ(hexBytes(controls[0].input), "00 00 00 00");
    EXPECT_EQ(hexBytes(controls[0].output), "05 00");
    EXPECT_EQ(controls[1].code, SCOPE_IOCTL_BULK_READ);
    EXPECT_EQ(hexBytes(controls[1].input), "01 00 00 00");
    // The driver is offered the whole 64-byte buffer, not the 2 bytes named in the call. Only the
    // two queued bytes arrive, so answer[2] keeps the 0 it was filled with.
    EXPECT_EQ(controls[1].outputSize, 64u);
    EXPECT_EQ(answer[0], 7);
    EXPECT_EQ(answer[2], 0);
}

TEST(TransferSize, AnyNonzeroAnswerMeans512) {
    struct Case {
        std::vector<uint8_t> answer;
        uint32_t size;
    };
    // The value of the answer does not matter beyond being nonzero: 1, 2 and 255 all give 512. A
    // zero byte and an empty answer both fall back to 64.
    for (const Case &c :
         {Case{{1}, 512}, Case{{2}, 512}, Case{{255}, 512}, Case{{0}, 64}, Case{{}, 64}}) {
        RecordingDriver driver;
        const link::DriverUse asAnExport;
        driver.setVendorAnswer(0xB2, c.answer);
        EXPECT_EQ(link::transferSize(0), c.size);
        EXPECT_EQ(driver.transferTrace(),
                  (std::vector<std::string>{"vendor in B2 0000: " + hexBytes(c.answer)}));
        // transferSize opens the unit for its single request by itself, so it must also have
        // closed it by the time it returns.
        EXPECT_EQ(driver.openHandles(), 0u);
    }
}

TEST(TransferSize, FailedRequestOrUnitMeans64) {
    RecordingDriver driver;
    const link::DriverUse asAnExport;
    // The answer of 1 is set on purpose: without the failure it would be returned, so the 0
    // expected below can only come from the failed request.
    driver.setVendorAnswer(0xB2, {1});
    driver.failVendorRequest(0xB2);
    EXPECT_EQ(link::queryTransferSize(0), 0);
    EXPECT_EQ(link::queryTransferSize(4), 0);
}

// A driver whose every vendor read scribbles a nonzero byte and then reports failure.
struct ScribblingDriver {
    static int control(void *, void *, uint32_t, const void *, uint32_t, void *output,
                       uint32_t outputSize, uint32_t *) {
        // The byte lands in the caller's buffer although the call reports failure. Code that
        // looked at the buffer without checking the result would read 0x5A, take it as nonzero and
        // choose 512.
        if (output && outputSize) static_cast<uint8_t *>(output)[0] = 0x5A;
        return 0;
    }
    ScopeDriver table{nullptr,
                      [](void *, const char *) -> void * { return reinterpret_cast<void *>(1); },
                      control, [](void *, void *) {}, nullptr};
    ScribblingDriver() { scopelinkSetDriver(&table); }
    ~ScribblingDriver() { scopelinkSetDriver(nullptr); }
};

TEST(TransferSize, WhatAFailedRequestLeftIsNoAnswer) {
    ScribblingDriver driver;
    // Declared after the driver, so it is destroyed first. The use is then over when the driver's
    // destructor detaches the table.
    const link::DriverUse asAnExport;
    EXPECT_EQ(link::queryTransferSize(0), 0);
    EXPECT_EQ(link::transferSize(0), 64u);
}

// A driver that answers every 0xB2 request with byte 0 = 1 in the whole
// buffer but reports `claimed` bytes, and every other control in full; it
// keeps the size of the last bulk read.
class ClaimingDriver {
public:
    explicit ClaimingDriver(uint32_t claimed) : claimed_(claimed) { scopelinkSetDriver(&table_); }
    ~ClaimingDriver() { scopelinkSetDriver(nullptr); }
    uint32_t lastReadSize() const { return lastReadSize_; }

private:
    static int control(void *context, void *, uint32_t code, const void *input, uint32_t inputSize,
                       void *output, uint32_t outputSize, uint32_t *bytesReturned) {
        auto &self = *static_cast<ClaimingDriver *>(context);
        const auto *block = static_cast<const uint8_t *>(input);
        // The size test comes first because block[4] may only be read when the block has at least
        // five bytes. A match is a device-to-host vendor request with code 0xB2; other controls
        // get zeros and report their full size.
        const bool sizeQuery = code == SCOPE_IOCTL_VENDOR_REQUEST && inputSize >= 5 &&
                               block[0] == 1 && block[4] == 0xB2;
        if (output && outputSize) std::memset(output, sizeQuery ? 1 : 0, outputSize);
        if (code == SCOPE_IOCTL_BULK_READ) self.lastReadSize_ = outputSize;
        *bytesReturned = sizeQuery ? self.claimed_ : outputSize;
        return 1;
    }

    uint32_t claimed_;
    // Atomic because a control callback need not run on the thread that reads the value back.
    std::atomic<uint32_t> lastReadSize_{0};
    ScopeDriver table_{this,
                       [](void *, const char *) -> void * { return reinterpret_cast<void *>(1); },
                       control, [](void *, void *) {}, nullptr};
};

// Only byte 0 of the 0xB2 answer is used: one byte is a whole answer, and an
// answer that moved no byte is none, whatever the buffer holds.
TEST(TransferSize, OneAnswerByteIsEnoughAndNoneIsNoAnswer) {
    struct Case {
        uint32_t claimed;
        uint32_t readSize;
    };
    for (const Case c : {Case{0, 64}, Case{1, 512}, Case{10, 512}}) {
        const ClaimingDriver driver(c.claimed);
        // The export's own result is not looked at. The transfer size it settled on shows in the
        // buffer length of its last bulk read, which the driver has kept. No use is held here,
        // since an export takes its own.
        dsoGetCalTrigState(0);
        EXPECT_EQ(driver.lastReadSize(), c.readSize) << c.claimed << " bytes claimed";
    }
}

TEST(LinkMode, SendsPatternThenRepeatsTheQuery) {
    RecordingDriver driver;
    const link::DriverUse asAnExport;
    driver.setVendorAnswer(0xB2, {9});
    // The result is byte 0 of the 0xB2 answer that follows the pattern, hence 9. The pattern goes
    // out first as request 0xB3 with direction byte 0, and the query after it offers a ten-byte
    // buffer.
    EXPECT_EQ(link::selectLinkMode(3, LinkMode::Mode4), 9);
    EXPECT_EQ(driver.trace(), linkModeSelect(3, 4, "09"));
    const auto requests = driver.vendorRequests();
    EXPECT_EQ(hexBytes(requests[0].input), "00 02 00 00 b3 00 00 00 00 00");
    EXPECT_EQ(requests[1].outputSize, 10u);
}

TEST(LinkMode, PatternsOfEveryCode) {
    for (unsigned mode = 1; mode <= 6; ++mode) {
        RecordingDriver driver;
        const link::DriverUse asAnExport;
        link::selectLinkMode(0, static_cast<LinkMode>(mode));
        EXPECT_EQ(driver.transferTrace().at(0), linkModeLine(mode)) << mode;
    }
}

TEST(LinkMode, CodesWithoutAPatternSendNothing) {
    // 0 and 7 lie just outside the codes 1 to 6 that have a pattern. They are turned down before
    // the unit is opened, so the driver sees no event at all, not even an open and close.
    for (int code : {0, 7, 255}) {
        RecordingDriver driver;
        EXPECT_EQ(link::selectLinkMode(0, static_cast<LinkMode>(code)), 0) << code;
        EXPECT_TRUE(driver.events().empty()) << code;
    }
}

TEST(LinkMode, UnopenableUnitGivesZeroAndSendsNothing) {
    RecordingDriver driver;
    const link::DriverUse asAnExport;
    driver.unplugUnit(1);
    EXPECT_EQ(link::selectLinkMode(1, LinkMode::Mode1), 0);
    // Only the controls are checked, because the attempt to open the unplugged unit is itself a
    // call to the driver.
    EXPECT_TRUE(driver.controls().empty());
}

TEST(SearchDevice, ProbesAnyIndexByItsLowHalf) {
    RecordingDriver driver;
    EXPECT_EQ(dsoSearchDevice(7), 1);
    // Only the low 16 bits count, so 0x10002 probes unit 2. Unlike openUnit, the search does not
    // stop at unit 3: 7 and 65535 are passed on to the driver as they are, and each probe is an
    // open followed by a close.
    EXPECT_EQ(dsoSearchDevice(0x10002), 1);
    EXPECT_EQ(dsoSearchDevice(65535), 1);
    EXPECT_EQ(driver.trace(),
              (Lines{openLine(7), "close", openLine(2), "close", openLine(65535), "close"}));
    driver.unplugUnit(2);
    EXPECT_EQ(dsoSearchDevice(2), 0);
    EXPECT_TRUE(driver.controls().empty());
}

TEST(SearchDevice, DefaultDriverFindsNothing) {
    scopelinkSetDriver(nullptr);
    EXPECT_EQ(dsoSearchDevice(0), 0);
}

TEST(DriverSeam, MissingCallbacksFindNoDeviceInsteadOfCrashing) {
    const ScopeDriver empty{};
    scopelinkSetDriver(&empty);
    EXPECT_EQ(dsoSearchDevice(0), 0);
    EXPECT_EQ(dsoCaptureStart(0), 0);
    scopelinkSetDriver(nullptr);

    RecordingDriver recording;
    // The copy keeps the context of the recording driver, so opens made through it are still
    // counted there. Only the close callback is missing, and the search must skip it and still
    // report the device.
    ScopeDriver noClose = *recording.table();
    noClose.close = nullptr;
    scopelinkSetDriver(&noClose);
    EXPECT_EQ(dsoSearchDevice(1), 1);
    EXPECT_EQ(recording.openCount(), 1u);
}

TEST(CallShapes, CommandShapeOrder) {
    RecordingDriver driver;
    const link::DriverUse asAnExport;
    const uint8_t packet[] = {3, 0};
    EXPECT_EQ(link::sendCommand(0, packet), std::optional<uint32_t>(1));
    EXPECT_EQ(driver.trace(), commandShape(0, "03 00", kNoAnswer));
}

TEST(CallShapes, CommandShapeFollowUpLinkModeWhileOpen) {
    RecordingDriver driver;
    const link::DriverUse asAnExport;
    const uint8_t packet[] = {0x0E, 0};
    // The third argument adds a link-mode select to the command. The select opens the unit for
    // itself while the command still holds its handle, so two handles have to be closed by the
    // end.
    link::sendCommand(0, packet, LinkMode::Mode4);
    EXPECT_EQ(driver.trace(), commandShape(0, "0e 00", kNoAnswer, linkModeSelect(0, 4, kNoAnswer)));
    EXPECT_EQ(driver.openHandles(), 0u);
}

TEST(CallShapes, QueryShapeOpensFourTimes) {
    RecordingDriver driver;
    const link::DriverUse asAnExport;
    driver.setHighSpeed(true);
    // Four bytes are queued and four are asked for, while the read itself is 512 bytes long. Byte
    // 3 is therefore the last one delivered, and byte 4 shows that the rest of the answer is zero.
    driver.queueBulkRead({2, 9, 0x34, 0x12});
    const uint8_t request[] = {6, 0};
    const auto answer = link::queryDevice(0, request, 4);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->size, 512u);
    EXPECT_EQ(answer->bytes[3], 0x12);
    EXPECT_EQ(answer->bytes[4], 0);
    EXPECT_EQ(driver.openCount(), 4u);
    EXPECT_EQ(driver.openHandles(), 0u);
}

TEST(CallShapes, QueryShapeReadsSixtyFourBytesWhenTheSizeQueryCannotOpen) {
    RecordingDriver driver;
    const link::DriverUse asAnExport;
    driver.setHighSpeed(true);
    // The third open belongs to the transfer-size query. Losing it does not fail the whole call:
    // the size falls back to 64, although this high-speed driver would otherwise have led to 512.
    driver.failOpenNumber(3);
    const uint8_t request[] = {20, 0};
    const auto answer = link::queryDevice(0, request, 2);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->size, 64u);
    EXPECT_EQ(driver.transferTrace().back(), "read 64");
    EXPECT_EQ(driver.openHandles(), 0u);
}

TEST(CallShapes, QueryShapeFailsOnEitherOpen) {
    const uint8_t request[] = {6, 0};
    // Opens 2 and 4 are the ones the query cannot do without, in contrast to the third. A new
    // driver in each round restarts the numbering, and the handle count shows that whatever was
    // opened before the failure has been closed.
    for (std::size_t failing : {2u, 4u}) {
        RecordingDriver driver;
        const link::DriverUse asAnExport;
        driver.failOpenNumber(failing);
        EXPECT_FALSE(link::queryDevice(0, request, 4));
        EXPECT_EQ(driver.openHandles(), 0u);
    }
}

}  // namespace
}  // namespace scope::test
