#pragma once
// Table lookups over whole records, the passes that turn a record's bytes and
// words into stored values: the readout's placing of pairs and the calibrated
// scaling. Each kernel gives the same values; the widest one the processor
// has is chosen at run time.

#include <array>
#include <cstddef>
#include <cstdint>

namespace scope::lookup {

// Without byte permutes a vector lookup does not pay: one lookup at a time
// runs at about a sample a cycle, and neither AVX2's shuffles (sixteen-entry
// pieces narrowed by blends) nor its gathers came out ahead of it.
enum class LookupKernel : uint8_t {
    Portable,    // plain C++, any processor
    Avx512Vbmi,  // 64 lookups side by side from 128-byte permutes
};

// Built into this library and supported by the processor.
bool lookupKernelAvailable(LookupKernel kernel);
// The widest available kernel.
LookupKernel fastestLookupKernel();

// A stored word for each byte value.
using WordTable = std::array<uint16_t, 256>;

enum class PairByte : uint8_t { Low, High };

// out[k] = table[the low or high byte of pairs[k]], for k < count.
void lookupPairBytes(LookupKernel kernel, const uint16_t *pairs, std::size_t count, PairByte byte,
                     const WordTable &table, uint16_t *out);

// Words that each hold one byte, taken two by two, each pair turned around
// and each word looked up in its own table: out[2k] = oddTable[low byte of
// words[2k + 1]], out[2k + 1] = evenTable[low byte of words[2k]], k < pairs.
void lookupSwappedWords(LookupKernel kernel, const uint16_t *words, std::size_t pairs,
                        const WordTable &oddTable, const WordTable &evenTable, uint16_t *out);

// What a word beyond a table becomes; `context` is the caller's.
using OutsideWord = uint16_t (*)(uint16_t word, const void *context);

// Each of words[0, count) replaced by table[word] when it is below 256, by
// outside(word, context) otherwise.
void lookupWords(LookupKernel kernel, uint16_t *words, std::size_t count, const WordTable &table,
                 OutsideWord outside, const void *context);

// A stored byte for each of the signed words first to first + entries - 1.
struct ByteTable {
    static constexpr std::size_t kCapacity = 320;
    int16_t first = 0;
    uint16_t entries = 0;  // at most kCapacity
    std::array<uint8_t, kCapacity> values{};
};

// Each of words[0, count) replaced by the table value of the word taken as
// signed, or by outside(word, context) where the table has none.
void lookupSignedWords(LookupKernel kernel, uint16_t *words, std::size_t count,
                       const ByteTable &table, OutsideWord outside, const void *context);

}  // namespace scope::lookup
