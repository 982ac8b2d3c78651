#pragma once
// The butterfly passes of every kernel, written once over a lane type: the
// kernel files include this after their lane type, the AVX one inside its
// target region so that the instantiations take its instruction set. Nothing
// here may be used outside those files.
//
// The stages run in an order that keeps the data in cache while giving every
// point the very operations of the plain loops: two stages fused into one
// pass (a butterfly of the second stage takes the two results of the first
// that it would have read), and once the blocks of a stage fit the first-level
// cache, each block runs its remaining stages before the next block starts.
// Butterflies of one stage touch disjoint pairs, so neither order changes any
// value. The stages of half span 2 and 1, and where the others are odd in
// number the one of span 4 too, are left to each vector kernel's last pass,
// which runs them together with the reordering.
//
// A lane type L provides V, width (1, 2 or 4), load, store, broadcast, add,
// sub, mul, sqrt, div, and for a width above 1 evens(a, b), the even lanes of
// a followed by those of b.

#include <bit>
#include <cstdint>

#include "scopelink/spectrum/fft_kernel_per_isa.h"

// The small helpers of the passes must inline into them: a vector pair
// returned from a call goes through memory.
#if defined(__GNUC__)
#define SCOPE_FFT_INLINE [[gnu::always_inline]] inline
#else
#define SCOPE_FFT_INLINE inline
#endif

namespace scope::spectrum::kernels {

// Blocks of at most this many points (16 KiB of data) finish their stages
// one after the other.
inline constexpr uint32_t kCachedBlockPoints = 1024;

template <class L>
struct Stages {
    using V = typename L::V;

    struct Values {
        V re;
        V im;
    };

    SCOPE_FFT_INLINE static Values load(const double *re, const double *im) {
        return {L::load(re), L::load(im)};
    }
    SCOPE_FFT_INLINE static void store(double *re, double *im, Values v) {
        L::store(re, v.re);
        L::store(im, v.im);
    }
    SCOPE_FFT_INLINE static Values plus(Values a, Values b) {
        return {L::add(a.re, b.re), L::add(a.im, b.im)};
    }
    SCOPE_FFT_INLINE static Values minus(Values a, Values b) {
        return {L::sub(a.re, b.re), L::sub(a.im, b.im)};
    }
    // (a + bi)(c + di) = (ac - bd) + (ad + bc)i, lane by lane.
    SCOPE_FFT_INLINE static Values times(Values a, Values b) {
        return {L::sub(L::mul(a.re, b.re), L::mul(a.im, b.im)),
                L::add(L::mul(a.re, b.im), L::mul(a.im, b.re))};
    }

    // One stage of half span `half` (a multiple of the width) over `length`
    // points.
    static void single(SplitComplex data, uint32_t length, uint32_t half, ConstSplitComplex t) {
        for (uint32_t block = 0; block < length; block += 2 * half) {
            double *re = data.re + block;
            double *im = data.im + block;
            for (uint32_t j = 0; j < half; j += L::width) {
                const Values a = load(re + j, im + j);
                const Values d = load(re + half + j, im + half + j);
                store(re + j, im + j, plus(a, d));
                store(re + half + j, im + half + j, times(minus(a, d), load(t.re + j, t.im + j)));
            }
        }
    }

    // The stages of half span `half` and half / 2 (a multiple of the width)
    // in one pass: points 0, q, 2q, 3q from j of each block (q = half / 2),
    // (0, 2q) with t[j] and (q, 3q) with t[j + q], then (0, q) and (2q, 3q)
    // with u[j].
    static void pair(SplitComplex data, uint32_t length, uint32_t half, ConstSplitComplex t,
                     ConstSplitComplex u) {
        const uint32_t q = half / 2;
        for (uint32_t block = 0; block < length; block += 2 * half) {
            double *re = data.re + block;
            double *im = data.im + block;
            for (uint32_t j = 0; j < q; j += L::width) {
                const Values x0 = load(re + j, im + j);
                const Values x1 = load(re + q + j, im + q + j);
                const Values x2 = load(re + 2 * q + j, im + 2 * q + j);
                const Values x3 = load(re + 3 * q + j, im + 3 * q + j);
                const Values y0 = plus(x0, x2);
                const Values y2 = times(minus(x0, x2), load(t.re + j, t.im + j));
                const Values y1 = plus(x1, x3);
                const Values y3 = times(minus(x1, x3), load(t.re + q + j, t.im + q + j));
                const Values tu = load(u.re + j, u.im + j);
                store(re + j, im + j, plus(y0, y1));
                store(re + q + j, im + q + j, times(minus(y0, y1), tu));
                store(re + 2 * q + j, im + 2 * q + j, plus(y2, y3));
                store(re + 3 * q + j, im + 3 * q + j, times(minus(y2, y3), tu));
            }
        }
    }

