// One record-reading sdGetData of the short record, timed in the same run
// directly on the simulator and over libusb on the fake USB bus (the
// simulator's unit served as a usbfs device under umockdev, reached through
// libscopeusb's table with the simulator's sleep for the pauses). The bus
// figure is the cost of this test harness, whose every ioctl crosses a
// socket to umockdev's thread, not of a real unit; it says what a suite run
// over USB costs. Run it under umockdev-wrapper, which the bus needs:
//
//     umockdev-wrapper build/default/bench/usb_bench [READS]
//
// Without the wrapper only the direct figure is measured.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/instrument.h"
#include "scope/scopekit.h"
#include "scope/scopelink.h"
#include "scope/sim.h"
#include "scope/usb.h"
#include "tests/kit/usb_fake_bus.h"
#include "tests/kit/usb_sim_pauses.h"

namespace {

namespace instrument = scope::instrument;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kUnit = 0;
constexpr uint32_t kHalfVolt = 5;
constexpr uint16_t kShortRecord = 10;  // the application's record-length code
constexpr uint16_t kReadAnswer = 0;    // sdGetData's answer when it read a record
constexpr int kDefaultReads = 50;
// A poll answers 1; more polls than this in a row mean no record comes.
constexpr int kPollLimit = 400;

struct Figures {
    std::vector<double> readMs;  // each record-reading call
    int polls = 0;               // calls that only polled
    uint64_t transfers = 0;      // on the bus, for all the reads
};

// The SDK's cycle as an application sets it up: 0.5 V/div, timebase 16,
// auto sweep, triggered on CH1 at 50 %.
struct Cycle {
    std::vector<uint16_t> levels = std::vector<uint16_t>(instrument::kLevelEntries);
    CaptureSetup setup{0, 2, 16, 50, kShortRecord, 0};
    TriggerSettings trigger{0, 0, 0, 0, 0};
    ChannelPositions positions{128, 100, 128, 128, 128};
    std::vector<uint16_t> ch1 = std::vector<uint16_t>(instrument::kGroundLineEntries);
    std::vector<uint16_t> ch2 = std::vector<uint16_t>(instrument::kGroundLineEntries);

    bool start() {
        if (sdSearchDevice(kUnit) != 1) return false;
        sdInitLevelRange(kUnit);
        sdGetChannelLevel(kUnit, levels.data(), static_cast<uint32_t>(levels.size()));
        sdSetVoltageAndCoupling(kUnit, kHalfVolt, kHalfVolt, 1, 1, setup.triggerSource);
        sdSetFilt(kUnit, &trigger);
        sdSetTriggerAndSampleRate(kUnit, trigger.triggerSlope, &setup, trigger.triggerFilter);
        sdSetOffset(kUnit, &positions, kHalfVolt, kHalfVolt, setup.triggerSource, levels.data());
        sdCaptureStart(kUnit);
        sdTriggerEnabled(kUnit);
        return true;
    }
    uint16_t getData() {
        return sdGetData(kUnit, kHalfVolt, kHalfVolt, ch1.data(), ch2.data(), &setup, &trigger,
                         &positions, levels.data(), 0);
    }
};

// `reads` record-reading calls, each timed.
bool measure(int reads, Figures &figures) {
    Cycle cycle;
    if (!cycle.start()) return false;
    int pollsInARow = 0;
    while (static_cast<int>(figures.readMs.size()) < reads) {
        const Clock::time_point before = Clock::now();
        const uint16_t answer = cycle.getData();
        const std::chrono::duration<double, std::milli> took = Clock::now() - before;
        if (answer == kReadAnswer) {
            figures.readMs.push_back(took.count());
            pollsInARow = 0;
        } else if (++pollsInARow > kPollLimit) {
            return false;
        } else {
            ++figures.polls;
        }
    }
    return true;
}

ScopeSim *newSimulator() {
    ScopeSim *sim = scopesimCreate();
    ScopeSimSignal sine{};
    scopesimSignalInit(&sine, SCOPESIM_SINE, 1000.0, 1.0);
    scopesimSetSignal(sim, kUnit, 0, &sine);
    scopesimLogSetCapacity(sim, 0);
    return sim;
}

bool direct(int reads, Figures &figures) {
    ScopeSim *sim = newSimulator();
    scopelinkSetDriver(scopesimDriver(sim));
    const bool ok = measure(reads, figures);
    scopelinkSetDriver(nullptr);
    scopesimDestroy(sim);
    return ok;
}

bool overTheFakeBus(int reads, Figures &figures) {
    ScopeSim *sim = newSimulator();
    bool ok = false;
    {
        scope::test::FakeUsbBus bus(sim);
        bus.plug(kUnit);
        std::array<char, 32> settings{};
        std::snprintf(settings.data(), settings.size(), "ids=%04x:%04x", scope::test::kFakeVendorId,
                      scope::test::kFakeProductId);
        std::array<char, 256> message{};
        const ScopeDriver *usb =
            scopeusbDriver(settings.data(), message.data(), static_cast<uint32_t>(message.size()));
        if (usb) {
            scope::test::WithSimulatedPauses paused{usb, scopesimDriver(sim)};
            scopelinkSetDriver(&paused.table);
            const uint64_t before = bus.transfers();
            ok = measure(reads, figures);
            figures.transfers = bus.transfers() - before;
            scopelinkSetDriver(nullptr);
            scopeusbRelease(usb);
        } else {
            std::fprintf(stderr, "usb_bench: %s\n", message.data());
        }
    }
    scopesimDestroy(sim);
    return ok;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void print(const char *path, const Figures &figures) {
    const auto [fastest, slowest] =
        std::minmax_element(figures.readMs.begin(), figures.readMs.end());
    std::printf("%-26s %8zu %11.3f %11.3f %11.3f %8d", path, figures.readMs.size(),
                median(figures.readMs), *fastest, *slowest, figures.polls);
    if (figures.transfers)
        std::printf(" %15.1f", static_cast<double>(figures.transfers) /
                                   static_cast<double>(figures.readMs.size()));
    std::printf("\n");
}

}  // namespace

int main(int argc, char **argv) {
    const int reads = argc > 1 ? std::atoi(argv[1]) : kDefaultReads;
    if (reads < 1) {
        std::fprintf(stderr, "usage: %s [READS]   (READS 1 or more, default %d)\n", argv[0],
                     kDefaultReads);
        return 2;
    }
    std::printf("one record-reading sdGetData, short record (10240 samples), timebase 16\n");
    std::printf("%-26s %8s %11s %11s %11s %8s %15s\n", "path", "reads", "median ms", "fastest ms",
                "slowest ms", "polls", "transfers/read");
    Figures directly;
    if (!direct(reads, directly)) {
        std::fprintf(stderr, "usb_bench: no record directly on the simulator\n");
        return 1;
    }
    print("directly on the simulator", directly);
    if (!scope::test::FakeUsbBus::available()) {
        std::printf("over the fake USB bus: not measured (run under umockdev-wrapper)\n");
        return 0;
    }
    Figures overUsb;
    if (!overTheFakeBus(reads, overUsb)) {
        std::fprintf(stderr, "usb_bench: no record over the fake USB bus\n");
        return 1;
    }
    print("over libusb, fake bus", overUsb);
    std::printf("over the fake bus / directly: %.1f times the median\n",
                median(overUsb.readMs) / median(directly.readMs));
    return 0;
}
