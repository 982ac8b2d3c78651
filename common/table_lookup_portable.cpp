// The table lookups one value at a time, for any processor; the other
// kernels finish their last, partial stretch with these.
#include "common/table_lookup_per_isa.h"

namespace scope::lookup::kernels {

void pairBytesPortable(const uint16_t *pairs, std::size_t count, PairByte byte,
                       const WordTable &table, uint16_t *out) {
    const unsigned shift = byte == PairByte::Low ? 0 : 8;
    for (std::size_t k = 0; k < count; ++k) out[k] = table[(pairs[k] >> shift) & 0xFFu];
}

void swappedWordsPortable(const uint16_t *words, std::size_t pairs, const WordTable &oddTable,
                          const WordTable &evenTable, uint16_t *out) {
    for (std::size_t k = 0; k < pairs; ++k) {
        out[2 * k] = oddTable[words[2 * k + 1] & 0xFFu];
        out[2 * k + 1] = evenTable[words[2 * k] & 0xFFu];
    }
}

void wordsPortable(uint16_t *words, std::size_t count, const WordTable &table, OutsideWord outside,
                   const void *context) {
    for (std::size_t k = 0; k < count; ++k)
        words[k] = words[k] < table.size() ? table[words[k]] : outside(words[k], context);
}

void signedWordsPortable(uint16_t *words, std::size_t count, const ByteTable &table,
                         OutsideWord outside, const void *context) {
    for (std::size_t k = 0; k < count; ++k) {
        // Unsigned, so that a word below the table lands far above it.
        const auto at = static_cast<uint16_t>(static_cast<int16_t>(words[k]) - table.first);
        words[k] = at < table.entries ? table.values[at] : outside(words[k], context);
    }
}

}  // namespace scope::lookup::kernels
