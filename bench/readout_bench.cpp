// Cost of the library's own work per call, against a driver that answers at
// once: every vendor request still goes through the platform's worker (on
// Linux the calling thread), every bulk read is one driver call, so these
// numbers are the floor a real link adds to. The CPU time is the whole
// process's (any worker threads included); each case keeps one transfer size,
// 512-byte reads (high speed) or 64-byte reads (full speed), for all its calls.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "common/instrument.h"
#include "scope/scopelink.h"

namespace {

constexpr uint8_t kRequestTransferSize = 0xB2;
constexpr std::size_t kVendorRequestField = 4;

struct AnsweringDevice {
    bool highSpeed;
    uint8_t next = 0;
};

// The transfer-size query answers the case's link speed; every other read
// gets a changing byte.
int answerAtOnce(void *context, void *, uint32_t code, const void *input, uint32_t inputSize,
                 void *output, uint32_t outputSize, uint32_t *bytesReturned) {
    auto &device = *static_cast<AnsweringDevice *>(context);
    const auto *block = static_cast<const uint8_t *>(input);
    const bool transferSize = code == SCOPE_IOCTL_VENDOR_REQUEST &&
                              inputSize > kVendorRequestField &&
                              block[kVendorRequestField] == kRequestTransferSize;
    if (transferSize && outputSize > 0) {
        std::memset(output, 0, outputSize);
        *static_cast<uint8_t *>(output) = device.highSpeed ? 1 : 0;
    } else if (code == SCOPE_IOCTL_BULK_READ || code == SCOPE_IOCTL_VENDOR_REQUEST) {
        std::memset(output, device.next++, outputSize);
    }
    if (bytesReturned) *bytesReturned = outputSize;
    return 1;
}

ScopeDriver driverFor(AnsweringDevice &device) {
    return {&device, [](void *context, const char *) -> void * { return context; }, answerAtOnce,
            [](void *, void *) {}, [](void *, uint32_t) {}};
}

// Bytes of one record's stream: two per sample, for both channels together.
std::size_t streamBytes(const CaptureSetup &setup) {
    return 2 * (setup.recordLength == 0 ? scope::instrument::kShortRecordSamples
                                        : scope::instrument::kLongRecordSamples);
}

void readRecord(benchmark::State &state, CaptureSetup setup) {
    AnsweringDevice device{state.range(0) != 0};
    const ScopeDriver driver = driverFor(device);
    scopelinkSetDriver(&driver);
    // The buffers hold an earlier record of samples (0 to 255), as in the
    // acquisition cycle, whose scaling brings them back there after each
    // read. A single-channel readout expands the buffer it does not write:
    // samples at the position stay where they are, so that buffer does not
    // drift out of the byte range from one call to the next.
    constexpr uint16_t kPosition = 128;
    std::vector<uint16_t> ch1(32768, kPosition), ch2(32768, kPosition);
    const ChannelPositions positions{kPosition, kPosition, 128, 128, 128};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            dsoGetChannelData(0, ch1.data(), ch2.data(), &setup, &positions, 0, 3, 14));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(streamBytes(setup)));
    scopelinkSetDriver(nullptr);
}

// For scale: a memcpy of a record's stream, as bytes per second beside the
// readouts'.
void MemcpyOfTheStream(benchmark::State &state) {
    const CaptureSetup setup{0, 2, 15, 50, static_cast<uint16_t>(state.range(0)), 0};
    const std::size_t bytes = streamBytes(setup);
    std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void TwoChannelShort(benchmark::State &state) { readRecord(state, {0, 2, 15, 50, 0, 0}); }
void TwoChannelLong(benchmark::State &state) { readRecord(state, {0, 2, 15, 50, 3, 0}); }
void SingleChannelShort(benchmark::State &state) { readRecord(state, {0, 0, 5, 50, 0, 0}); }
void SingleChannelLong(benchmark::State &state) { readRecord(state, {0, 0, 5, 50, 3, 0}); }

void CaptureStatePoll(benchmark::State &state) {
    AnsweringDevice device{state.range(0) != 0};
    const ScopeDriver driver = driverFor(device);
    scopelinkSetDriver(&driver);
    uint32_t address = 0;
    for (auto _ : state) benchmark::DoNotOptimize(dsoGetCaptureState(0, &address));
    scopelinkSetDriver(nullptr);
}

// Argument 1: 512-byte reads; 0: 64-byte reads.
void linkSpeeds(benchmark::internal::Benchmark *b) {
    b->ArgName("highSpeed")->Arg(1)->Arg(0)->MeasureProcessCPUTime();
}

}  // namespace

BENCHMARK(TwoChannelShort)->Apply(linkSpeeds);
BENCHMARK(TwoChannelLong)->Apply(linkSpeeds);
BENCHMARK(SingleChannelShort)->Apply(linkSpeeds);
BENCHMARK(SingleChannelLong)->Apply(linkSpeeds);
BENCHMARK(CaptureStatePoll)->Apply(linkSpeeds);
BENCHMARK(MemcpyOfTheStream)->ArgName("recordLength")->Arg(0)->Arg(3)->MeasureProcessCPUTime();
