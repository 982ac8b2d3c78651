// The screen library's measurement set of both channels, as the viewer runs
// it a few times a second, on the signals whose period search works hardest
// (noise smoothed pass after pass) and on a clean one; beside a plain sum of
// the same samples.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "apps/screen/measurements.h"

namespace {

enum class Signal { CleanSine, NoisySine, Noise };

std::vector<uint16_t> samples(Signal signal, std::size_t length, uint32_t seed) {
    std::vector<uint16_t> out(length);
    uint32_t x = seed;
    for (std::size_t i = 0; i < length; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const double u = x / 2147483648.0 - 1;
        const double sine = std::sin(2 * std::numbers::pi * static_cast<double>(i) / 1000);
        const double count = signal == Signal::CleanSine   ? 127 + 64 * sine
                             : signal == Signal::NoisySine ? 127 + 64 * sine + 10 * u
                                                           : 127 + 60 * u;
        out[i] = static_cast<uint16_t>(std::floor(count + 0.5));
    }
    return out;
}

void bothChannels(benchmark::State &state) {
    const auto signal = static_cast<Signal>(state.range(0));
    const auto length = static_cast<std::size_t>(state.range(1));
    const std::vector<uint16_t> ch1 = samples(signal, length, 1), ch2 = samples(signal, length, 2);
    const std::array<std::optional<demo::ChannelSamples>, 2> channels{
        demo::ChannelSamples{ch1, 128, 0.5}, demo::ChannelSamples{ch2, 128, 0.5}};
    for (auto _ : state) benchmark::DoNotOptimize(demo::measureChannels(channels, 1e6));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(2 * length));
}
BENCHMARK(bothChannels)
    ->ArgNames({"signal", "samples"})
    ->ArgsProduct({{0, 1, 2}, {10000, 32766}})
    ->Unit(benchmark::kMicrosecond);

void plainSum(benchmark::State &state) {
    const std::vector<uint16_t> ch1 = samples(Signal::Noise, 32766, 1);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const uint16_t s : ch1) sum += s;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ch1.size()));
}
BENCHMARK(plainSum)->Unit(benchmark::kMicrosecond);

}  // namespace
