// One screen refresh along the whole road, as an application makes it: the
// acquisition (sdGetData polled until it has read a record, or one roll step
// of sdGetScrollData), the display interpolation of the fast timebases, the
// decimation to two 500-value traces, and the grid and both traces drawn on
// a cairo image of 800 x 600, 1920 x 1080 or 3840 x 2160, cleared with a
// plain fill of its pixels as applications clear it. Each case runs against
// two drivers:
//  - immediate: answers every control at once from a script (transfer size,
//    capture state "complete" with an address, record bytes), so the numbers
//    are the host's own work;
//  - simulator: scopesim, whose sleep only advances its simulated clock; its
//    sample generation runs in this process and counts in the CPU time.
// Per refresh the table gives the CPU time of the whole process (every
// thread, user and system), the wall time, both against the time the bytes
// read take on the wire, and the driver operations. A second table gives,
// on the immediate driver, each step of the refresh beside the memory work
// it stands for, measured in the same run: the read beside a memcpy of the
// bytes read and a plain loop that places and scales the samples through one
// table per channel, the clear beside a memset of the image, the drawing
// beside a memset of the bytes of the pixels it marks.
#include <cairo.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "bench/screen_image.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/instrument.h"
#include "scope/scopekit.h"
#include "scope/scopelink.h"
#include "scope/sim.h"

namespace {

namespace instrument = scope::instrument;

constexpr uint32_t kUnit = 0;
constexpr uint16_t kShortRecord = 10;  // the application's record-length codes
constexpr uint16_t kLongRecord = 7;
constexpr uint32_t kSincMode = 1;
constexpr uint32_t kVoltIndex = 6;  // 1 V per division
constexpr uint32_t kDcCoupling = 1;
constexpr uint16_t kAutoSweep = 0;
constexpr uint16_t kBothChannels = 2;
constexpr int kMaxPollsPerRefresh = 64;

constexpr double kHighSpeedBytesPerSecond = 45e6;
constexpr double kFullSpeedBytesPerSecond = 1e6;

// Wire facts the immediate driver answers by.
constexpr uint8_t kRequestTransferSize = 0xB2;
constexpr uint8_t kRequestMemory = 0xA2;
// The gains at the end of the level table read, high byte first: 10000 is 1.0.
constexpr std::size_t kGainsOffset = 80;
constexpr uint16_t kUnitGain = 10000;
constexpr uint8_t kCommandReadRecord = 5;
constexpr uint8_t kCommandCaptureState = 6;
constexpr uint8_t kCaptureComplete = 2;
constexpr uint16_t kTriggerAddress = 0x0123;
constexpr std::size_t kVendorRequestField = 4;

// Asked of the kernel once per thread, so counting costs no system call.
long threadId() {
    thread_local const long id = static_cast<long>(syscall(SYS_gettid));
    return id;
}

// ---------------------------------------------------------------- counting

struct Operations {
    uint64_t opens = 0;
    uint64_t vendorRequests = 0;
    uint64_t bulkWrites = 0;
    uint64_t bulkReads = 0;
    uint64_t bytesRead = 0;
    uint64_t threads = 0;  // threads other than the caller's that made controls
};

// Wraps a driver table and counts what passes through it. Vendor requests
// arrive on worker threads; their kernel thread ids are counted, which unlike
// pthread ids are not handed out again at once.
class CountingDriver {
public:
    explicit CountingDriver(const ScopeDriver &inner) : inner_(inner) {
        table_ = {this, openThunk, controlThunk, closeThunk, sleepThunk};
    }
    const ScopeDriver *table() const { return &table_; }

    void reset() {
        std::lock_guard lock(mutex_);
        counts_ = {};
        threads_.clear();
        caller_ = threadId();
    }
    Operations counts() const {
        std::lock_guard lock(mutex_);
        Operations result = counts_;
        result.threads = threads_.size();
        return result;
    }

private:
    static CountingDriver &self(void *context) { return *static_cast<CountingDriver *>(context); }
    static void *openThunk(void *context, const char *path) {
        CountingDriver &d = self(context);
        d.count([](Operations &o) { ++o.opens; });
        return d.inner_.open(d.inner_.context, path);
    }
    static int controlThunk(void *context, void *handle, uint32_t code, const void *input,
                            uint32_t inputSize, void *output, uint32_t outputSize,
                            uint32_t *bytesReturned) {
        CountingDriver &d = self(context);
        d.countControl(code, outputSize);
        return d.inner_.control(d.inner_.context, handle, code, input, inputSize, output,
                                outputSize, bytesReturned);
    }
    static void closeThunk(void *context, void *handle) {
        CountingDriver &d = self(context);
        d.inner_.close(d.inner_.context, handle);
    }
    static void sleepThunk(void *context, uint32_t milliseconds) {
        CountingDriver &d = self(context);
        if (d.inner_.sleep) d.inner_.sleep(d.inner_.context, milliseconds);
    }

    template <class Change>
    void count(Change &&change) {
        std::lock_guard lock(mutex_);
        change(counts_);
    }
    void countControl(uint32_t code, uint32_t outputSize) {
        std::lock_guard lock(mutex_);
        if (code == SCOPE_IOCTL_VENDOR_REQUEST) ++counts_.vendorRequests;
        if (code == SCOPE_IOCTL_BULK_WRITE) ++counts_.bulkWrites;
        if (code == SCOPE_IOCTL_BULK_READ) {
            ++counts_.bulkReads;
            counts_.bytesRead += outputSize;
        }
        if (const long id = threadId(); id != caller_) threads_.insert(id);
    }

    ScopeDriver inner_;
    ScopeDriver table_{};
    mutable std::mutex mutex_;
    Operations counts_;
    std::set<long> threads_;
    long caller_ = threadId();
};

// ---------------------------------------------------------------- immediate driver

// A two-channel sample stream: CH2 in the even byte, CH1 in the odd one.
std::vector<uint8_t> scriptedRecord() {
    std::vector<uint8_t> bytes(2 * instrument::kLongRecordSamples);
    for (std::size_t pair = 0; pair < instrument::kLongRecordSamples; ++pair) {
        const double phase = 2 * std::numbers::pi * static_cast<double>(pair) / 997.0;
        bytes[2 * pair] = static_cast<uint8_t>(128 + 60 * std::cos(phase));
        bytes[2 * pair + 1] = static_cast<uint8_t>(128 + 90 * std::sin(phase));
    }
    return bytes;
}

// Answers every control at once: the transfer-size query with the case's
// constant answer, memory reads with zeros (calibration 0) but unit gains in
// the level table, a capture-state query with "complete" and an address, and
// every other read with the next record bytes. Its sleep returns at once.
class ImmediateDevice {
public:
    explicit ImmediateDevice(bool highSpeed) : highSpeed_(highSpeed), record_(scriptedRecord()) {
        table_ = {this, openThunk, controlThunk, [](void *, void *) {}, [](void *, uint32_t) {}};
    }
    const ScopeDriver &table() const { return table_; }

private:
    static void *openThunk(void *context, const char *) { return context; }
    static int controlThunk(void *context, void *, uint32_t code, const void *input,
                            uint32_t inputSize, void *output, uint32_t outputSize,
                            uint32_t *bytesReturned) {
        auto &device = *static_cast<ImmediateDevice *>(context);
        auto *bytes = static_cast<uint8_t *>(output);
        if (code == SCOPE_IOCTL_VENDOR_REQUEST)
            device.answerVendor(static_cast<const uint8_t *>(input), inputSize, bytes, outputSize);
        if (code == SCOPE_IOCTL_BULK_WRITE) device.take(bytes, outputSize);
        if (code == SCOPE_IOCTL_BULK_READ) device.answerRead(bytes, outputSize);
        if (bytesReturned) *bytesReturned = outputSize;
        return 1;
    }