    // The twiddles of the stages of half span count / 2 down to 4, each the
    // even entries of the one before, copied into `scratch` (room for count).
    static StageTwiddles stageTwiddles(ConstSplitComplex twiddles, uint32_t count,
                                       SplitComplex scratch) {
        StageTwiddles stages{};
        stages.byLog2Half[std::countr_zero(count)] = twiddles;
        ConstSplitComplex from = twiddles;
        for (uint32_t half = count / 2; half >= 4; half /= 2) {
            const SplitComplex to = scratch;
            evenEntries(from.re, half, to.re);
            evenEntries(from.im, half, to.im);
            stages.byLog2Half[std::countr_zero(half)] = {to.re, to.im};
            from = {to.re, to.im};
            scratch = {scratch.re + half, scratch.im + half};
        }
        return stages;
    }

    // to[j] = from[2j] for j < count (a multiple of the width).
    static void evenEntries(const double *from, uint32_t count, double *to) {
        if constexpr (L::width == 1) {
            for (uint32_t j = 0; j < count; ++j) to[j] = from[2 * j];
        } else {
            for (uint32_t j = 0; j < count; j += L::width)
                L::store(to + j, L::evens(L::load(from + 2 * j), L::load(from + 2 * j + L::width)));
        }
    }

    // The stages from half span `half` down to `lowest` over `length` points.
    static void stagesDownTo(uint32_t lowest, SplitComplex data, uint32_t length, uint32_t half,
                             const StageTwiddles &stages) {
        for (; half >= 2 * lowest; half /= 4)
            pair(data, length, half, stages.of(half), stages.of(half / 2));
        if (half == lowest) single(data, length, half, stages.of(half));
    }

    // The stages of half span 2^(bits-1) down to `lowest` (4 or more) over
    // 2^bits points.
    static void run(SplitComplex data, uint32_t bits, uint32_t lowest,
                    const StageTwiddles &stages) {
        const uint32_t length = 1u << bits;
        uint32_t half = length / 2;
        for (; 2 * half > kCachedBlockPoints; half /= 4)
            pair(data, length, half, stages.of(half), stages.of(half / 2));
        const uint32_t block = 2 * half;
        for (uint32_t start = 0; start < length; start += block)
            stagesDownTo(lowest, {data.re + start, data.im + start}, block, half, stages);
    }

    // output[i] = sqrt(re^2 + im^2) / norm; `count` a multiple of the width.
    static void magnitudes(ConstSplitComplex values, uint32_t count, double norm, double *output) {
        const V divisor = L::broadcast(norm);
        for (uint32_t i = 0; i < count; i += L::width) {
            const V re = L::load(values.re + i);
            const V im = L::load(values.im + i);
            L::store(output + i, L::div(L::sqrt(L::add(L::mul(re, re), L::mul(im, im))), divisor));
        }
    }
};

// The last pass takes the stage of span 4 where the stages down to it are
// odd in number, so that pairs cover all the others.
constexpr bool lastPassTakesSpanFour(uint32_t bits) { return bits % 2 == 1; }

// The last pass of the vector kernels walks the first half's results in
// tiles. Result i = (a, m, c), a its top and c its low 3 bits, stands at the
// bit reversal (rev c, rev m, rev a): for one m, the results of every c and
// every a below 4 (i below half) come from the even points of 8 lines of 8
// points, one line per c, and go to 4 runs of 8, one per a. Needs bits >= 6.
struct ReorderTiles {
    static constexpr uint32_t kBits = 3;
    static constexpr uint32_t kPoints = 8;
    static constexpr uint32_t kMinimumBits = 2 * kBits;

    uint32_t middleBits;
    uint32_t topShift;

    explicit ReorderTiles(uint32_t bits) : middleBits(bits - 2 * kBits), topShift(bits - kBits) {}

    uint32_t count() const { return 1u << middleBits; }
    // The first point of the line of c in tile m.
    uint32_t line(uint32_t m, uint32_t c) const {
        return reversed(c, kBits) << topShift | reversed(m, middleBits) << kBits;
    }
    // The first result of the run of a in tile m.
    uint32_t run(uint32_t m, uint32_t a) const { return a << topShift | m << kBits; }
};

}  // namespace scope::spectrum::kernels
