/*
 * Keeps a running average of equally long records, as exact doubles and as whole samples for
 * display. Each record moves the mean towards itself by a weight that shrinks until the chosen
 * count is reached and then stays fixed. A change of count or record length discards what was
 * gathered; changed capture settings do not, so the caller compares them and resets.
 */
#include "apps/screen/averaging.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <tuple>

namespace demo {

Averager::Averager(uint32_t count) : count_(count) {
    assert(count == kAverageOff || (count >= kFewestAveraged && count <= kMostAveraged));
}

void Averager::setCount(uint32_t count) {
    if (count == count_) return;
    count_ = std::clamp(count, kAverageOff, kMostAveraged);
    reset();
}

void Averager::reset() {
    taken_ = 0;
    mean_.clear();
    rounded_.clear();
}

std::span<const uint16_t> Averager::add(std::span<const uint16_t> record) {
    if (record.size() != mean_.size()) reset();
    if (taken_ == 0) {
        mean_.assign(record.size(), 0.0);
        rounded_.assign(record.size(), 0);
    }
    // With count 2, samples 10, 20 and 30 give means 10, 15 and 22.5: the third still weighs 1/2.
    taken_ = std::min(taken_ + 1, count_);
    // The plain mean of the first captures, then a weight of 1/count each.
    const double weight = 1.0 / taken_;
    for (std::size_t i = 0; i < record.size(); ++i) {
        const double sample = std::min<double>(record[i], SCOPE_SAMPLE_MAX);
        mean_[i] += (sample - mean_[i]) * weight;
        rounded_[i] = static_cast<uint16_t>(std::lround(mean_[i]));
    }
    // The span points into this object, so the next add or reset changes or empties it.
    return rounded_;
}

bool sameAcquisition(const Options &a, const Options &b) {
    const auto key = [](const Options &o) {
        return std::tuple(o.ch1Volt, o.ch2Volt, o.ch1Ac, o.ch2Ac, o.ch1Position, o.ch2Position,
                          o.timebase, o.channelMode, o.triggerSource, o.slope, o.triggerPosition,
                          o.triggerLevel, o.longRecord);
    };
    return key(a) == key(b);
}

std::string averagingStatus(const Averager &averager) {
    if (averager.count() == kAverageOff) return {};
    return "average " + std::to_string(averager.taken()) + " of " +
           std::to_string(averager.count());
}

}  // namespace demo
