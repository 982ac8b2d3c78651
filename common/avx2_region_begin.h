// Opens a region of code compiled for AVX2 (without fused multiply-add), in a
// file whose baseline is SSE2, as common/avx_region_begin.h does for AVX.
// Close it with common/avx_region_end.h.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
