#pragma once
// The decimation kernels' interface: which kernels there are, which one may
// run here, and the call that reduces a window's blocks with the one chosen.
//
// Each block of blockLength samples becomes two trace values: its lowest and
// its highest, in the order in which they first occur (the highest first
// where they are equal). Every kernel gives the same values.

#include <cstdint>

namespace scope::display {

enum class DecimationKernel : uint8_t {
    Portable,  // eight samples side by side in the compiler's vector type
    Avx2,      // sixteen side by side, chosen at run time where the processor has it
};

// Built into this library and supported by the processor.
bool decimationKernelAvailable(DecimationKernel kernel);
// The widest available kernel.
DecimationKernel fastestDecimationKernel();

// `blocks` blocks of `blockLength` (at least 1) samples from `window`, each
// to two values of `trace`.
void decimateBlocks(DecimationKernel kernel, const uint16_t *window, uint32_t blockLength,
                    uint32_t blocks, uint16_t *trace);

}  // namespace scope::display
