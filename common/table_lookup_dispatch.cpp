/*
 * Routes each table lookup to the implementation named by the caller's LookupKernel value. A
 * caller normally asks fastestLookupKernel once and passes the answer to the lookups. These do not
 * test the processor again, so the kernel passed must be one that lookupKernelAvailable accepts.
 */
#include "common/table_lookup_dispatch.h"

#include "common/processor.h"
#include "common/table_lookup_per_isa.h"

namespace scope::lookup {

using namespace kernels;

bool lookupKernelAvailable(LookupKernel kernel) {
    switch (kernel) {
    case LookupKernel::Portable: return true;
    // Both are needed: the built flag tells that the function holds real AVX-512 code, the
    // processor check that its instructions can run here.
    case LookupKernel::Avx512Vbmi: return kAvx512VbmiBuilt && processorHasAvx512Vbmi();
    }
    // Reached only by a value outside the enumerators.
    return false;
}

LookupKernel fastestLookupKernel() {
    if (lookupKernelAvailable(LookupKernel::Avx512Vbmi)) return LookupKernel::Avx512Vbmi;
    return LookupKernel::Portable;
}

void lookupPairBytes(LookupKernel kernel, const uint16_t *pairs, std::size_t count, PairByte byte,
                     const WordTable &table, uint16_t *out) {
    switch (kernel) {
    case LookupKernel::Avx512Vbmi: return pairBytesAvx512Vbmi(pairs, count, byte, table, out);
    case LookupKernel::Portable: break;
    }
    pairBytesPortable(pairs, count, byte, table, out);
}

// `pairs` counts pairs, not words: with 100, the AVX-512 kernel takes 96 in three rounds of 32 and
// leaves 4 pairs, 8 words, to the portable one.
void lookupSwappedWords(LookupKernel kernel, const uint16_t *words, std::size_t pairs,
                        const WordTable &oddTable, const WordTable &evenTable, uint16_t *out) {
    switch (kernel) {
    case LookupKernel::Avx512Vbmi:
        return swappedWordsAvx512Vbmi(words, pairs, oddTable, evenTable, out);
    case LookupKernel::Portable: break;
    }
    swappedWordsPortable(words, pairs, oddTable, evenTable, out);
}

void lookupWords(LookupKernel kernel, uint16_t *words, std::size_t count, const WordTable &table,
                 OutsideWord outside, const void *context) {
    switch (kernel) {
    case LookupKernel::Avx512Vbmi: return wordsAvx512Vbmi(words, count, table, outside, context);
    case LookupKernel::Portable: break;
    }
    wordsPortable(words, count, table, outside, context);
}

// With first = -10 and entries = 300, word 0xFFF6 (-10) reads entry 0, while -11 wraps to index
// 65535 and goes to `outside`.
void lookupSignedWords(LookupKernel kernel, uint16_t *words, std::size_t count,
                       const ByteTable &table, OutsideWord outside, const void *context) {
    switch (kernel) {
    case LookupKernel::Avx512Vbmi:
        return signedWordsAvx512Vbmi(words, count, table, outside, context);
    case LookupKernel::Portable: break;
    }
    signedWordsPortable(words, count, table, outside, context);
}

}  // namespace scope::lookup
