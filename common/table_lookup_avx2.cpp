// 32 lookups side by side with AVX2: a byte table is cut into sixteen-entry
// pieces, each looked up by a byte shuffle on the index's low four bits, and
// the pieces are narrowed down to one by blends on the index's higher bits.
// The build's baseline is SSE2, so the functions are compiled for AVX2 by a
// target region and run only where the processor has it.
#include "common/table_lookup_per_isa.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>

#include "common/avx2_region_begin.h"

namespace scope::lookup::kernels {
namespace {

constexpr std::size_t kLanes = 32;  // bytes of a register

// `pieces` sixteen-entry pieces of a byte table, each in both halves of a
// register, as the in-lane shuffle needs them.
template <std::size_t Pieces>
struct BytePieces {
    __m256i piece[Pieces];
    explicit BytePieces(const uint8_t *bytes) {
        for (std::size_t p = 0; p < Pieces; ++p)
            piece[p] = _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + 16 * p)));
    }
};

// The entry of each index byte, from its low 4 + log2(Pieces) bits.
template <std::size_t Pieces>
__m256i lookupPieces(const BytePieces<Pieces> &table, __m256i index) {
    const __m256i nibble = _mm256_and_si256(index, _mm256_set1_epi8(0x0F));
    __m256i level[Pieces];
    for (std::size_t p = 0; p < Pieces; ++p) level[p] = _mm256_shuffle_epi8(table.piece[p], nibble);
    // Bit 4 + b of each index byte, moved to the byte's top bit, picks
    // between pieces 2m and 2m + 1 of the level.
    std::size_t count = Pieces;
    for (int bit = 4; count > 1; ++bit, count /= 2) {
        const __m256i choose = _mm256_slli_epi16(index, 7 - bit);
        for (std::size_t m = 0; m < count / 2; ++m)
            level[m] = _mm256_blendv_epi8(level[2 * m], level[2 * m + 1], choose);
    }
    return level[0];
}

using Byte256 = BytePieces<16>;

// The low (shift 0) or high (shift 8) bytes of a word table.
Byte256 planeOf(const WordTable &table, unsigned shift) {
    uint8_t bytes[256];
    for (std::size_t v = 0; v < 256; ++v) bytes[v] = static_cast<uint8_t>(table[v] >> shift);
    return Byte256(bytes);
}

// The 32 bytes of two registers of words, each word's low byte, in order.
__m256i lowBytesOf(__m256i a, __m256i b) {
    const __m256i mask = _mm256_set1_epi16(0x00FF);
    const __m256i packed =
        _mm256_packus_epi16(_mm256_and_si256(a, mask), _mm256_and_si256(b, mask));
    return _mm256_permute4x64_epi64(packed, 0xD8);  // the lanes back in order
}

// Stores the 32 words made of the bytes `low` and `high`.
void storeWords(uint16_t *out, __m256i low, __m256i high) {
    const __m256i first = _mm256_unpacklo_epi8(low, high);   // words 0-7, 16-23
    const __m256i second = _mm256_unpackhi_epi8(low, high);  // words 8-15, 24-31
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out),
                        _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 16),
                        _mm256_permute2x128_si256(first, second, 0x31));
}

__m256i loadWords(const uint16_t *from) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from));
}

// The words whose lanes are set in `inside` get `looked`, the others keep
// `word`.
void storeBlend(uint16_t *to, __m256i word, __m256i looked, __m256i inside) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(to), _mm256_blendv_epi8(word, looked, inside));
}

// Hands each of the 32 words whose lanes are clear in in0 and in1 to
// `outside`.
void fixOutside(uint16_t *words, __m256i in0, __m256i in1, OutsideWord outside,
                const void *context) {
    // Two mask bits a word.
    const auto out0 = ~static_cast<uint32_t>(_mm256_movemask_epi8(in0));
    const auto out1 = ~static_cast<uint32_t>(_mm256_movemask_epi8(in1));
    for (uint64_t out = (uint64_t{out1} << 32 | out0) & 0x5555555555555555ull; out != 0;
         out &= out - 1) {
        const std::size_t at = static_cast<std::size_t>(__builtin_ctzll(out)) / 2;
        words[at] = outside(words[at], context);
    }
}

}  // namespace

const bool kAvx2Built = true;

void pairBytesAvx2(const uint16_t *pairs, std::size_t count, PairByte byte, const WordTable &table,
                   uint16_t *out) {
    const Byte256 low = planeOf(table, 0), high = planeOf(table, 8);
    const int shift = byte == PairByte::Low ? 0 : 8;
    std::size_t k = 0;
    for (; k + kLanes <= count; k += kLanes) {
        const __m256i a = _mm256_srli_epi16(loadWords(pairs + k), shift);
        const __m256i b = _mm256_srli_epi16(loadWords(pairs + k + 16), shift);
        const __m256i index = lowBytesOf(a, b);
        storeWords(out + k, lookupPieces(low, index), lookupPieces(high, index));
    }
    pairBytesPortable(pairs + k, count - k, byte, table, out + k);
}

