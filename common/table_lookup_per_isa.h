#pragma once
// The kernels behind the table lookups, one set per instruction set; only
// table_lookup_dispatch.cpp calls them, after checking lookupKernelAvailable.
// A kernel that is not built for the compiler's target falls back to the
// portable one (and reports itself as not built).

#include "common/table_lookup_dispatch.h"

namespace scope::lookup::kernels {

void pairBytesPortable(const uint16_t *pairs, std::size_t count, PairByte byte,
                       const WordTable &table, uint16_t *out);
void swappedWordsPortable(const uint16_t *words, std::size_t pairs, const WordTable &oddTable,
                          const WordTable &evenTable, uint16_t *out);
void wordsPortable(uint16_t *words, std::size_t count, const WordTable &table, OutsideWord outside,
                   const void *context);
void signedWordsPortable(uint16_t *words, std::size_t count, const ByteTable &table,
                         OutsideWord outside, const void *context);

extern const bool kAvx512VbmiBuilt;
void pairBytesAvx512Vbmi(const uint16_t *pairs, std::size_t count, PairByte byte,
                         const WordTable &table, uint16_t *out);
void swappedWordsAvx512Vbmi(const uint16_t *words, std::size_t pairs, const WordTable &oddTable,
                            const WordTable &evenTable, uint16_t *out);
void wordsAvx512Vbmi(uint16_t *words, std::size_t count, const WordTable &table,
                     OutsideWord outside, const void *context);
void signedWordsAvx512Vbmi(uint16_t *words, std::size_t count, const ByteTable &table,
                           OutsideWord outside, const void *context);

}  // namespace scope::lookup::kernels
