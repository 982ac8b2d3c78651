#include "scopekit/analysis/software_trigger.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "common/bytes.h"
#include "scope/scopekit.h"

namespace scope::analysis {
namespace {

constexpr double kWindowPerPercent = kWindowSamples / 100.0;
// A crossing is a sample within the acceptance of the level whose neighbours
// this far before and after lie on either side of it.
constexpr uint32_t kNeighbourDistance = 40;
constexpr int kAcceptance = 10;  // |sample - level| below this
// The search may go as far as the window can be moved; late in the window
// it stops early enough to keep the neighbour after a crossing in the record.
constexpr uint32_t kSearchSpan = kRecordSamples - kWindowSamples;
constexpr uint32_t kLateWindowIndex = 10200;
constexpr uint32_t kLateSearchSpan = kSearchSpan - kNeighbourDistance;

struct Crossing {
    uint16_t level;  // as a sample value
    bool rising;
};

bool nearLevel(uint16_t sample, uint16_t level) {
    return std::abs(int{sample} - int{level}) < kAcceptance;
}

bool crossesAt(const uint16_t *record, uint32_t i, Crossing crossing) {
    if (!nearLevel(record[i], crossing.level)) return false;
    const uint16_t before = record[i - kNeighbourDistance];
    const uint16_t after = record[i + kNeighbourDistance];
    return crossing.rising ? before < crossing.level && after > crossing.level
                           : before > crossing.level && after < crossing.level;
}

// Almost every sample of a record is far from the level, so the search first
// asks of a whole block whether any sample may be near it. The test is taken
// modulo 2^16, with no branch per sample, so that the compiler does a block in
// a few vector instructions; it lets through every sample that nearLevel
// accepts (and, for a level within the acceptance of 0 or 65535, a few from
// the other end of the range, which nearLevel then rejects).
constexpr uint32_t kBlock = 64;
constexpr unsigned kAcceptedSpread = 2 * (kAcceptance - 1);

bool blockMayCross(const uint16_t *samples, uint16_t lowestAccepted) {
    uint16_t candidates = 0;
    for (uint32_t k = 0; k < kBlock; ++k)
        candidates |= static_cast<uint16_t>(
            static_cast<uint16_t>(samples[k] - lowestAccepted) <= kAcceptedSpread ? 0xFFFF : 0);
    return candidates != 0;
}

std::optional<uint32_t> firstCrossing(const uint16_t *record, uint32_t first, uint32_t end,
                                      Crossing crossing) {
    const auto lowestAccepted = static_cast<uint16_t>(crossing.level - (kAcceptance - 1));
    for (uint32_t i = first; i < end;) {
        const uint32_t blockEnd = std::min(i + kBlock, end);
        if (blockEnd - i == kBlock && !blockMayCross(record + i, lowestAccepted)) {
            i = blockEnd;
            continue;
        }
        for (; i < blockEnd; ++i)
            if (crossesAt(record, i, crossing)) return i;
    }
    return std::nullopt;
}

// new[k] = old[start + k] for the first 10240 entries. The window never
// starts before entry 0, so a forward copy reads each sample before it is
// overwritten and needs no copy of the record.
void moveWindow(uint16_t *record, uint32_t start) {
    if (start != 0) std::copy_n(record + start, kWindowSamples, record);
}

}  // namespace

int32_t windowIndex(int32_t position) {
    return std::min(static_cast<int32_t>(position * kWindowPerPercent),
                    static_cast<int32_t>(kWindowSamples - 1));
}

uint16_t sampleLevel(uint16_t level) {
    return static_cast<uint16_t>(instrument::kSampleMax - level);
}

uint16_t channelInGround(uint16_t level, uint16_t *buffer) {
    if (buffer) std::fill_n(buffer, instrument::kGroundLineEntries, sampleLevel(level));
    return 1;
}

uint16_t findTriggerPoint(uint16_t position, uint16_t level, uint16_t slope, uint16_t *record) {
    const auto index = static_cast<uint32_t>(windowIndex(position));
    if (!record) return static_cast<uint16_t>(index);
    const uint32_t first = std::max(index, kNeighbourDistance);
    const uint32_t end = index + (index > kLateWindowIndex ? kLateSearchSpan : kSearchSpan);
    const auto found = firstCrossing(record, first, end, {sampleLevel(level), slope == 0});
    if (!found) return static_cast<uint16_t>(index);
    moveWindow(record, *found - index);
    return static_cast<uint16_t>(*found);
}

uint16_t shiftToTriggerPoint(int16_t position, uint32_t found, uint16_t *record) {
    if (!record) return 0;
    const int64_t start = int64_t{found} - windowIndex(position);
    if (start < 0 || start > kLargestShift) return 0;
    moveWindow(record, static_cast<uint32_t>(start));
    return 1;
}

}  // namespace scope::analysis

using scope::low16;
namespace analysis = scope::analysis;

extern "C" {

SCOPE_API uint16_t SCOPE_CALL sdChannelInGND(uint32_t level, uint16_t *buffer) {
    return analysis::channelInGround(low16(level), buffer);
}

SCOPE_API uint16_t SCOPE_CALL sdSoftFindTriggerPoint(uint32_t position, uint32_t, uint32_t level,
                                                     uint32_t slope, uint16_t *record) {
    return analysis::findTriggerPoint(low16(position), low16(level), low16(slope), record);
}

SCOPE_API uint16_t SCOPE_CALL sdSoftFindTriggerPointCopy(uint32_t position, uint32_t found,
                                                         uint16_t *record) {
    return analysis::shiftToTriggerPoint(static_cast<int16_t>(low16(position)), found, record);
}
}
