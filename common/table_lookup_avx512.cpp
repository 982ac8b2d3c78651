// 64 lookups side by side with AVX-512's byte permutes: a 256-entry byte
// table is four registers, looked up by two 128-byte permutes and a blend on
// the index's top bit. A word table is two such byte tables, one per half of
// its words. The build's baseline is SSE2, so the functions are compiled for
// AVX-512 by a target region and run only where the processor has it.
#include <algorithm>

#include "common/table_lookup_per_isa.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>

#include "common/avx512_region_begin.h"

namespace scope::lookup::kernels {
namespace {

constexpr std::size_t kLanes = 64;  // bytes of a register

// A byte table of 256 entries in four registers: entries 0-63, 64-127, ...
struct BytePlanes {
    __m512i part[4];
};

// The low (shift 0) or high (shift 8) bytes of a word table.
BytePlanes planeOf(const WordTable &table, unsigned shift) {
    alignas(64) uint8_t bytes[256];
    for (std::size_t v = 0; v < 256; ++v) bytes[v] = static_cast<uint8_t>(table[v] >> shift);
    BytePlanes planes;
    for (std::size_t p = 0; p < 4; ++p) planes.part[p] = _mm512_load_si512(bytes + 64 * p);
    return planes;
}

__m512i lookup256(const BytePlanes &table, __m512i index) {
    const __m512i lower = _mm512_permutex2var_epi8(table.part[0], index, table.part[1]);
    const __m512i upper = _mm512_permutex2var_epi8(table.part[2], index, table.part[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), lower, upper);
}

// Byte k of the result is byte first + step x k of the 128 bytes of a and b.
__m512i byteSelection(unsigned first, unsigned step) {
    alignas(64) uint8_t at[kLanes];
    for (unsigned k = 0; k < kLanes; ++k) at[k] = static_cast<uint8_t>((first + step * k) & 127u);
    return _mm512_load_si512(at);
}

// Words 32 x half to 32 x half + 31 made of the low bytes `low` and the
// high bytes `high`.
__m512i interleaving(unsigned half) {
    alignas(64) uint8_t at[kLanes];
    for (unsigned k = 0; k < kLanes / 2; ++k) {
        at[2 * k] = static_cast<uint8_t>(32 * half + k);
        at[2 * k + 1] = static_cast<uint8_t>(64 + 32 * half + k);
    }
    return _mm512_load_si512(at);
}

struct WordPlanes {
    BytePlanes low;
    BytePlanes high;
    explicit WordPlanes(const WordTable &table) : low(planeOf(table, 0)), high(planeOf(table, 8)) {}
};

// Stores the 64 words made of the bytes `low` and `high`.
void storeWords(uint16_t *out, __m512i low, __m512i high, __m512i firstHalf, __m512i secondHalf) {
    _mm512_storeu_si512(out, _mm512_permutex2var_epi8(low, firstHalf, high));
    _mm512_storeu_si512(out + 32, _mm512_permutex2var_epi8(low, secondHalf, high));
}

}  // namespace

const bool kAvx512VbmiBuilt = true;

void pairBytesAvx512Vbmi(const uint16_t *pairs, std::size_t count, PairByte byte,
                         const WordTable &table, uint16_t *out) {
    const WordPlanes planes(table);
    const __m512i select = byteSelection(byte == PairByte::Low ? 0 : 1, 2);
    const __m512i firstHalf = interleaving(0), secondHalf = interleaving(1);
    std::size_t k = 0;
    for (; k + kLanes <= count; k += kLanes) {
        const __m512i a = _mm512_loadu_si512(pairs + k);
        const __m512i b = _mm512_loadu_si512(pairs + k + 32);
        const __m512i index = _mm512_permutex2var_epi8(a, select, b);
        storeWords(out + k, lookup256(planes.low, index), lookup256(planes.high, index), firstHalf,
                   secondHalf);
    }
    pairBytesPortable(pairs + k, count - k, byte, table, out + k);
}

void swappedWordsAvx512Vbmi(const uint16_t *words, std::size_t pairs, const WordTable &oddTable,
                            const WordTable &evenTable, uint16_t *out) {
    const WordPlanes fromOdd(oddTable), fromEven(evenTable);
    // Index byte 2k is the low byte of word 2k + 1, looked up in oddTable;
    // byte 2k + 1 that of word 2k, in evenTable.
    alignas(64) uint8_t turned[kLanes];
    for (unsigned j = 0; j < kLanes; ++j) turned[j] = static_cast<uint8_t>(2 * (j ^ 1u) & 127u);
    const __m512i turnedBytes = _mm512_load_si512(turned);
    const __mmask64 even = 0xAAAAAAAAAAAAAAAAull;  // the result bytes from even words
    const __m512i firstHalf = interleaving(0), secondHalf = interleaving(1);
    std::size_t k = 0;
    for (; k + kLanes / 2 <= pairs; k += kLanes / 2) {
        const __m512i a = _mm512_loadu_si512(words + 2 * k);
        const __m512i b = _mm512_loadu_si512(words + 2 * k + 32);
        const __m512i index = _mm512_permutex2var_epi8(a, turnedBytes, b);
        const __m512i low = _mm512_mask_blend_epi8(even, lookup256(fromOdd.low, index),
                                                   lookup256(fromEven.low, index));
        const __m512i high = _mm512_mask_blend_epi8(even, lookup256(fromOdd.high, index),
                                                    lookup256(fromEven.high, index));
        storeWords(out + 2 * k, low, high, firstHalf, secondHalf);
    }
    swappedWordsPortable(words + 2 * k, pairs - k, oddTable, evenTable, out + 2 * k);
}

void wordsAvx512Vbmi(uint16_t *words, std::size_t count, const WordTable &table,
                     OutsideWord outside, const void *context) {
    const WordPlanes planes(table);
    const __m512i lowBytes = byteSelection(0, 2);
    const __m512i firstHalf = interleaving(0), secondHalf = interleaving(1);
    const __m512i entries = _mm512_set1_epi16(256);
    std::size_t k = 0;
    for (; k + kLanes <= count; k += kLanes) {
        const __m512i a = _mm512_loadu_si512(words + k);
        const __m512i b = _mm512_loadu_si512(words + k + 32);
        const __mmask32 inA = _mm512_cmplt_epu16_mask(a, entries);
        const __mmask32 inB = _mm512_cmplt_epu16_mask(b, entries);
        const __m512i index = _mm512_permutex2var_epi8(a, lowBytes, b);
        const __m512i low = lookup256(planes.low, index), high = lookup256(planes.high, index);
        _mm512_mask_storeu_epi16(words + k, inA, _mm512_permutex2var_epi8(low, firstHalf, high));
        _mm512_mask_storeu_epi16(words + k + 32, inB,
                                 _mm512_permutex2var_epi8(low, secondHalf, high));
        for (uint64_t out = ~(uint64_t{inB} << 32 | inA); out != 0; out &= out - 1) {
            const std::size_t at = k + static_cast<std::size_t>(__builtin_ctzll(out));
            words[at] = outside(words[at], context);
        }
    }
    wordsPortable(words + k, count - k, table, outside, context);
}

void signedWordsAvx512Vbmi(uint16_t *words, std::size_t count, const ByteTable &table,
                           OutsideWord outside, const void *context) {
    alignas(64) uint8_t values[ByteTable::kCapacity];
    std::copy(table.values.begin(), table.values.end(), values);
    const BytePlanes lower{{_mm512_load_si512(values), _mm512_load_si512(values + 64),
                            _mm512_load_si512(values + 128), _mm512_load_si512(values + 192)}};
    const __m512i beyond = _mm512_load_si512(values + 256);  // entries 256-319
    const __m512i first = _mm512_set1_epi16(table.first);
    const __m512i entries = _mm512_set1_epi16(static_cast<int16_t>(table.entries));
    const __m512i byteEntries = _mm512_set1_epi16(256);
    const __m512i lowBytes = byteSelection(0, 2);
    const __m512i firstHalf = interleaving(0), secondHalf = interleaving(1);
    const __m512i zero = _mm512_setzero_si512();
    std::size_t k = 0;
    for (; k + kLanes <= count; k += kLanes) {
        const __m512i at0 = _mm512_sub_epi16(_mm512_loadu_si512(words + k), first);
        const __m512i at1 = _mm512_sub_epi16(_mm512_loadu_si512(words + k + 32), first);
        const __mmask32 in0 = _mm512_cmplt_epu16_mask(at0, entries);
        const __mmask32 in1 = _mm512_cmplt_epu16_mask(at1, entries);
        const __mmask64 past256 = _mm512_kunpackd(_mm512_cmpge_epu16_mask(at1, byteEntries),
                                                  _mm512_cmpge_epu16_mask(at0, byteEntries));
        const __m512i index = _mm512_permutex2var_epi8(at0, lowBytes, at1);
        // (The masked form spares GCC's false alarm about the unmasked one's
        // undefined source.)
        const __m512i value =
            _mm512_mask_blend_epi8(past256, lookup256(lower, index),
                                   _mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, beyond));
        _mm512_mask_storeu_epi16(words + k, in0, _mm512_permutex2var_epi8(value, firstHalf, zero));
        _mm512_mask_storeu_epi16(words + k + 32, in1,
                                 _mm512_permutex2var_epi8(value, secondHalf, zero));
        for (uint64_t out = ~(uint64_t{in1} << 32 | in0); out != 0; out &= out - 1) {
            const std::size_t at = k + static_cast<std::size_t>(__builtin_ctzll(out));
            words[at] = outside(words[at], context);
        }
    }
    signedWordsPortable(words + k, count - k, table, outside, context);
}

}  // namespace scope::lookup::kernels

#include "common/avx_region_end.h"

#else

namespace scope::lookup::kernels {

const bool kAvx512VbmiBuilt = false;

void pairBytesAvx512Vbmi(const uint16_t *pairs, std::size_t count, PairByte byte,
                         const WordTable &table, uint16_t *out) {
    pairBytesPortable(pairs, count, byte, table, out);
}
void swappedWordsAvx512Vbmi(const uint16_t *words, std::size_t pairs, const WordTable &oddTable,
                            const WordTable &evenTable, uint16_t *out) {
    swappedWordsPortable(words, pairs, oddTable, evenTable, out);
}
void wordsAvx512Vbmi(uint16_t *words, std::size_t count, const WordTable &table,
                     OutsideWord outside, const void *context) {
    wordsPortable(words, count, table, outside, context);
}
void signedWordsAvx512Vbmi(uint16_t *words, std::size_t count, const ByteTable &table,
                           OutsideWord outside, const void *context) {
    signedWordsPortable(words, count, table, outside, context);
}

}  // namespace scope::lookup::kernels

#endif
