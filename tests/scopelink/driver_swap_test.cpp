// Attaching a driver while exports run on other threads: every export keeps
// the table it started with, and scopelinkSetDriver returns only once the old
// table is unused, so its context may be destroyed right away.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "scope/scopelink.h"

namespace scope::test {
namespace {

const std::string kUnit0 = "\\\\.\\ORVEX-0";
const std::string kUnit2 = "\\\\.\\ORVEX-2";
const std::string kUnit3 = "\\\\.\\ORVEX-3";

// What went wrong inside a driver callback; kept outside every driver, so a
// destroyed one can still be reported.
class Faults {
public:
    void add(std::string what) {
        std::lock_guard lock(mutex_);
        seen_.push_back(std::move(what));
    }
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(seen_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> seen_;
};

Faults faults;

// A driver whose every device opens and every control succeeds, which checks
// that it only gets handles it opened and still holds open, and that none is
// left open when it is destroyed. Its handles carry its own number, so no two
// drivers hand out the same one. The hooks run before the driver does its own
// part, outside its lock, on the thread of the callback.
class CheckingDriver {
public:
    CheckingDriver() : number_(++instances) {}
    ~CheckingDriver() {
        std::lock_guard lock(mutex_);
        if (!live_.empty()) faults.add("destroyed with handles open: " + std::to_string(number_));
        alive_ = 0;
    }
    CheckingDriver(const CheckingDriver &) = delete;
    CheckingDriver &operator=(const CheckingDriver &) = delete;

    const ScopeDriver *table() const { return &table_; }

    std::function<void(const std::string &path)> onOpen;
    std::function<void(uint32_t code)> onControl;

    std::vector<std::string> openedPaths() const {
        std::lock_guard lock(mutex_);
        return paths_;
    }
    std::size_t openCount() const { return openedPaths().size(); }
    std::size_t liveHandles() const {
        std::lock_guard lock(mutex_);
        return live_.size();
    }
    std::vector<uint32_t> sleeps() const {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

private:
    static constexpr uint32_t kAlive = 0xA11FE;
    static inline std::atomic<uintptr_t> instances{0};

    static CheckingDriver &self(void *context) {
        auto &driver = *static_cast<CheckingDriver *>(context);
        if (driver.alive_ != kAlive) faults.add("callback on a destroyed driver");
        return driver;
    }

    static void *open(void *context, const char *path) {
        CheckingDriver &driver = self(context);
        if (driver.onOpen) driver.onOpen(path);
        std::lock_guard lock(driver.mutex_);
        driver.paths_.emplace_back(path);
        auto *handle = reinterpret_cast<void *>(driver.number_ << 20 | ++driver.handles_);
        driver.live_.insert(handle);
        return handle;
    }

    // Every control moves all of its data: reads answer whatever the buffer held.
    static int control(void *context, void *handle, uint32_t code, const void *, uint32_t, void *,
                       uint32_t outputSize, uint32_t *bytesReturned) {
        CheckingDriver &driver = self(context);
        if (driver.onControl) driver.onControl(code);
        const bool held = driver.holds(handle, "control");
        if (bytesReturned) *bytesReturned = held ? outputSize : 0;
        return held ? 1 : 0;
    }

    static void close(void *context, void *handle) {
        CheckingDriver &driver = self(context);
        if (!driver.holds(handle, "close")) return;
        std::lock_guard lock(driver.mutex_);
        driver.live_.erase(handle);
    }

    static void sleep(void *context, uint32_t milliseconds) {
        CheckingDriver &driver = self(context);
        std::lock_guard lock(driver.mutex_);
        driver.sleeps_.push_back(milliseconds);
    }

    bool holds(void *handle, const char *call) {
        std::lock_guard lock(mutex_);
        if (live_.count(handle)) return true;
        faults.add(std::string(call) + " with a handle driver " + std::to_string(number_) +
                   " does not hold");
        return false;
    }

    uint32_t alive_ = kAlive;
    const uintptr_t number_;
    ScopeDriver table_{this, open, control, close, sleep};
    mutable std::mutex mutex_;
    uintptr_t handles_ = 0;
    std::set<void *> live_;
    std::vector<std::string> paths_;
    std::vector<uint32_t> sleeps_;
};

// Exports of every call shape, with pauses, relay writes and an export that
// calls another one. Each thread keeps to its own unit; true when every
// export reported success.
bool runExportMix(uint32_t unit, int rounds) {
    CaptureSetup setup{0, 2, 16, 50, 0, 0};
    const ChannelPositions positions{128, 128, 128, 128, 128};
    std::vector<uint16_t> ch1(10240), ch2(10240);
    bool allSucceeded = true;
    for (int round = 0; round < rounds; ++round) {
        const auto volt = static_cast<uint32_t>(round % 9);
        InitLevelRange(unit);
        allSucceeded &= dsoSetVoltageAndCoupling(unit, volt, 8 - volt, volt & 1, 1, 0) == 1;
        uint32_t address = 0;
        dsoGetCaptureState(unit, &address);
        uint16_t id = 0;
        allSucceeded &= dsoGetDeviceID(unit, &id) == 1;
        setup.timebase = static_cast<uint16_t>(20 + round % 10);
        allSucceeded &= dsoSetTriggerAndSampleRateNew(unit, 0, &setup, 0, 0, 0, 0, 2) == 1;
        scopelinkSleep(1);
        if (round % 4 == 0)
            allSucceeded &=
                dsoGetChannelData(unit, ch1.data(), ch2.data(), &setup, &positions, 0, 0, 0) == 1;
    }
    return allSucceeded;
}

class DriverSwap : public ::testing::Test {
protected:
    void SetUp() override { faults.take(); }
    void TearDown() override {
        scopelinkSetDriver(nullptr);
        EXPECT_EQ(faults.take(), std::vector<std::string>{});
    }

