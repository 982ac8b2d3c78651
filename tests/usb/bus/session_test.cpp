// libscopeusb's sessions and control transfers on the fake USB bus: nested
// opens of one unit share one session, which the last close ends unless
// linger=1 keeps it; and a control request longer than libusb carries fails
// before it reaches the bus.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "scope/driver.h"
#include "scope/scopelink.h"
#include "scope/sim.h"
#include "scope/usb.h"
#include "tests/kit/sim_scope.h"
#include "tests/kit/usb_fake_bus.h"
#include "tests/usb/bus/usb_scope.h"

namespace scope::test {
namespace {

constexpr uint32_t kUnit = 0;
constexpr char kUnitPath[] = "\\\\.\\ORVEX-0";
constexpr char kNoSuchPath[] = "\\\\.\\ELSEWHERE";
constexpr uint8_t kRequestMemory = 0xA2;
constexpr uint16_t kAddressDeviceAddress = 10;

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// libscopeusb's table itself, without scopelink in between.
class UsbTable {
public:
    explicit UsbTable(const std::string &settings)
        : table_(scopeusbDriver(settings.c_str(), message_.data(),
                                static_cast<uint32_t>(message_.size()))) {}
    ~UsbTable() {
        if (table_) scopeusbRelease(table_);
    }
    UsbTable(const UsbTable &) = delete;
    UsbTable &operator=(const UsbTable &) = delete;

    bool made() const { return table_ != nullptr; }
    const char *message() const { return message_.data(); }
    void *open(const char *path) const { return table_->open(table_->context, path); }
    void close(void *handle) const { table_->close(table_->context, handle); }
    std::string status() const {
        std::array<char, 256> text{};
        scopeusbStatus(table_, text.data(), static_cast<uint32_t>(text.size()));
        return text.data();
    }
    // Reads the unit's one-byte device address record through `handle`.
    bool readsTheUnit(void *handle) const {
        const std::array<uint8_t, 10> request{1, 2, 0, 0, kRequestMemory, 0, kAddressDeviceAddress,
                                              0, 0, 0};
        std::array<uint8_t, 1> address{};
        uint32_t moved = 0;
        return table_->control(table_->context, handle, SCOPE_IOCTL_VENDOR_REQUEST, request.data(),
                               request.size(), address.data(), address.size(), &moved) != 0 &&
               moved == address.size();
    }

private:
    std::array<char, 256> message_{};
    const ScopeDriver *table_;
};

class UsbSessions : public ::testing::Test {
protected:
    void SetUp() override {
        if (!FakeUsbBus::available()) GTEST_SKIP() << "needs umockdev-wrapper";
    }
};

// A session's start is reported in the status; a refused path overwrites
// it, so a status still naming the refused path after an open shows that the
// open started no session of its own.
TEST_F(UsbSessions, NestedOpensShareOneSessionThatTheLastCloseEndsUnlessItLingers) {
    struct Case {
        const char *extraSettings;
        bool newSessionAfterLastClose;
    };
    constexpr Case kCases[] = {{"", true}, {" linger=1", false}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.extraSettings);
        simtest::SimScope scope;
        FakeUsbBus bus(scope.sim());
        bus.plug(kUnit);
        const UsbTable usb(fakeIds() + c.extraSettings);
        ASSERT_TRUE(usb.made()) << usb.message();

        void *first = usb.open(kUnitPath);
        ASSERT_NE(first, nullptr) << usb.status();
        EXPECT_TRUE(contains(usb.status(), "interface 0")) << usb.status();
        EXPECT_EQ(usb.open(kNoSuchPath), nullptr);
        void *second = usb.open(kUnitPath);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first);
        EXPECT_TRUE(contains(usb.status(), "no such device path")) << usb.status();

        EXPECT_TRUE(usb.readsTheUnit(first));
        EXPECT_TRUE(usb.readsTheUnit(second));
        usb.close(first);
        EXPECT_TRUE(usb.readsTheUnit(second)) << "closing one handle left the other's session";
        usb.close(second);

        EXPECT_EQ(usb.open(kNoSuchPath), nullptr);
        void *again = usb.open(kUnitPath);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(contains(usb.status(), "interface 0"), c.newSessionAfterLastClose)
            << usb.status();
        EXPECT_TRUE(usb.readsTheUnit(again));
        usb.close(again);
    }
}

// libusb carries at most 4096 data bytes in a control transfer; the level
// table calls allow up to 8192 (one byte per word).
TEST_F(UsbSessions, ALevelTableRequestLongerThan4096BytesFailsBeforeTheBus) {
    simtest::SimScope scope;
    FakeUsbBus bus(scope.sim());
    bus.plug(kUnit);
    AttachedUsb usb(scope.sim(), fakeIds());
    ASSERT_TRUE(usb.attached()) << usb.message();

    for (const uint32_t count : {4097u, 8192u}) {
        SCOPED_TRACE(count);
        std::vector<uint16_t> words(count, 0x5A);
        const uint64_t transfersBefore = bus.transfers();
        scopesimLogClear(scope.sim());
        EXPECT_EQ(dsoGetChannelLevel(kUnit, words.data(), count), 0);
        EXPECT_EQ(dsoSetChannelLevel(kUnit, words.data(), count), 0);
        EXPECT_EQ(bus.transfers(), transfersBefore);
        EXPECT_EQ(logOf(scope.sim()), std::vector<std::string>{});
        EXPECT_EQ(words, std::vector<uint16_t>(count, 0x5A));
    }
}

TEST_F(UsbSessions, LevelTableRequestsUpTo4096BytesCrossUnchanged) {
    simtest::SimScope scope;
    FakeUsbBus bus(scope.sim());
    bus.plug(kUnit);
    AttachedUsb usb(scope.sim(), fakeIds());
    ASSERT_TRUE(usb.attached()) << usb.message();

    for (const uint32_t count : {88u, 4096u}) {
        SCOPED_TRACE(count);
        std::vector<uint16_t> written(count);
        for (uint32_t i = 0; i < count; ++i)
            written[i] = static_cast<uint16_t>((i * 37 + 11) & 0xFF);
        EXPECT_EQ(dsoSetChannelLevel(kUnit, written.data(), count), 1);
        std::vector<uint16_t> read(count, 0xFFFF);
        EXPECT_EQ(dsoGetChannelLevel(kUnit, read.data(), count), 1);
        EXPECT_EQ(read, written);
    }
}

}  // namespace
}  // namespace scope::test
