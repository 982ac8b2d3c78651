/*
 * Picks the widest block reduction that this build contains and the processor can run, and passes
 * a window's blocks to the kernel the caller names.
 */
#include "scopekit/display/decimation_block_dispatch.h"

#include "common/processor.h"
#include "scopekit/display/decimation_block_per_isa.h"

namespace scope::display {

bool decimationKernelAvailable(DecimationKernel kernel) {
    switch (kernel) {
    case DecimationKernel::Portable: return true;
    case DecimationKernel::Avx2: return kDecimationAvx2Built && processorHasAvx2();
    }
    return false;
}

DecimationKernel fastestDecimationKernel() {
    if (decimationKernelAvailable(DecimationKernel::Avx2)) return DecimationKernel::Avx2;
    return DecimationKernel::Portable;
}

void decimateBlocks(DecimationKernel kernel, const uint16_t *window, uint32_t blockLength,
                    uint32_t blocks, uint16_t *trace) {
    // Availability is not checked here, so the caller must have asked first; a value that matches
    // no case ends in the portable kernel.
    switch (kernel) {
    case DecimationKernel::Avx2: return decimateBlocksAvx2(window, blockLength, blocks, trace);
    case DecimationKernel::Portable: break;
    }
    decimateBlocksPortable(window, blockLength, blocks, trace);
}

}  // namespace scope::display
