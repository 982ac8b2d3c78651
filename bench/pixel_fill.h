#pragma once
// A fill of 32-bit pixels at the speed of memset. A pixel whose four bytes are
// equal is a byte fill, memset itself. Any other pixel goes, on x86, through
// the string store that memset uses for large blocks (`rep stos`, one 32-bit
// unit at a time), which the processor runs as wide stores; the C library's
// wide-character fill and vector loops of ordinary or non-temporal stores
// measure slower on big images. Elsewhere, a plain loop.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bench {

inline void fillPixels(uint32_t *pixels, std::size_t count, uint32_t value) {
    const auto low = static_cast<unsigned char>(value);
    if (value == low * 0x01010101u) {
        std::memset(pixels, low, count * sizeof(uint32_t));
        return;
    }
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    asm volatile("rep stosl" : "+D"(pixels), "+c"(count) : "a"(value) : "memory");
#else
    for (std::size_t i = 0; i < count; ++i) pixels[i] = value;
#endif
}

}  // namespace bench
