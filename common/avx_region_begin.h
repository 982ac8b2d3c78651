// Opens a region of code compiled for AVX (and nothing beyond it: no fused
// multiply-add), in a file whose baseline is SSE2. Include it after every
// other header, where the compiler targets x86, and close the region with
// common/avx_region_end.h. No include guard: each file opens its own region.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif
