// Opens a region of code compiled for AVX-512 with the byte and word
// instructions and the byte permutes (F, BW, VBMI), in a file whose baseline
// is SSE2, as common/avx_region_begin.h does for AVX. Close it with
// common/avx_region_end.h.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vbmi"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vbmi")
#endif