    void answerVendor(const uint8_t *block, uint32_t blockSize, uint8_t *output, uint32_t size) {
        if (blockSize <= kVendorRequestField || size == 0) return;
        const uint8_t request = block[kVendorRequestField];
        // Outward requests carry their data in the same buffer: leave it alone.
        if (request != kRequestTransferSize && request != kRequestMemory) return;
        std::memset(output, 0, size);
        if (request == kRequestTransferSize) output[0] = highSpeed_ ? 1 : 0;
        if (request == kRequestMemory && size >= kGainsOffset + 4)
            for (std::size_t i = 0; i < 2; ++i) {
                output[kGainsOffset + 2 * i] = static_cast<uint8_t>(kUnitGain >> 8);
                output[kGainsOffset + 2 * i + 1] = static_cast<uint8_t>(kUnitGain);
            }
    }
    void take(const uint8_t *packet, uint32_t size) {
        if (size == 0) return;
        lastCommand_ = packet[0];
        if (lastCommand_ == kCommandReadRecord) streamOffset_ = 0;
    }
    void answerRead(uint8_t *output, uint32_t size) {
        if (lastCommand_ == kCommandCaptureState) {
            std::memset(output, 0, size);
            if (size >= 4) {
                output[0] = kCaptureComplete;
                output[2] = static_cast<uint8_t>(kTriggerAddress);
                output[3] = static_cast<uint8_t>(kTriggerAddress >> 8);
            }
            return;
        }
        // The stream wraps around the record; copied in runs, as a device
        // answers, so the driver's own cost stays out of the host's figure.
        for (uint32_t done = 0; done < size;) {
            const std::size_t run =
                std::min<std::size_t>(size - done, record_.size() - streamOffset_);
            std::memcpy(output + done, record_.data() + streamOffset_, run);
            done += static_cast<uint32_t>(run);
            streamOffset_ = (streamOffset_ + run) % record_.size();
        }
    }

    bool highSpeed_;
    std::vector<uint8_t> record_;
    ScopeDriver table_{};
    uint8_t lastCommand_ = 0;
    std::size_t streamOffset_ = 0;
};

// ---------------------------------------------------------------- steps

// The wall time of each step of the measured refreshes, summed.
struct StepSeconds {
    double read = 0;         // sdGetData to a completed read, or one roll step
    double interpolate = 0;  // sdChannelDataBuffer, both channels
    double decimate = 0;     // sdGetDisplayData, both channels
    double clear = 0;
    double draw = 0;  // grid and two traces
};
StepSeconds steps;

template <class Step>
void timed(double &sum, Step &&step) {
    const auto start = bench::Clock::now();
    step();
    sum += bench::secondsSince(start);
}

void drawScreen(bench::ScreenImage &screen, const uint16_t *trace1, const uint16_t *trace2) {
    timed(steps.clear, [&] { screen.clear(); });
    timed(steps.draw, [&] {
        screen.grid();
        screen.traces(trace1, trace2);
        screen.finish();
    });
}

// ---------------------------------------------------------------- cases

enum class Road { Capture, Roll };

struct Case {
    const char *name;
    Road road;
    uint16_t timebase;
    uint16_t recordLength;
    bool highSpeed;
    double signalHertz;  // the simulator's CH1; CH2 is 1.5 times as fast
    int width = 800;
    int height = 600;
    double goal = 0;  // the most host CPU over wire time aimed at, if any
};

constexpr std::array<Case, 13> kCases{{
    // A few periods on the screen of each timebase.
    {"tb0 sinc short", Road::Capture, 0, kShortRecord, true, 20e6, 800, 600, 0.20},
    {"tb0 sinc short", Road::Capture, 0, kShortRecord, false, 20e6},
    {"tb12 short", Road::Capture, 12, kShortRecord, true, 10e3, 800, 600, 0.10},
    {"tb12 short", Road::Capture, 12, kShortRecord, false, 10e3},
    {"tb16 long", Road::Capture, 16, kLongRecord, true, 200.0, 800, 600, 0.05},
    {"tb16 long", Road::Capture, 16, kLongRecord, false, 200.0},
    {"tb30 roll", Road::Roll, 30, kShortRecord, true, 0.05},
    {"tb30 roll", Road::Roll, 30, kShortRecord, false, 0.05},
    // Larger screens, over the fast link.
    {"tb0 sinc short", Road::Capture, 0, kShortRecord, true, 20e6, 1920, 1080},
    {"tb12 short", Road::Capture, 12, kShortRecord, true, 10e3, 1920, 1080, 0.25},
    {"tb16 long", Road::Capture, 16, kLongRecord, true, 200.0, 1920, 1080},
    {"tb12 short", Road::Capture, 12, kShortRecord, true, 10e3, 3840, 2160},
    {"tb16 long", Road::Capture, 16, kLongRecord, true, 200.0, 3840, 2160},
}};

using Screen = bench::ScreenImage;

struct Instrument {
    CaptureSetup setup;
    TriggerSettings trigger{0, 0, 0, kAutoSweep, 0};
    ChannelPositions positions{128, 128, 128, 128, 128};
    std::array<uint16_t, instrument::kLevelEntries> levels{};
    std::vector<uint16_t> ch1 = std::vector<uint16_t>(instrument::kGroundLineEntries);
    std::vector<uint16_t> ch2 = std::vector<uint16_t>(instrument::kGroundLineEntries);
    std::vector<uint16_t> display1 = std::vector<uint16_t>(instrument::kLongRecordSamples);
    std::vector<uint16_t> display2 = std::vector<uint16_t>(instrument::kLongRecordSamples);
    std::vector<uint16_t> trace1 = std::vector<uint16_t>(instrument::kTraceValues);
    std::vector<uint16_t> trace2 = std::vector<uint16_t>(instrument::kTraceValues);
    std::vector<uint16_t> roll1 = std::vector<uint16_t>(instrument::kRollValues);
    std::vector<uint16_t> roll2 = std::vector<uint16_t>(instrument::kRollValues);
    // Started, with a step due at every call: one roll step per refresh.
    RollTiming timing{1e12, 1.0, 0.0, 1.0};
};

void programme(Instrument &in) {
    sdGetChannelLevel(kUnit, in.levels.data(), instrument::kLevelEntries);
    sdInitLevelRange(kUnit);
    sdSetVoltageAndCoupling(kUnit, kVoltIndex, kVoltIndex, kDcCoupling, kDcCoupling,
                            in.setup.triggerSource);
    sdSetFilt(kUnit, &in.trigger);
    sdSetOffset(kUnit, &in.positions, kVoltIndex, kVoltIndex, in.setup.triggerSource,
                in.levels.data());
    sdSetTriggerAndSampleRate(kUnit, in.trigger.triggerSlope, &in.setup, in.trigger.triggerFilter);
    sdCaptureStart(kUnit);
    sdTriggerEnabled(kUnit);
}

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The CPU time of the acquisition calls alone (sdGetData to a completed read,
// or one roll step), summed over the measured refreshes.
double acquisitionSeconds = 0;

// Without alternate triggering sdGetData answers 1 for a poll and 0 for a read.
bool readRecord(Instrument &in) {
    const double start = processCpuSeconds();
    bool read = false;
    timed(steps.read, [&] {
        for (int poll = 0; poll < kMaxPollsPerRefresh && !read; ++poll)
            read = sdGetData(kUnit, kVoltIndex, kVoltIndex, in.ch1.data(), in.ch2.data(), &in.setup,
                             &in.trigger, &in.positions, in.levels.data(), 0) == 0;
    });
    acquisitionSeconds += processCpuSeconds() - start;
    return read;
}

bool captureRefresh(Instrument &in, Screen &screen) {
    if (!readRecord(in)) return false;
    const uint16_t *record1 = in.ch1.data();
    const uint16_t *record2 = in.ch2.data();
    if (in.setup.timebase <= instrument::kLastZoomTimebase) {
        timed(steps.interpolate, [&] {
            sdChannelDataBuffer(&in.setup, kSincMode, in.display1.data(), record1);
            sdChannelDataBuffer(&in.setup, kSincMode, in.display2.data(), record2);
        });
        record1 = in.display1.data();
        record2 = in.display2.data();
    }
    timed(steps.decimate, [&] {
        sdGetDisplayData(&in.setup, in.trace1.data(), record1);
        sdGetDisplayData(&in.setup, in.trace2.data(), record2);
    });
    drawScreen(screen, in.trace1.data(), in.trace2.data());
    return true;
}

bool rollRefresh(Instrument &in, Screen &screen) {
    const double before = in.timing.lastStep;
    const double start = processCpuSeconds();
    timed(steps.read, [&] {
        sdGetScrollData(kUnit, &in.setup, &in.positions, &in.timing, 0, 0, in.ch1.data(),
                        in.ch2.data(), in.roll1.data(), in.roll2.data(), 0, 0, 0);
    });
    acquisitionSeconds += processCpuSeconds() - start;
    drawScreen(screen, in.roll1.data() + 1, in.roll2.data() + 1);  // the newest 500
    return in.timing.lastStep != before;
}

bool refresh(const Case &c, Instrument &in, Screen &screen) {
    return c.road == Road::Roll ? rollRefresh(in, screen) : captureRefresh(in, screen);
}

// ---------------------------------------------------------------- timing

using Clock = std::chrono::steady_clock;

struct Measurement {
    int refreshes = 0;
    StepSeconds steps;
    std::size_t drawnPixels = 0;  // of the last refresh's screen
    std::size_t screenBytes = 0;
    double cpuSeconds = 0;
    double acquisitionSeconds = 0;  // of cpuSeconds, in the acquisition calls
    double wallSeconds = 0;
    Operations operations;
    bool failed = false;
};

constexpr int kWarmUpRefreshes = 3;
constexpr int kMinRefreshes = 20;
constexpr int kMaxRefreshes = 5000;
constexpr double kMinWallSeconds = 0.3;

Measurement measure(const Case &c, CountingDriver &driver) {
    Instrument in{{0, kBothChannels, c.timebase, 50, c.recordLength, 0}};
    Screen screen(c.width, c.height);
    programme(in);
    Measurement m;
    for (int i = 0; i < kWarmUpRefreshes; ++i) m.failed = !refresh(c, in, screen) || m.failed;
    driver.reset();
    acquisitionSeconds = 0;
    steps = {};
    const double cpuStart = processCpuSeconds();
    const auto wallStart = Clock::now();
    while (m.refreshes < kMaxRefreshes) {
        m.failed = !refresh(c, in, screen) || m.failed;
        ++m.refreshes;
        m.wallSeconds = std::chrono::duration<double>(Clock::now() - wallStart).count();
        if (m.refreshes >= kMinRefreshes && m.wallSeconds >= kMinWallSeconds) break;
    }
    m.cpuSeconds = processCpuSeconds() - cpuStart;
    m.acquisitionSeconds = acquisitionSeconds;
    m.operations = driver.counts();
    m.steps = steps;
    m.drawnPixels = screen.marked();
    m.screenBytes = screen.bytes();
    return m;
}

Measurement onImmediateDriver(const Case &c) {
    ImmediateDevice device(c.highSpeed);
    CountingDriver driver(device.table());
    scopelinkSetDriver(driver.table());
    const Measurement m = measure(c, driver);
    scopelinkSetDriver(nullptr);
    return m;
}

void setSignals(ScopeSim *sim, double hertz) {
    ScopeSimSignal ch1{}, ch2{};
    scopesimSignalInit(&ch1, SCOPESIM_SINE, hertz, 2.0);
    scopesimSignalInit(&ch2, SCOPESIM_TRIANGLE, 1.5 * hertz, 1.5);
    scopesimSetSignal(sim, kUnit, 0, &ch1);
    scopesimSetSignal(sim, kUnit, 1, &ch2);
}

Measurement onSimulator(const Case &c) {
    ScopeSim *sim = scopesimCreate();
    scopesimLogSetCapacity(sim, 0);
    scopesimSetHighSpeed(sim, kUnit, c.highSpeed ? 1 : 0);
    setSignals(sim, c.signalHertz);
    CountingDriver driver(*scopesimDriver(sim));
    scopelinkSetDriver(driver.table());
    const Measurement m = measure(c, driver);
    scopelinkSetDriver(nullptr);
    scopesimDestroy(sim);
    return m;
}

// ---------------------------------------------------------------- references

// The memory work a refresh's steps stand for, per refresh, timed in the
// same run as the case.
struct References {
    double readMemcpy = 0;   // the bytes read, copied once
    double decodeLoop = 0;   // the record placed and scaled, one table per channel
    double clearMemset = 0;  // the image's bytes
    double drawMemset = 0;   // the bytes of the pixels drawn
};

constexpr int kReferenceRounds = 64;

// The readout's work at its simplest: each pair of the stream split into
// its two channels and each sample scaled through its channel's table.
double decodeLoopSeconds(std::size_t samples) {
    static const std::vector<uint8_t> stream = scriptedRecord();
    std::array<std::array<uint16_t, 256>, 2> tables{};
    for (std::size_t v = 0; v < 256; ++v) {
        tables[0][v] = static_cast<uint16_t>(v * 3 / 4 + 16);
        tables[1][v] = static_cast<uint16_t>(v * 5 / 8 + 40);
    }
    std::vector<uint16_t> ch1(samples), ch2(samples);
    double best = 1e9;
    for (int round = 0; round < kReferenceRounds; ++round) {
        const auto start = bench::Clock::now();
        for (std::size_t i = 0; i < samples; ++i) {
            ch2[i] = tables[1][stream[2 * i]];
            ch1[i] = tables[0][stream[2 * i + 1]];
        }
        asm volatile("" : : "g"(ch1.data()), "g"(ch2.data()) : "memory");
        best = std::min(best, bench::secondsSince(start));
    }
    return best;
}

template <class Time>
double medianOf(Time &&time) {
    std::vector<double> seconds;
    for (int round = 0; round < kReferenceRounds; ++round) seconds.push_back(time());
    std::nth_element(seconds.begin(), seconds.begin() + kReferenceRounds / 2, seconds.end());
    return seconds[kReferenceRounds / 2];
}

References referencesOf(const Case &c, const Measurement &m) {
    const std::size_t bytesRead = static_cast<std::size_t>(
        static_cast<double>(m.operations.bytesRead) / std::max(1, m.refreshes));
    bench::MemoryReference memory(std::max({bytesRead, m.screenBytes, 4 * m.drawnPixels}) + 64);
    const std::size_t samples = c.road == Road::Roll            ? 0
                                : c.recordLength == kLongRecord ? instrument::kLongRecordSamples
                                                                : instrument::kShortRecordSamples;
    References r;
    r.readMemcpy = medianOf([&] { return memory.memcpySeconds(bytesRead); });
    r.decodeLoop = samples ? decodeLoopSeconds(samples) : 0;
    r.clearMemset = medianOf([&] { return memory.memsetSeconds(m.screenBytes); });
    r.drawMemset = medianOf([&] { return memory.memsetSeconds(4 * m.drawnPixels); });
    return r;
}

// The clear and drawing alone on a screen of the case's size, for scale:
// CPU microseconds per screen, the clear as a fill and through cairo_paint.
struct DrawingAlone {
    double fill;
    double paint;
};

DrawingAlone drawingMicroseconds(int width, int height) {
    Screen screen(width, height);
    std::vector<uint16_t> trace1(instrument::kTraceValues), trace2(instrument::kTraceValues);
    for (std::size_t i = 0; i < trace1.size(); ++i) {
        trace1[i] = static_cast<uint16_t>(128 + 100 * std::sin(static_cast<double>(i) / 20));
        trace2[i] = static_cast<uint16_t>(128 + 60 * std::cos(static_cast<double>(i) / 13));
    }
    constexpr int kScreens = 200;
    const auto perScreen = [&](auto &&clear) {
        const double start = processCpuSeconds();
        for (int i = 0; i < kScreens; ++i) {
            clear();
            screen.grid();
            screen.traces(trace1.data(), trace2.data());
            screen.finish();
        }
        return (processCpuSeconds() - start) / kScreens * 1e6;
    };
    return {perScreen([&] { screen.clear(); }), perScreen([&] { screen.paint(); })};
}

// ---------------------------------------------------------------- the table

void printHeader() {
    std::printf("%-10s %-15s %-9s %-4s %9s %9s %9s %7s %7s %8s %6s %5s %6s %6s %6s %7s\n", "driver",
                "case", "screen", "link", "cpu_us", "wall_us", "wire_us", "cpu/w", "wall/w",
                "acq_us", "acq/w", "opens", "vendor", "writes", "reads", "threads");
}

std::string screenName(const Case &c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height);
}

double wireSecondsOf(const Case &c, const Measurement &m) {
    const double bytesPerSecond = c.highSpeed ? kHighSpeedBytesPerSecond : kFullSpeedBytesPerSecond;
    return static_cast<double>(m.operations.bytesRead) / m.refreshes / bytesPerSecond;
}

void printStepHeader() {
    std::printf(
        "\nsteps of a refresh on the immediate driver, us per refresh, each beside its "
        "reference from the same run\n");
    std::printf("%-15s %-9s %-4s %7s %6s %5s | %7s %7s %7s | %6s %6s | %7s %7s | %7s %7s %8s\n",
                "case", "screen", "link", "cpu/w", "goal", "met", "read", "memcpy", "decode",
                "interp", "decim", "clear", "memset", "draw", "memset", "pixels");
}

void printSteps(const Case &c, const Measurement &m, const References &r) {
    const double n = m.refreshes;
    const double ratio = m.cpuSeconds / n / wireSecondsOf(c, m);
    char goal[16] = "-";
    if (c.goal > 0) std::snprintf(goal, sizeof goal, "%.2f", c.goal);
    std::printf(
        "%-15s %-9s %-4s %7.3f %6s %5s | %7.1f %7.1f %7.1f | %6.1f %6.1f | %7.1f %7.1f | %7.1f "
        "%7.1f %8zu\n",
        c.name, screenName(c).c_str(), c.highSpeed ? "512" : "64", ratio, goal,
        c.goal > 0 ? (ratio <= c.goal ? "yes" : "no") : "-", m.steps.read / n * 1e6,
        r.readMemcpy * 1e6, r.decodeLoop * 1e6, m.steps.interpolate / n * 1e6,
        m.steps.decimate / n * 1e6, m.steps.clear / n * 1e6, r.clearMemset * 1e6,
        m.steps.draw / n * 1e6, r.drawMemset * 1e6, m.drawnPixels);
}

void printRow(const char *driver, const Case &c, const Measurement &m) {
    const double n = m.refreshes;
    const Operations &o = m.operations;
    const double wireSeconds = wireSecondsOf(c, m);
    const double cpu = m.cpuSeconds / n, wall = m.wallSeconds / n;
    const double acquisition = m.acquisitionSeconds / n;
    std::printf(
        "%-10s %-15s %-9s %-4s %9.1f %9.1f %9.1f %7.2f %7.2f %8.1f %6.3f %5.1f %6.1f %6.1f "
        "%6.1f %7.1f%s\n",
        driver, c.name, screenName(c).c_str(), c.highSpeed ? "512" : "64", cpu * 1e6, wall * 1e6,
        wireSeconds * 1e6, cpu / wireSeconds, wall / wireSeconds, acquisition * 1e6,
        acquisition / wireSeconds, static_cast<double>(o.opens) / n,
        static_cast<double>(o.vendorRequests) / n, static_cast<double>(o.bulkWrites) / n,
        static_cast<double>(o.bulkReads) / n, static_cast<double>(o.threads) / n,
        m.failed ? "  (a refresh read nothing)" : "");
}

}  // namespace

