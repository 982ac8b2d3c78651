// The blocks' extremes eight samples at a time in the compiler's portable
// vector type, for any processor.
#include <algorithm>
#include <cstring>
#include <span>

#include "scopekit/display/decimation_block_per_isa.h"

namespace scope::display {
namespace {

// The lowest and the highest value of a block.
struct Extremes {
    uint16_t lowest;
    uint16_t highest;
};

// Eight samples side by side, in the compiler's portable vector type.
using Lanes = uint16_t __attribute__((vector_size(16)));
constexpr std::size_t kLanes = sizeof(Lanes) / sizeof(uint16_t);

// The lowest and the highest value of a block, eight lanes at a time.
Extremes extremesOf(std::span<const uint16_t> block) {
    Extremes e{block[0], block[0]};
    std::size_t i = 0;
    if (block.size() >= kLanes) {
        Lanes low, high;
        std::memcpy(&low, block.data(), sizeof low);
        high = low;
        for (i = kLanes; i + kLanes <= block.size(); i += kLanes) {
            Lanes next;
            std::memcpy(&next, block.data() + i, sizeof next);
            low = next < low ? next : low;
            high = next > high ? next : high;
        }
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            e.lowest = std::min<uint16_t>(e.lowest, low[lane]);
            e.highest = std::max<uint16_t>(e.highest, high[lane]);
        }
    }
    for (; i < block.size(); ++i) {
        e.lowest = std::min(e.lowest, block[i]);
        e.highest = std::max(e.highest, block[i]);
    }
    return e;
}

// The block's two values in the order their first occurrences come: the
// signal rose within the block when its lowest value came first.
void reduceBlock(std::span<const uint16_t> block, uint16_t *pair) {
    const Extremes e = extremesOf(block);
    const auto first = std::find_if(block.begin(), block.end(),
                                    [&](uint16_t v) { return v == e.lowest || v == e.highest; });
    const bool risingLast = e.lowest != e.highest && *first == e.lowest;
    pair[0] = risingLast ? e.lowest : e.highest;
    pair[1] = risingLast ? e.highest : e.lowest;
}

}  // namespace

void decimateBlocksPortable(const uint16_t *window, uint32_t blockLength, uint32_t blocks,
                            uint16_t *trace) {
    for (uint32_t j = 0; j < blocks; ++j)
        reduceBlock({window + std::size_t{j} * blockLength, blockLength}, trace + 2 * j);
}

}  // namespace scope::display
