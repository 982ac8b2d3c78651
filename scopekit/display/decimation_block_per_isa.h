#pragma once
// The kernels behind decimateBlocks, one per instruction set; only
// decimation_block_dispatch.cpp calls them, after checking
// decimationKernelAvailable.

#include <cstdint>

#include "scopekit/display/decimation_block_dispatch.h"

namespace scope::display {

void decimateBlocksPortable(const uint16_t *window, uint32_t blockLength, uint32_t blocks,
                            uint16_t *trace);

// Sixteen samples side by side in AVX2. Built where the compiler targets x86
// (then kDecimationAvx2Built is true); call it only where the processor has
// AVX2.
extern const bool kDecimationAvx2Built;
void decimateBlocksAvx2(const uint16_t *window, uint32_t blockLength, uint32_t blocks,
                        uint16_t *trace);

}  // namespace scope::display
