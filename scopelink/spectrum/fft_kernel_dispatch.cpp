/*
 * Hands each transform and magnitude call to the kernel the caller names, and computes the
 * twiddles in one scalar routine. The calls do not test whether that kernel can run here, so the
 * choice has to come from fastestKernel or kernelAvailable first. rotateTwiddles must have filled
 * the factors before transformFirstHalf reads them.
 */
#include "scopelink/spectrum/fft_kernel_dispatch.h"

#include <cmath>

#include "common/processor.h"
#include "scopelink/spectrum/fft_kernel_per_isa.h"

namespace scope::spectrum {

bool kernelAvailable(Kernel kernel) {
    switch (kernel) {
    case Kernel::Portable: return true;
    case Kernel::Sse2: return kernels::kSse2Built;
    // The processor is asked only where the AVX code was compiled in.
    case Kernel::Avx: return kernels::kAvxBuilt && processorHasAvx();
    }
    return false;
}

Kernel fastestKernel() {
    if (kernelAvailable(Kernel::Avx)) return Kernel::Avx;
    if (kernelAvailable(Kernel::Sse2)) return Kernel::Sse2;
    return Kernel::Portable;
}

void rotateTwiddles(uint32_t count, SplitComplex twiddles) {
    twiddles.re[0] = 1.0;
    twiddles.im[0] = 0.0;
    // A transform of two points has a single factor, so there is no t[1] to write.
    if (count < 2) return;
    const double phi = 4.0 * std::atan(1.0) / static_cast<double>(count);
    const double c = std::cos(phi);
    const double s = -std::sin(phi);
    twiddles.re[1] = c;
    twiddles.im[1] = s;
    double re = c, im = s;
    for (uint32_t k = 2; k < count; ++k) {
        // Both parts are formed from the old pair before either is replaced. For count = 4, c =
        // 0.7071 and s = -0.7071 give t[2] = (0, -1) up to rounding.
        const double nextRe = re * c - im * s;
        const double nextIm = re * s + im * c;
        re = nextRe;
        im = nextIm;
        twiddles.re[k] = re;
        twiddles.im[k] = im;
    }
}

void transformFirstHalf(Kernel kernel, SplitComplex data, uint32_t bits, ConstSplitComplex twiddles,
                        SplitComplex first) {
    switch (kernel) {
    case Kernel::Sse2: return kernels::transformSse2(data, bits, twiddles, first);
    case Kernel::Avx: return kernels::transformAvx(data, bits, twiddles, first);
    case Kernel::Portable: break;
    }
    kernels::transformPortable(data, bits, twiddles, first);
}

void magnitudes(Kernel kernel, ConstSplitComplex values, uint32_t count, double norm,
                double *output) {
    switch (kernel) {
    case Kernel::Sse2: return kernels::magnitudesSse2(values, count, norm, output);
    case Kernel::Avx: return kernels::magnitudesAvx(values, count, norm, output);
    case Kernel::Portable: break;
    }
    kernels::magnitudesPortable(values, count, norm, output);
}

}  // namespace scope::spectrum