// With an argument, only the cases whose name holds it run.
int main(int argc, char **argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    std::printf(
        "one screen refresh, per refresh; cpu = whole process (all threads, user + "
        "system); wire = bytes read at %g MB/s (512-byte reads) or %g MB/s (64-byte); "
        "acq = sdGetData to a read, or one roll step\n",
        kHighSpeedBytesPerSecond / 1e6, kFullSpeedBytesPerSecond / 1e6);
    for (const auto &[width, height] : {std::pair{800, 600}, {1920, 1080}, {3840, 2160}}) {
        const DrawingAlone alone = drawingMicroseconds(width, height);
        std::printf(
            "drawing alone at %dx%d (clear, grid, two traces): %.1f us cpu per screen "
            "cleared by a fill, %.1f us by cairo_paint\n",
            width, height, alone.fill, alone.paint);
    }
    printHeader();
    bool failed = false;
    std::vector<std::pair<const Case *, std::pair<Measurement, References>>> stepRows;
    for (const Case &c : kCases) {
        if (!only.empty() && std::string(c.name).find(only) == std::string::npos) continue;
        const Measurement immediate = onImmediateDriver(c);
        const References references = referencesOf(c, immediate);
        printRow("immediate", c, immediate);
        const Measurement simulated = onSimulator(c);
        printRow("simulator", c, simulated);
        stepRows.push_back({&c, {immediate, references}});
        failed = failed || immediate.failed || simulated.failed;
    }
    printStepHeader();
    for (const auto &[c, row] : stepRows) printSteps(*c, row.first, row.second);
    return failed ? 1 : 0;
}
