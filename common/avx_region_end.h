// Closes the region that common/avx_region_begin.h, avx2_region_begin.h or
// avx512_region_begin.h opened.
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