    // From inside an export on `first`: starts a swap to `second` on a thread
    // of its own and returns once an export on a third thread has reached
    // the new table, so the swap has been published and now waits.
    void startSwapToSecond() {
        swapper = std::thread([&] {
            scopelinkSetDriver(second.table());
            swapReturned = true;
        });
        std::thread([&] {
            while (second.openCount() == 0) {
                dsoSearchDevice(3);
                std::this_thread::yield();
            }
        }).join();
    }

    CheckingDriver first, second;
    std::thread swapper;
    std::atomic<bool> swapReturned{false};
};

// Two threads swap drivers while three others run exports. Swaps take effect
// one after the other, so once a swap returns, every table its thread
// attached before is unused and its context is destroyed.
TEST_F(DriverSwap, ContextsDestroyedRightAfterEachSwapAreNeverUsedAgain) {
    constexpr uint32_t kExportThreads = 3;
    constexpr std::size_t kSwapThreads = 2;
    constexpr int kRounds = 4;
    constexpr int kMinSwaps = 20;  // the exports keep running until this many are done

    std::array<std::unique_ptr<CheckingDriver>, kSwapThreads> lastAttached;
    lastAttached[0] = std::make_unique<CheckingDriver>();
    scopelinkSetDriver(lastAttached[0]->table());

    std::atomic<int> swaps{0};
    std::atomic<uint32_t> running{kExportThreads};
    std::atomic<uint32_t> succeeded{0};
    std::vector<std::thread> threads;
    for (uint32_t unit = 0; unit < kExportThreads; ++unit) {
        threads.emplace_back([&, unit] {
            bool ok = true;
            do {
                ok &= runExportMix(unit, kRounds);
            } while (swaps.load() < kMinSwaps);
            if (ok) ++succeeded;
            --running;
        });
    }
    for (auto &last : lastAttached) {
        threads.emplace_back([&] {
            while (running.load() > 0) {
                auto next = std::make_unique<CheckingDriver>();
                scopelinkSetDriver(next->table());
                last = std::move(next);  // the one attached before is destroyed at once
                ++swaps;
            }
        });
    }
    for (auto &thread : threads) thread.join();
    scopelinkSetDriver(nullptr);
    for (auto &last : lastAttached) last.reset();

    EXPECT_EQ(succeeded.load(), kExportThreads);
}

TEST_F(DriverSwap, AnExportFinishesOnItsTableWhileNewExportsTakeTheNewOne) {
    scopelinkSetDriver(first.table());

    bool swapWaitedForTheExport = false;
    uint16_t nestedFound = 0;
    first.onOpen = [&](const std::string &path) {
        if (path != kUnit0 || swapper.joinable()) return;
        // An export on another thread reaches the new table as soon as it is
        // attached, while the swap waits for this export, which keeps its own
        // table for the exports and pauses it calls itself.
        startSwapToSecond();
        swapWaitedForTheExport = !swapReturned.load();
        nestedFound = dsoSearchDevice(2);
        scopelinkSleep(7);
    };

    uint32_t address = 0;
    dsoGetCaptureState(0, &address);  // opens unit 0 four times
    swapper.join();

    EXPECT_TRUE(swapWaitedForTheExport);
    EXPECT_TRUE(swapReturned.load());
    EXPECT_EQ(nestedFound, 1);
    const auto paths = first.openedPaths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), kUnit0), 4);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), kUnit2), 1);
    EXPECT_EQ(first.sleeps(), std::vector<uint32_t>{7});
    EXPECT_EQ(first.liveHandles(), 0u);
    for (const auto &path : second.openedPaths()) EXPECT_EQ(path, kUnit3);
}

// A vendor request's job runs with the table its export holds, on whichever
// thread the platform runs it (on Linux the export's own): exports its
// callbacks call reach that table, and a swap started meanwhile waits for
// the export.
TEST_F(DriverSwap, ExportsCalledFromAVendorRequestKeepTheTableOfTheExportItServes) {
    scopelinkSetDriver(first.table());

    bool swapWaitedInTheRequest = false;
    uint16_t nestedFound = 0;
    first.onControl = [&](uint32_t code) {
        if (code != SCOPE_IOCTL_VENDOR_REQUEST || swapper.joinable()) return;
        startSwapToSecond();
        swapWaitedInTheRequest = !swapReturned.load();
        nestedFound = dsoSearchDevice(2);
    };

    uint16_t id = 0;
    dsoGetDeviceID(0, &id);
    const std::size_t opensOfTheExport = first.openCount();
    swapper.join();
    first.onControl = nullptr;

    EXPECT_TRUE(swapWaitedInTheRequest);
    EXPECT_EQ(nestedFound, 1);
    const auto paths = first.openedPaths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), kUnit2), 1);
    EXPECT_GE(std::count(paths.begin(), paths.end(), kUnit0), 1);
    EXPECT_EQ(first.openCount(), opensOfTheExport);  // nothing after the export reached it
    EXPECT_EQ(first.liveHandles(), 0u);
    for (const auto &path : second.openedPaths()) EXPECT_EQ(path, kUnit3);
}

TEST_F(DriverSwap, ACallbackThatAttachesADriverIsRefusedAndItsExportFinishes) {
    scopelinkSetDriver(first.table());
    // On the calling thread and on the vendor request's worker.
    first.onOpen = [&](const std::string &) {
        scopelinkSetDriver(second.table());
        scopelinkSetDriver(nullptr);
    };
    first.onControl = [&](uint32_t) { scopelinkSetDriver(second.table()); };

    uint16_t id = 0;
    EXPECT_EQ(dsoGetDeviceID(0, &id), 1u);
    EXPECT_EQ(dsoCaptureStart(0), 1);

    first.onOpen = nullptr;
    first.onControl = nullptr;
    EXPECT_EQ(dsoSearchDevice(1), 1);  // still the first driver
    EXPECT_EQ(first.openCount(), 4u);
    EXPECT_EQ(second.openCount(), 0u);
}

}  // namespace
}  // namespace scope::test
