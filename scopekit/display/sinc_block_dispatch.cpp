/*
 * Decides from build and processor support which kernel may run, and forwards each run to the one
 * named; sincRun does not check availability, so callers must do so before passing Avx.
 */
#include "scopekit/display/sinc_block_dispatch.h"

#include "common/processor.h"
#include "scopekit/display/sinc_block_per_isa.h"

namespace scope::display {

bool sincBlockKernelAvailable(SincBlockKernel kernel) {
    switch (kernel) {
    case SincBlockKernel::Portable: return true;
    case SincBlockKernel::Avx: return kSincAvxBuilt && processorHasAvx();
    }
    return false;
}

SincBlockKernel fastestSincBlockKernel() {
    if (sincBlockKernelAvailable(SincBlockKernel::Avx)) return SincBlockKernel::Avx;
    return SincBlockKernel::Portable;
}

void sincRun(SincBlockKernel kernel, const double *taps, const double *weights,
             std::size_t rowStride, std::size_t count, uint16_t *points) {
    switch (kernel) {
    case SincBlockKernel::Avx: return sincRunAvx(taps, weights, rowStride, count, points);
    case SincBlockKernel::Portable: break;
    }
    // Any value other than Avx ends up here, so the points are still written.
    sincRunPortable(taps, weights, rowStride, count, points);
}

}  // namespace scope::display
