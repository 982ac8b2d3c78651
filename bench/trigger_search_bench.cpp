// The software trigger's search over a long record, against memchr over the
// same bytes in the same run: nanoseconds per searched position for each and
// their ratio. The record's only crossing is the last position searched, so
// every call walks the whole range and then rewrites the window.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/instrument.h"
#include "scope/scopekit.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kRecord = scope::instrument::kLongRecordSamples;
constexpr uint32_t kWindow = scope::instrument::kShortRecordSamples;
constexpr uint32_t kLevel = 127;  // sample value 128
constexpr uint16_t kAtLevel = 128;
// Trigger position 0 searches indexes 40 to 22527.
constexpr uint32_t kFirst = 40;
constexpr uint32_t kLast = kRecord - kWindow - 1;
constexpr uint32_t kPositions = kLast - kFirst + 1;
constexpr int kCallsPerSample = 16;  // per clock reading, so the clock costs little

uint16_t below(uint32_t i) { return static_cast<uint16_t>(i % 109); }        // 0..108
uint16_t above(uint32_t i) { return static_cast<uint16_t>(148 + i % 108); }  // 148..255

// Below the level up to the last searched position, the level there, above it
// after. The first 10241 entries repeat those from the crossing on, so the
// rewrite puts back what was there and every call sees the same record.
std::vector<uint16_t> crossingAtTheEnd() {
    std::vector<uint16_t> record(kRecord);
    for (uint32_t i = kLast; i < kRecord; ++i) record[i] = i == kLast ? kAtLevel : above(i);
    for (uint32_t i = kWindow + 1; i < kLast; ++i) record[i] = below(i);
    for (uint32_t i = 0; i <= kWindow; ++i) record[i] = record[i + kLast];
    return record;
}

template <class Call>
double nanosecondsPerCall(Call &&call) {
    const auto start = Clock::now();
    for (int n = 0; n < kCallsPerSample; ++n) call();
    const std::chrono::duration<double, std::nano> spent = Clock::now() - start;
    return spent.count() / kCallsPerSample;
}

void reportPerPosition(benchmark::State &state, double searchNs, double memchrNs) {
    const auto calls = static_cast<double>(state.iterations());
    state.counters["search_ns_per_position"] = searchNs / calls / kPositions;
    state.counters["memchr_ns_per_position"] = memchrNs / calls / kPositions;
    state.counters["search_over_memchr"] = searchNs / memchrNs;
}

// Times the search over `record` beside a memchr for `byte` over the same
// bytes as the searched positions.
void searchBesideMemchr(benchmark::State &state, std::vector<uint16_t> &record, int byte) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(record.data() + kFirst);
    const std::size_t size = kPositions * sizeof(uint16_t);
    double searchNs = 0;
    double memchrNs = 0;
    for (auto _ : state) {
        searchNs += nanosecondsPerCall([&] {
            benchmark::DoNotOptimize(sdSoftFindTriggerPoint(0, 0, kLevel, 0, record.data()));
            benchmark::ClobberMemory();
        });
        memchrNs += nanosecondsPerCall([&] {
            benchmark::DoNotOptimize(std::memchr(bytes, byte, size));
            benchmark::ClobberMemory();
        });
    }
    reportPerPosition(state, searchNs, memchrNs);
}

void SearchToTheLastPosition(benchmark::State &state) {
    std::vector<uint16_t> record = crossingAtTheEnd();
    // The crossing's low byte 0x80 is the only one of its value, so memchr
    // also runs to the end.
    searchBesideMemchr(state, record, kAtLevel);
    if (sdSoftFindTriggerPoint(0, 0, kLevel, 0, record.data()) != kLast)
        state.SkipWithError("the crossing was not found at the last position");
}

// The worst case for the pre-filter: every sample is at the level, so every
// position is looked at closely, and none is a crossing.
void SearchAFlatRecordAtTheLevel(benchmark::State &state) {
    std::vector<uint16_t> record(kRecord, kAtLevel);
    searchBesideMemchr(state, record, 0xFF);
}

}  // namespace

BENCHMARK(SearchToTheLastPosition);
BENCHMARK(SearchAFlatRecordAtTheLevel);
