// The table lookups of every kernel the processor can run against plain
// loops, bit for bit: lengths that leave every partial stretch, tables of
// random values, and words in, at the edges of and far outside the tables.
#include "common/table_lookup_dispatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace scope::test {
namespace {

using lookup::ByteTable;
using lookup::LookupKernel;
using lookup::PairByte;
using lookup::WordTable;

// Compares each lookup kernel with a plain loop written out in the test, on the same random tables
// and words. Each comparison test seeds its own generator, walks the lengths, computes the
// expected words once and then runs every available kernel on fresh output, so one kernel's result
// cannot hide another's fault. The pair and swapped lookups write to a separate buffer with a
// guard word behind it; the other two work in place and pass words outside the table to a
// callback. The last test checks which kernel is picked as the fastest.
constexpr LookupKernel kKernels[] = {LookupKernel::Portable, LookupKernel::Avx512Vbmi};

// Serves only the failure messages; the return after the switch is for a value that is no
// enumerator.
std::string nameOf(LookupKernel kernel) {
    switch (kernel) {
    case LookupKernel::Portable: return "portable";
    case LookupKernel::Avx512Vbmi: return "AVX-512 VBMI";
    }
    return "?";
}

// Up to two of the widest registers' worth and a partial one, then a record.
std::vector<std::size_t> lengths() {
    std::vector<std::size_t> all;
    // From 0, where nothing may be written, through every remainder a register of up to 64
    // elements can leave. Of the long ones, 10240 is a multiple of 64 and 32775 leaves 7 over.
    for (std::size_t n = 0; n <= 200; ++n) all.push_back(n);
    all.push_back(10240);
    all.push_back(32768 + 7);
    return all;
}

WordTable randomWordTable(std::mt19937 &rng) {
    WordTable table;
    for (auto &v : table) v = static_cast<uint16_t>(rng());
    return table;
}

std::vector<uint16_t> randomWords(std::mt19937 &rng, std::size_t count) {
    std::vector<uint16_t> words(count);
    for (auto &w : words) w = static_cast<uint16_t>(rng());
    return words;
}

// Words near a table of `entries` from `first` and anything of 16 bits.
std::vector<uint16_t> wordsAround(std::mt19937 &rng, std::size_t count, int first, int entries,
                                  int outsideShare) {
    // Reaches three values past either end: a table of 256 entries from 0 gets words from -3 to
    // 258, and the cast turns -3 into 0xFFFD.
    std::uniform_int_distribution<int> near(first - 3, first + entries + 2);
    // A percentage: at 0 no word is drawn from the full 16 bits, yet the near ones can still fall
    // just outside the table.
    std::uniform_int_distribution<int> share(0, 99);
    std::vector<uint16_t> words(count);
    for (auto &w : words)
        w = share(rng) < outsideShare ? static_cast<uint16_t>(rng())
                                      : static_cast<uint16_t>(near(rng));
    return words;
}

// The words far outside the table, told apart from every table value.
uint16_t markedOutside(uint16_t word, const void *context) {
    // The mark comes in through the context pointer, so a kernel that fails to hand the context on
    // is caught too. 0x0100 becomes 0xC2A5; as the mark is not 0, the result always differs from
    // the word that went in.
    return static_cast<uint16_t>(word ^ *static_cast<const uint16_t *>(context));
}
constexpr uint16_t kMark = 0xC3A5;

TEST(TableLookup, PairBytesOfEveryKernelMatchThePlainLoop) {
    std::mt19937 rng(11);
    for (const std::size_t n : lengths()) {
        const WordTable table = randomWordTable(rng);
        const std::vector<uint16_t> pairs = randomWords(rng, n);
        for (const PairByte byte : {PairByte::Low, PairByte::High}) {
            // One word more than the kernel may write: the last 0x5A5A must survive, which shows a
            // store past the end.
            std::vector<uint16_t> expected(n + 1, 0x5A5A);
            for (std::size_t k = 0; k < n; ++k)
                expected[k] = table[byte == PairByte::Low ? pairs[k] & 0xFF : pairs[k] >> 8];
            for (const LookupKernel kernel : kKernels) {
                // Instructions the processor lacks would end the whole test program, so such a
                // kernel is passed over and goes unchecked on this machine.
                if (!lookup::lookupKernelAvailable(kernel)) continue;
                std::vector<uint16_t> out(n + 1, 0x5A5A);
                lookup::lookupPairBytes(kernel, pairs.data(), n, byte, table, out.data());
                ASSERT_EQ(out, expected) << nameOf(kernel) << " n " << n;
            }
        }
    }
}

TEST(TableLookup, SwappedWordsOfEveryKernelMatchThePlainLoop) {
    std::mt19937 rng(12);
    for (const std::size_t pairs : lengths()) {
        const WordTable odd = randomWordTable(rng), even = randomWordTable(rng);
        // One byte a word, as the single-channel readout stages them, and
        // some words above a byte, whose low byte counts.
        std::vector<uint16_t> words = wordsAround(rng, 2 * pairs, 0, 256, 5);
        std::vector<uint16_t> expected(2 * pairs + 1, 0x5A5A);
        for (std::size_t k = 0; k < pairs; ++k) {
            // The two results change places and each has its own table: words {3, 7} give {odd[7],
            // even[3]}. The mask keeps the low byte, so 258 reads entry 2.
            expected[2 * k] = odd[words[2 * k + 1] & 0xFF];
            expected[2 * k + 1] = even[words[2 * k] & 0xFF];
        }
        for (const LookupKernel kernel : kKernels) {
            if (!lookup::lookupKernelAvailable(kernel)) continue;
            std::vector<uint16_t> out(2 * pairs + 1, 0x5A5A);
            lookup::lookupSwappedWords(kernel, words.data(), pairs, odd, even, out.data());
            ASSERT_EQ(out, expected) << nameOf(kernel) << " pairs " << pairs;
        }
    }
}

TEST(TableLookup, WordsOfEveryKernelMatchThePlainLoop) {
    std::mt19937 rng(13);
    for (const int outsideShare : {0, 3, 50})
        for (const std::size_t n : lengths()) {
            const WordTable table = randomWordTable(rng);
            const std::vector<uint16_t> words = wordsAround(rng, n, 0, 256, outsideShare);
            std::vector<uint16_t> expected = words;
            for (auto &w : expected) w = w < 256 ? table[w] : markedOutside(w, &kMark);
            for (const LookupKernel kernel : kKernels) {
                if (!lookup::lookupKernelAvailable(kernel)) continue;
                // The lookup overwrites its input, so each kernel starts from a new copy of the
                // words.
                std::vector<uint16_t> out = words;
                lookup::lookupWords(kernel, out.data(), n, table, markedOutside, &kMark);
                ASSERT_EQ(out, expected) << nameOf(kernel) << " n " << n;
            }
        }
}

// Tables that start below, at and above 0, up to the capacity.
struct SignedTableShape {
    int16_t first;
    uint16_t entries;
};
// The ends of the 16-bit range are here on purpose. The table from 32447 ends at 32766, so its
// near words run up to 32769, which wraps to -32767; below the one from -32768, the word -32771
// wraps to 32765. Both must count as outside.
constexpr SignedTableShape kSignedTables[] = {
    {-17, 290}, {0, 256}, {-300, 320}, {100, 1}, {-1, 257}, {32447, 320}, {-32768, 64},
};

TEST(TableLookup, SignedWordsOfEveryKernelMatchThePlainLoop) {
    std::mt19937 rng(14);
    for (const SignedTableShape shape : kSignedTables)
        for (const int outsideShare : {0, 3, 50})
            for (const std::size_t n : lengths()) {
                ByteTable table;
                table.first = shape.first;
                table.entries = shape.entries;
                // Fills the places beyond `entries` as well. With the shape {100, 1} the word 101
                // must go to the callback although a byte is stored in its place.
                for (auto &v : table.values) v = static_cast<uint8_t>(rng());
                const std::vector<uint16_t> words =
                    wordsAround(rng, n, shape.first, shape.entries, outsideShare);
                std::vector<uint16_t> expected = words;
                for (auto &w : expected) {
                    // Taken as signed and subtracted in int, which cannot wrap: 0xFFEF is -17 and
                    // gives index 0 in a table from -17, while 32767 less -32768 is 65535.
                    const int at = static_cast<int16_t>(w) - shape.first;
                    w = at >= 0 && at < shape.entries ? table.values[static_cast<std::size_t>(at)]
                                                      : markedOutside(w, &kMark);
                }
                for (const LookupKernel kernel : kKernels) {
                    if (!lookup::lookupKernelAvailable(kernel)) continue;
                    std::vector<uint16_t> out = words;
                    lookup::lookupSignedWords(kernel, out.data(), n, table, markedOutside, &kMark);
                    ASSERT_EQ(out, expected) << nameOf(kernel) << " n " << n << " first "
                                             << shape.first << " entries " << shape.entries;
                }
            }
}

TEST(TableLookup, TheWidestAvailableKernelIsChosen) {
    // The portable kernel has to run everywhere; without it the tests above could pass having
    // compared nothing.
    EXPECT_TRUE(lookup::lookupKernelAvailable(LookupKernel::Portable));
    const LookupKernel fastest = lookup::fastestLookupKernel();
    EXPECT_TRUE(lookup::lookupKernelAvailable(fastest));
    for (const LookupKernel kernel : kKernels) {
        if (!lookup::lookupKernelAvailable(kernel)) continue;
        // Relies on the enumerators standing in order of speed, the slowest first.
        EXPECT_GE(static_cast<int>(fastest), static_cast<int>(kernel)) << nameOf(kernel);
    }
}

}  // namespace
}  // namespace scope::test
