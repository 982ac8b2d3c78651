#pragma once
// What the processor the code runs on offers beyond the build's baseline.

namespace scope {

// AVX (four doubles side by side), checked once; false where the compiler
// does not target x86.
inline bool processorHasAvx() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    static const bool hasAvx = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return hasAvx;
#else
    return false;
#endif
}

}  // namespace scope