// Four table planes a word: more shuffles than one lookup at a time costs.
void swappedWordsAvx2(const uint16_t *words, std::size_t pairs, const WordTable &oddTable,
                      const WordTable &evenTable, uint16_t *out) {
    swappedWordsPortable(words, pairs, oddTable, evenTable, out);
}

void wordsAvx2(uint16_t *words, std::size_t count, const WordTable &table, OutsideWord outside,
               const void *context) {
    const Byte256 low = planeOf(table, 0), high = planeOf(table, 8);
    // A word below 256 has its high byte clear.
    const __m256i highByte = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
    const __m256i zero = _mm256_setzero_si256();
    std::size_t k = 0;
    for (; k + kLanes <= count; k += kLanes) {
        const __m256i word0 = loadWords(words + k), word1 = loadWords(words + k + 16);
        const __m256i in0 = _mm256_cmpeq_epi16(_mm256_and_si256(word0, highByte), zero);
        const __m256i in1 = _mm256_cmpeq_epi16(_mm256_and_si256(word1, highByte), zero);
        const __m256i index = lowBytesOf(word0, word1);
        const __m256i lowBytes = lookupPieces(low, index), highBytes = lookupPieces(high, index);
        const __m256i first = _mm256_unpacklo_epi8(lowBytes, highBytes);
        const __m256i second = _mm256_unpackhi_epi8(lowBytes, highBytes);
        storeBlend(words + k, word0, _mm256_permute2x128_si256(first, second, 0x20), in0);
        storeBlend(words + k + 16, word1, _mm256_permute2x128_si256(first, second, 0x31), in1);
        fixOutside(words + k, in0, in1, outside, context);
    }
    wordsPortable(words + k, count - k, table, outside, context);
}

void signedWordsAvx2(uint16_t *words, std::size_t count, const ByteTable &table,
                     OutsideWord outside, const void *context) {
    const Byte256 lower(table.values.data());
    const BytePieces<4> beyond(table.values.data() + 256);  // entries 256-319
    const __m256i first = _mm256_set1_epi16(table.first);
    // Signed compares: an index below the table is negative, one far above it
    // too once it passes 32767, and neither is below `entries`.
    const __m256i entries = _mm256_set1_epi16(static_cast<int16_t>(table.entries));
    const __m256i none = _mm256_set1_epi16(-1);
    const __m256i lastByteEntry = _mm256_set1_epi16(255);
    std::size_t k = 0;
    for (; k + kLanes <= count; k += kLanes) {
        const __m256i word0 = loadWords(words + k), word1 = loadWords(words + k + 16);
        const __m256i at0 = _mm256_sub_epi16(word0, first);
        const __m256i at1 = _mm256_sub_epi16(word1, first);
        const __m256i in0 =
            _mm256_and_si256(_mm256_cmpgt_epi16(entries, at0), _mm256_cmpgt_epi16(at0, none));
        const __m256i in1 =
            _mm256_and_si256(_mm256_cmpgt_epi16(entries, at1), _mm256_cmpgt_epi16(at1, none));
        const __m256i index = lowBytesOf(at0, at1);
        const __m256i past =
            _mm256_permute4x64_epi64(_mm256_packs_epi16(_mm256_cmpgt_epi16(at0, lastByteEntry),
                                                        _mm256_cmpgt_epi16(at1, lastByteEntry)),
                                     0xD8);
        const __m256i value =
            _mm256_blendv_epi8(lookupPieces(lower, index), lookupPieces(beyond, index), past);
        const __m256i value0 = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(value));
        const __m256i value1 = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(value, 1));
        storeBlend(words + k, word0, value0, in0);
        storeBlend(words + k + 16, word1, value1, in1);
        fixOutside(words + k, in0, in1, outside, context);
    }
    signedWordsPortable(words + k, count - k, table, outside, context);
}

}  // namespace scope::lookup::kernels

#include "common/avx_region_end.h"

#else

namespace scope::lookup::kernels {

const bool kAvx2Built = false;

void pairBytesAvx2(const uint16_t *pairs, std::size_t count, PairByte byte, const WordTable &table,
                   uint16_t *out) {
    pairBytesPortable(pairs, count, byte, table, out);
}
void swappedWordsAvx2(const uint16_t *words, std::size_t pairs, const WordTable &oddTable,
                      const WordTable &evenTable, uint16_t *out) {
    swappedWordsPortable(words, pairs, oddTable, evenTable, out);
}
void wordsAvx2(uint16_t *words, std::size_t count, const WordTable &table, OutsideWord outside,
               const void *context) {
    wordsPortable(words, count, table, outside, context);
}
void signedWordsAvx2(uint16_t *words, std::size_t count, const ByteTable &table,
                     OutsideWord outside, const void *context) {
    signedWordsPortable(words, count, table, outside, context);
}

}  // namespace scope::lookup::kernels

#endif
