#pragma once
// What the processor the code runs on offers beyond the build's baseline.

namespace scope {

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))

// Each feature is checked once; the checks include the operating system's
// support of the wider registers.
inline bool processorHasAvx() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return has;
}

inline bool processorHasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// AVX-512 with the byte and word instructions and the byte permutes.
inline bool processorHasAvx512Vbmi() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
               __builtin_cpu_supports("avx512vbmi") != 0;
    }();
    return has;
}

#else

// Not x86: none of them.
inline bool processorHasAvx() { return false; }
inline bool processorHasAvx2() { return false; }
inline bool processorHasAvx512Vbmi() { return false; }

#endif

}  // namespace scope
