// Display interpolation on the fastest timebase, per display point, beside a
// memcpy of the same display measured in the same run (x_memcpy: how many
// such copies one call costs). The sin(x)/x weights are made once per
// factor: SincFirstCall times the call that makes them, Sinc the calls after.
// Decimation of a short and a long record to one 500-value trace, per trace
// value, beside a memcpy of the trace.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "scope/scopekit.h"

namespace {

constexpr std::size_t kPoints = 32768;  // display of timebase 0
constexpr std::size_t kRecordSamples = 10240;
constexpr uint16_t kShortRecord = SCOPE_RECORD_SHORT;
constexpr uint32_t kStep = 0;
constexpr uint32_t kSinc = 1;
constexpr uint32_t kLinear = 2;
constexpr uint16_t kOneChannel = 0;    // factor 1250 on timebase 0
constexpr uint16_t kBothChannels = 2;  // factor 2500

using Clock = std::chrono::steady_clock;

// A sine of a few samples' period with some noise, clipped at the top.
std::vector<uint16_t> signalRecord() {
    std::vector<uint16_t> record(kRecordSamples);
    uint32_t noise = 12345;
    for (std::size_t i = 0; i < record.size(); ++i) {
        noise = noise * 1103515245u + 12345u;
        const double value = 128 + 140 * std::sin(static_cast<double>(i) * 0.9) +
                             static_cast<double>(noise >> 28) - 8;
        record[i] = static_cast<uint16_t>(std::clamp(value, 0.0, 255.0));
    }
    return record;
}

double nanosecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// One memcpy of `values` 16-bit words, best of a few batches, measured once
// per size.
double memcpyNanoseconds(std::size_t values, int copiesPerBatch) {
    std::vector<uint16_t> from(values, 7), to(values);
    double fastest = std::numeric_limits<double>::infinity();
    for (int batch = 0; batch < 20; ++batch) {
        const auto start = Clock::now();
        for (int i = 0; i < copiesPerBatch; ++i) {
            std::memcpy(to.data(), from.data(), values * sizeof(uint16_t));
            benchmark::ClobberMemory();
        }
        fastest = std::min(fastest, nanosecondsSince(start) / copiesPerBatch);
    }
    return fastest;
}

// One display of timebase 0.
double memcpyNanoseconds() {
    static const double best = memcpyNanoseconds(kPoints, 500);
    return best;
}

CaptureSetup fastestTimebase(uint16_t channelMode) {
    return {0, channelMode, 0, 50, kShortRecord, 0};
}

void reportPerPoint(benchmark::State &state, double nanoseconds) {
    const double perCall = nanoseconds / static_cast<double>(state.iterations());
    state.counters["ns_per_point"] = perCall / kPoints;
    state.counters["x_memcpy"] = perCall / memcpyNanoseconds();
}

void interpolate(benchmark::State &state, uint32_t mode, uint16_t channelMode) {
    const CaptureSetup setup = fastestTimebase(channelMode);
    const auto record = signalRecord();
    std::vector<uint16_t> display(kPoints);
    sdChannelDataBuffer(&setup, mode, display.data(), record.data());  // weights made
    const auto start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(sdChannelDataBuffer(&setup, mode, display.data(), record.data()));
        benchmark::ClobberMemory();
    }
    reportPerPoint(state, nanosecondsSince(start));
}

// Each timed call follows an untimed one with the other factor, so it makes
// its weights again.
void sincFirstCall(benchmark::State &state, uint16_t channelMode) {
    const CaptureSetup setup = fastestTimebase(channelMode);
    const CaptureSetup other =
        fastestTimebase(channelMode == kBothChannels ? kOneChannel : kBothChannels);
    const auto record = signalRecord();
    std::vector<uint16_t> display(kPoints);
    for (auto _ : state) {
        state.PauseTiming();
        sdChannelDataBuffer(&other, kSinc, display.data(), record.data());
        state.ResumeTiming();
        benchmark::DoNotOptimize(sdChannelDataBuffer(&setup, kSinc, display.data(), record.data()));
        benchmark::ClobberMemory();
    }
}

constexpr std::size_t kTraceValues = 500;
constexpr std::size_t kLongRecordSamples = 32768;

double traceMemcpyNanoseconds() {
    static const double best = memcpyNanoseconds(kTraceValues, 20000);
    return best;
}

// Timebase 16: 10000 samples of a short record or 25000 of a long one.
void decimate(benchmark::State &state, uint16_t recordLength) {
    const CaptureSetup setup{0, kBothChannels, 16, 50, recordLength, 0};
    auto record = signalRecord();
    record.resize(kLongRecordSamples, 128);
    std::vector<uint16_t> trace(kTraceValues);
    const auto start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(sdGetDisplayData(&setup, trace.data(), record.data()));
        benchmark::ClobberMemory();
    }
    const double perCall = nanosecondsSince(start) / static_cast<double>(state.iterations());
    state.counters["ns_per_point"] = perCall / kTraceValues;
    state.counters["x_memcpy"] = perCall / traceMemcpyNanoseconds();
}

void Memcpy(benchmark::State &state) {
    std::vector<uint16_t> from(kPoints, 7), to(kPoints);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kPoints * sizeof(uint16_t));
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_point"] = memcpyNanoseconds() / kPoints;
}

}  // namespace

BENCHMARK(Memcpy);
BENCHMARK_CAPTURE(interpolate, Sinc_f2500, kSinc, kBothChannels);
BENCHMARK_CAPTURE(interpolate, Sinc_f1250, kSinc, kOneChannel);
BENCHMARK_CAPTURE(interpolate, Linear_f2500, kLinear, kBothChannels);
BENCHMARK_CAPTURE(interpolate, Linear_f1250, kLinear, kOneChannel);
BENCHMARK_CAPTURE(interpolate, Step_f2500, kStep, kBothChannels);
BENCHMARK_CAPTURE(interpolate, Step_f1250, kStep, kOneChannel);
BENCHMARK_CAPTURE(sincFirstCall, SincFirstCall_f2500, kBothChannels);
BENCHMARK_CAPTURE(sincFirstCall, SincFirstCall_f1250, kOneChannel);
BENCHMARK_CAPTURE(decimate, Decimate_short, kShortRecord);
BENCHMARK_CAPTURE(decimate, Decimate_long, uint16_t{0});
