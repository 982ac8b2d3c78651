// Cost of the library's own work per call, against a driver that answers at
// once: every vendor request still goes through the platform's worker (on
// Linux the calling thread), every bulk read is one driver call, so these
// numbers are the floor a real link adds to.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "scope/scopelink.h"

namespace {

int answerAtOnce(void *, void *, uint32_t code, const void *, uint32_t, void *output,
                 uint32_t outputSize, uint32_t *bytesReturned) {
    static uint8_t next = 0;
    if (code == SCOPE_IOCTL_BULK_READ || code == SCOPE_IOCTL_VENDOR_REQUEST) {
        std::memset(output, next++, outputSize);
        if (bytesReturned) *bytesReturned = outputSize;
    }
    return 1;
}

int fakeDevice = 0;

const ScopeDriver kDriver{nullptr, [](void *, const char *) -> void * { return &fakeDevice; },
                          answerAtOnce, [](void *, void *) {}, [](void *, uint32_t) {}};

void readRecord(benchmark::State &state, CaptureSetup setup) {
    scopelinkSetDriver(&kDriver);
    std::vector<uint16_t> ch1(32768), ch2(32768);
    const ChannelPositions positions{128, 128, 128, 128, 128};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            dsoGetChannelData(0, ch1.data(), ch2.data(), &setup, &positions, 0, 3, 14));
        benchmark::ClobberMemory();
    }
    scopelinkSetDriver(nullptr);
}

void TwoChannelShort(benchmark::State &state) { readRecord(state, {0, 2, 15, 50, 0, 0}); }
void TwoChannelLong(benchmark::State &state) { readRecord(state, {0, 2, 15, 50, 3, 0}); }
void SingleChannelShort(benchmark::State &state) { readRecord(state, {0, 0, 5, 50, 0, 0}); }
void SingleChannelLong(benchmark::State &state) { readRecord(state, {0, 0, 5, 50, 3, 0}); }

void CaptureStatePoll(benchmark::State &state) {
    scopelinkSetDriver(&kDriver);
    uint32_t address = 0;
    for (auto _ : state) benchmark::DoNotOptimize(dsoGetCaptureState(0, &address));
    scopelinkSetDriver(nullptr);
}

}  // namespace

BENCHMARK(TwoChannelShort);
BENCHMARK(TwoChannelLong);
BENCHMARK(SingleChannelShort);
BENCHMARK(SingleChannelLong);
BENCHMARK(CaptureStatePoll);
