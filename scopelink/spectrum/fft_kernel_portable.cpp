// One butterfly at a time in plain C++, for any processor and for the
// transforms too short for the vector kernels.
#include <cmath>

#include "scopelink/spectrum/fft_kernel_per_isa.h"
#include "scopelink/spectrum/fft_stages.h"

namespace scope::spectrum::kernels {
namespace {

struct ScalarLanes {
    using V = double;
    static constexpr uint32_t width = 1;
    static V load(const double *from) { return *from; }
    static void store(double *to, V v) { *to = v; }
    static V broadcast(double value) { return value; }
    static V add(V a, V b) { return a + b; }
    static V sub(V a, V b) { return a - b; }
    static V mul(V a, V b) { return a * b; }
    static V sqrt(V a) { return std::sqrt(a); }
    static V div(V a, V b) { return a / b; }
};

using ScalarStages = Stages<ScalarLanes>;

}  // namespace

void transformPortable(SplitComplex data, uint32_t bits, ConstSplitComplex twiddles,
                       SplitComplex first) {
    const uint32_t half = 1u << (bits - 1);
    const LastStagesTwiddles last = lastStagesTwiddles(twiddles, half);
    ScalarStages::run(data, bits, 4, ScalarStages::stageTwiddles(twiddles, half, first));
    if (bits >= 2) ScalarStages::single(data, 1u << bits, 2, {last.twoRe, last.twoIm});
    // The last stage's sums at the even points, each taken where its bin
    // stands in natural order.
    for (uint32_t i = 0; i < half; ++i) {
        const uint32_t from = reversed(i, bits);
        first.re[i] = data.re[from] + data.re[from + 1];
        first.im[i] = data.im[from] + data.im[from + 1];
    }
}

void magnitudesPortable(ConstSplitComplex values, uint32_t count, double norm, double *output) {
    ScalarStages::magnitudes(values, count, norm, output);
}

}  // namespace scope::spectrum::kernels
